/*
 * Measures whether a bold font really looks bold and, where it does not, makes the label draw its
 * text twice. The size hint and the painting both ask overstrikesBold and use the same widened
 * font, so the space asked for matches what is drawn.
 */
#include "About/AboutLabel.h"

#include <QPainter>
#include <QStyle>

namespace murivo {

bool boldLooksRegular(const QFont& font) {
    if (!font.bold()) {
        return false;
    }
    QFont regular = font;
    regular.setBold(false);
    const QString sample = QStringLiteral("Developed By: Mm");
    // Equal widths count as no bold, because a real bold face is expected to advance further over
    // this sample.
    return QFontMetrics(font).horizontalAdvance(sample) <= QFontMetrics(regular).horizontalAdvance(sample);
}

AboutLabel::AboutLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

bool AboutLabel::overstrikesBold() const {
    return !wordWrap() && boldLooksRegular(font());
}

namespace {

// Each character one pixel wider, so that the doubled strokes do not run into the next character.
QFont overstrikeFont(QFont font) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

} // namespace

QSize AboutLabel::sizeHint() const {
    if (!overstrikesBold() || !pixmap().isNull()) {
        return QLabel::sizeHint();
    }
    const QMargins margins = contentsMargins();
    const QSize text = QFontMetrics(overstrikeFont(font())).size(Qt::TextSingleLine, this->text());
    // The extra pixel is for the shifted second pass: a text of 60 x 13 without margins asks for
    // 61 x 13.
    return text + QSize(1 + margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize AboutLabel::minimumSizeHint() const {
    return overstrikesBold() ? sizeHint() : QLabel::minimumSizeHint();
}

void AboutLabel::paintEvent(QPaintEvent* event) {
    if (!overstrikesBold() || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(overstrikeFont(font()));
    // One pixel narrower, so that the pass shifted by 1 still ends inside the contents.
    const QRect room = contentsRect().adjusted(0, 0, -1, 0);
    for (const int shift : {0, 1}) {
        style()->drawItemText(&painter, room.translated(shift, 0), int(alignment()), palette(), isEnabled(),
                              text(), foregroundRole());
    }
}

} // namespace murivo
