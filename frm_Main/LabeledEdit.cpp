/*
 * Keeps a caption above an edit field by placing it anew whenever the field is moved or shown. The
 * label is a child of the field's parent, so it does not follow by itself.
 */
#include "frm_Main/LabeledEdit.h"

#include <QLabel>

#include <algorithm>

namespace murivo {

namespace {
constexpr int labelSpacing = 3;
constexpr int labelHeight = 13; // one line of the window's 8-point font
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
    m_label->resize(m_label->sizeHint().width(), std::max(labelHeight, m_label->sizeHint().height()));
    // Both positions are in the parent's coordinates: a field at y = 40 with a label 13 high puts
    // the label at 40 - 13 - 3 = 24.
    m_label->move(x(), y() - m_label->height() - labelSpacing);
}

} // namespace murivo
