#pragma once

#include <QWidget>

#include <functional>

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
    // within a frame of the screen; it is painted at frame ends (FrameGate), with the balloons' texts, the
    // latest always last.
    QString runText() const;
    void setRunText(const QString& text);
    // The same with the text made only when the frame ends (a run's rows without the colour come by the
    // thousand, and only the last of a frame is seen).
    void setRunTextSource(std::function<QString()> source);
    // The text the panel shows.
    QString paintedRunText() const { return m_paintedRunText; }
    // The same, painted at once, for a text that must show while no events are handled.
    void showRunTextNow(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_panelWidth;
    QString m_text;
    QString m_runText;
    std::function<QString()> m_runTextSource;
    QString m_paintedRunText;
    void frameEnded();
};

} // namespace murivo
