/*
 * Lays out lines of HTML in a text document and moves it upwards past the widget's edges. The
 * timer, which runs only while the widget is shown, calls tick, which raises m_offset; textOrigin
 * turns that offset into the text's position for both painting and link lookup, so the two agree.
 * Changes of lines, width or font go through layOut, which also fits the offset to the new cycle.
 */
#include "About/HTMLCredit.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace murivo {

QString creditsHtml(const QStringList& lines) {
    QString html;
    for (const QString& line : lines) {
        bool inTag = false;
        for (const QChar c : line) {
            if (c == u'<') {
                inTag = true;
            } else if (c == u'>') {
                inTag = false;
            }
            // Blanks inside a tag must stay ordinary, since they separate its attributes: "a  b"
            // becomes "a&nbsp;&nbsp;b", while the blank before href is kept.
            if (c == u' ' && !inTag) {
                html += QStringLiteral("&nbsp;");
            } else {
                html += c;
            }
        }
        html += u'\n'; // between lines only ordinary white space, which HTML folds away
    }
    return html;
}

HTMLCredit::HTMLCredit(QWidget* parent)
    : QWidget(parent) {
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    // A default style sheet applies only to HTML set after it, so it must be in place before
    // layOut calls setHtml.
    m_document.setDefaultStyleSheet(QStringLiteral("a { color: #0000ff; text-decoration: underline; }"));
    m_timer.setInterval(scrollInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HTMLCredit::tick);
}

void HTMLCredit::setLines(const QStringList& lines) {
    m_lines = lines;
    layOut();
}

void HTMLCredit::layOut() {
    m_document.setDefaultFont(font());
    m_document.setHtml(creditsHtml(m_lines));
    m_document.setTextWidth(width());
    // A new height changes the cycle length, so the old offset is wrapped again to stay in range.
    setOffset(m_offset);
    update();
}

int HTMLCredit::cycleLength() const {
    // Underlines may reach a pixel or two below the last line.
    constexpr int underlineRoom = 3;
    return height() + int(std::ceil(m_document.size().height())) + underlineRoom;
}

void HTMLCredit::setOffset(int offset) {
    const int cycle = std::max(1, cycleLength());
    // The second modulo brings negative offsets into range. With a box of 114 pixels and a text of
    // 100 the cycle is 114 + 100 + 3 = 217, so 217 becomes 0 and -1 becomes 216.
    m_offset = ((offset % cycle) + cycle) % cycle;
    update();
}

void HTMLCredit::tick() {
    setOffset(m_offset + 1);
}

QPointF HTMLCredit::textOrigin() const {
    // At offset 0 the text starts exactly at the bottom edge; an offset above the box's height
    // gives a negative y, above the top edge.
    return QPointF(0, height() - m_offset);
}

QString HTMLCredit::anchorAt(QPoint point) const {
    if (!rect().contains(point)) {
        return {};
    }
    return m_document.documentLayout()->anchorAt(QPointF(point) - textOrigin());
}

bool HTMLCredit::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString target = anchorAt(help->pos());
        if (target.isEmpty()) {
            // Hides a tooltip left from a link that has since scrolled away from the pointer.
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), target, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void HTMLCredit::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setClipRect(rect());
    const QPointF origin = textOrigin();
    painter.translate(origin);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    context.palette.setColor(QPalette::Link, QColor(0, 0, 255));
    // The painter is already moved to the text's origin, so the clip has to be given in the
    // document's coordinates.
    context.clip = QRectF(rect()).translated(-origin);
    m_document.documentLayout()->draw(&painter, context);
}

void HTMLCredit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void HTMLCredit::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layOut();
    }
}

void HTMLCredit::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void HTMLCredit::hideEvent(QHideEvent* event) {
    // The offset is kept, so the text goes on from the same place when shown again.
    m_timer.stop(); // nothing to scroll while nobody sees it
    QWidget::hideEvent(event);
}

void HTMLCredit::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the credits cover the box: a press here does not drag it
}

} // namespace murivo
