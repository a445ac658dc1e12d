#include "LabeledEdit.h"

#include <QLabel>

namespace murivo {

namespace {
constexpr int labelSpacing = 3;
} // namespace

LabeledEdit::LabeledEdit(const QString& caption, QWidget* parent)
    : QLineEdit(parent)
    , m_label(new QLabel(caption, parent)) {
    m_label->setBuddy(this);
}

void LabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    placeLabel();
}

void LabeledEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    placeLabel();
}

void LabeledEdit::placeLabel() {
    m_label->adjustSize();
    m_label->move(x(), y() - m_label->height() - labelSpacing);
}

} // namespace murivo
