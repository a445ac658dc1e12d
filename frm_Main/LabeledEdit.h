#pragma once

#include <QLineEdit>

class QLabel;

namespace murivo {

// An edit field with its caption above it, as one control.
class LabeledEdit : public QLineEdit {
    Q_OBJECT
public:
    LabeledEdit(const QString& caption, QWidget* parent);

    QLabel* editLabel() const { return m_label; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeLabel();

    QLabel* m_label;
};

} // namespace murivo
