#include "frm_Main/StatusBar.h"

#include <QLinearGradient>
#include <QPainter>

namespace murivo {

StatusBar::StatusBar(int panelWidth, QWidget* parent)
    : QWidget(parent)
    , m_panelWidth(panelWidth) {}

void StatusBar::setPanelText(const QString& text) {
    if (text != m_text) {
        m_text = text;
        update();
    }
}

void StatusBar::setRunText(const QString& text) {
    if (text != m_runText) {
        m_runText = text;
        update(QRect(m_panelWidth + 2, 0, width() - m_panelWidth - 2, height()));
    }
}

void StatusBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QLinearGradient dark(0, 0, 0, height());
    dark.setColorAt(0.0, QColor(0x59, 0x5b, 0x5e));
    dark.setColorAt(0.45, QColor(0x3b, 0x3c, 0x3e));
    dark.setColorAt(1.0, QColor(0x23, 0x24, 0x25));
    painter.fillRect(rect(), dark);
    const QRect panel(0, 0, m_panelWidth, height());
    painter.setPen(QColor(0x15, 0x15, 0x15));
    painter.drawLine(panel.topRight(), panel.bottomRight());
    painter.setPen(QColor(0x72, 0x74, 0x77));
    painter.drawLine(panel.topRight() + QPoint(1, 0), panel.bottomRight() + QPoint(1, 0));
    painter.setPen(Qt::white);
    painter.drawText(panel.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_text, Qt::ElideRight, panel.width() - 8));
    const QRect second(m_panelWidth + 2, 0, width() - m_panelWidth - 2, height());
    painter.drawText(second.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_runText, Qt::ElideRight, second.width() - 8));
}

} // namespace murivo
