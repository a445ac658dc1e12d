#pragma once

#include <QWidget>

namespace murivo {

// A dark status bar with one text panel of fixed width.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    StatusBar(int panelWidth, QWidget* parent = nullptr);

    QString panelText() const { return m_text; }
    void setPanelText(const QString& text);
    int panelWidth() const { return m_panelWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_panelWidth;
    QString m_text;
};

} // namespace murivo
