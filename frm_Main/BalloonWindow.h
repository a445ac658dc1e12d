#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QFontMetrics;
class QLabel;

namespace murivo {

// Murivo's own notification balloon: an information icon, a bold title and a text, shown without
// taking the focus and transparent to the mouse, so that a click meant for the window below reaches it.
// One window is reused, so a new balloon replaces the one before it in place.
class BalloonWindow : public QWidget {
    Q_OBJECT
public:
    // The widest a title or text line gets before it wraps.
    static constexpr int widestLine = 400;

    explicit BalloonWindow(QWidget* parent = nullptr);

    // Shows the balloon near the anchor (a tray icon's place), or at the screen's corner when the
    // anchor is empty; a time of 0 or less keeps it until the next one. The anchor is asked for only
    // when the balloon has to be placed anew.
    void showBalloon(const QString& title, const QString& text, int ms, const std::function<QRect()>& anchor);
    // Takes the balloon away.
    void withdraw();
    // Puts the text held back for the end of the frame into the label (the frame ends now).
    void showPending();

    // The latest title and text asked for.
    QString title() const;
    QString text() const;
    // The text the balloon shows.
    QString shownText() const { return m_shownText; }

    // The lines a text takes when no line may be wider than the width: it breaks only where the text has
    // spaces (which go at the break), and within a word only when that word alone is wider.
    static QStringList wrapAtSpaces(const QString& text, const QFontMetrics& metrics, int width);

private:
    // Gives the labels the title and text, sized to them, and places the balloon when its size changed.
    void showNow(const QString& title, const QString& text, const std::function<QRect()>& anchor);
    void place(const QRect& anchor);
    // True when the text takes exactly the room of the one shown: one line, as wide.
    bool takesSameRoom(const QString& text) const;

    QLabel* m_title;
    QLabel* m_text;
    QString m_shownTitle;
    QString m_shownText;
    QTimer m_expiry;
    // The balloon's time, from the moment it was asked for: it stays at least that long.
    QElapsedTimer m_since;
    qint64 m_shownFor = 0;
    // Texts that follow one another within a frame of the screen are coalesced: the label gets the
    // latest of them at the frame's end (FrameGate), so the screen is repainted at most once a frame and
    // always ends with the last text.
    QString m_pendingText;
    std::function<QRect()> m_pendingAnchor;
    bool m_pending = false;
};

} // namespace murivo
