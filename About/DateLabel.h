#pragma once

#include <QLabel>

namespace murivo {

// A label showing a date as fixed text: it never refreshes itself from the clock. The text is
// centred vertically and cut with "..." at the end when it is wider than the label.
class DateLabel : public QLabel {
    Q_OBJECT
public:
    explicit DateLabel(const QString& text, QWidget* parent = nullptr);

    // The text as drawn: the whole text, or its start followed by "..." when it does not fit.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace murivo
