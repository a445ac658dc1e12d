/*
 * Draws one line of plain text and shortens it at paint time to the label's current width, leaving
 * text() itself untouched.
 */
#include "About/DateLabel.h"

#include <QPainter>
#include <QStyle>

namespace murivo {

DateLabel::DateLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString DateLabel::shownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int room = contentsRect().width();
    QString whole = text();
    if (metrics.horizontalAdvance(whole) <= room) {
        return whole;
    }
    // The longest start of the text that still leaves room for the dots.
    const QString dots = QStringLiteral("...");
    QString start = whole;
    // Drops one character at a time and measures again with the dots. If even the dots are too
    // wide, the start ends up empty and the dots alone are returned.
    while (!start.isEmpty() && metrics.horizontalAdvance(start + dots) > room) {
        start.chop(1);
    }
    return start + dots;
}

void DateLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

} // namespace murivo
