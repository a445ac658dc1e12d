#pragma once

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
    // The second panel's text.
    QString runText() const { return m_runText; }
    void setRunText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_panelWidth;
    QString m_text;
    QString m_runText;
};

} // namespace murivo
