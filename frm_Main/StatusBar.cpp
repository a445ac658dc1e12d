/*
 * Paints a two-part bar whose right part may lag behind the text asked for. Setters store the
 * newest text, or a function that makes it, and ask the shared FrameGate for a frame end, where
 * the text is settled and repainted. Painting reads only the settled copy for that part, so an
 * unrelated repaint cannot show a newer text early.
 */
#include "frm_Main/StatusBar.h"

#include "frm_Main/FrameGate.h"

#include <QLinearGradient>
#include <QPainter>

namespace murivo {

StatusBar::StatusBar(int panelWidth, QWidget* parent)
    : QWidget(parent)
    , m_panelWidth(panelWidth) {
    connect(&FrameGate::shared(), &FrameGate::frameEnded, this, &StatusBar::frameEnded);
}

QString StatusBar::runText() const {
    return m_runTextSource ? m_runTextSource() : m_runText;
}

void StatusBar::frameEnded() {
    if (m_runTextSource) {
        m_runText = m_runTextSource();
        // Dropped once used, since frame ends requested by others would call it again.
        m_runTextSource = {};
    }
    if (m_runText != m_paintedRunText) {
        m_paintedRunText = m_runText;
        // Now, with the balloons that take their texts at this frame's end.
        repaint(QRect(m_panelWidth + 2, 0, width() - m_panelWidth - 2, height()));
    }
}

void StatusBar::setPanelText(const QString& text) {
    if (text != m_text) {
        m_text = text;
        update();
    }
}

void StatusBar::setRunText(const QString& text) {
    m_runText = text;
    // A source left from before would overwrite this text at the frame's end.
    m_runTextSource = {};
    if (m_runText != m_paintedRunText) {
        FrameGate::shared().request();
    }
}

void StatusBar::setRunTextSource(std::function<QString()> source) {
    m_runTextSource = std::move(source);
    FrameGate::shared().request();
}

void StatusBar::showRunTextNow(const QString& text) {
    m_runText = text;
    m_runTextSource = {};
    // Set before the repaint, which draws this copy; the next frame end then finds nothing new to
    // paint.
    m_paintedRunText = text;
    repaint(QRect(m_panelWidth + 2, 0, width() - m_panelWidth - 2, height()));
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
    // With a panel of 232 in a bar 759 wide, the dividing lines fall on columns 231 and 232, and
    // this part starts at 234, 525 wide.
    const QRect second(m_panelWidth + 2, 0, width() - m_panelWidth - 2, height());
    painter.drawText(second.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_paintedRunText, Qt::ElideRight, second.width() - 8));
}

} // namespace murivo
