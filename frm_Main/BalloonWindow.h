#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace murivo {

// Murivo's own notification balloon: an information icon, a bold title and a text, shown without
// taking the focus. One window is reused, so a new balloon replaces the one before it in place.
class BalloonWindow : public QWidget {
    Q_OBJECT
public:
    explicit BalloonWindow(QWidget* parent = nullptr);

    // Shows the balloon near the anchor (a tray icon's place), or at the screen's corner when the
    // anchor is empty; a time of 0 or less keeps it until the next one.
    void showBalloon(const QString& title, const QString& text, int ms, const QRect& anchor);
    // Takes the balloon away.
    void withdraw();

    QString title() const;
    QString text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place(const QRect& anchor);

    QLabel* m_title;
    QLabel* m_text;
    QTimer m_expiry;
};

} // namespace murivo
