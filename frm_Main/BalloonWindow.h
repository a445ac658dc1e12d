#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

namespace murivo {

// Murivo's own notification balloon: an information icon, a bold title and a text, shown without
// taking the focus. One window is reused, so a new balloon replaces the one before it in place.
class BalloonWindow : public QWidget {
    Q_OBJECT
public:
    explicit BalloonWindow(QWidget* parent = nullptr);

    // Shows the balloon near the anchor (a tray icon's place), or at the screen's corner when the
    // anchor is empty; a time of 0 or less keeps it until the next one. The anchor is asked for only
    // when the balloon has to be placed anew.
    void showBalloon(const QString& title, const QString& text, int ms, const std::function<QRect()>& anchor);
    // Takes the balloon away.
    void withdraw();

    QString title() const;
    QString text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place(const QRect& anchor);
    // True when the text would take exactly the room of the one shown: one line, as wide.
    bool takesSameRoom(const QString& text) const;
    // Lets the text reach the screen now if it was held back.
    void paintText();

    QLabel* m_title;
    QLabel* m_text;
    QTimer m_expiry;
    // Texts that follow one another within a frame of the screen are painted once, at its end.
    QTimer m_nextFrame;
    QElapsedTimer m_painted;
    qint64 m_frameMs = 16;
};

} // namespace murivo
