#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace murivo {

// A dark status bar: a text panel of fixed width, and right of it a second one that takes the rest.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    StatusBar(int panelWidth, QWidget* parent = nullptr);

    QString panelText() const { return m_text; }
    void setPanelText(const QString& text);
    int panelWidth() const { return m_panelWidth; }
    // The second panel's text: the latest asked for. A run changes it at every row, often many times
    // within a frame of the screen; it is painted at most once a frame, the latest text always last.
    QString runText() const { return m_runText; }
    void setRunText(const QString& text);
    // The same, painted at once, for a text that must show while no events are handled.
    void showRunTextNow(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_panelWidth;
    QString m_text;
    QString m_runText;
    QString m_paintedRunText;
    QTimer m_nextFrame;
    QElapsedTimer m_shown;
};

} // namespace murivo
