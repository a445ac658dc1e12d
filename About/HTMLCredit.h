#pragma once

#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

namespace murivo {

// A box of credits that scrolls by itself: a small HTML text rises from below the bottom edge by one
// pixel per step until it has left at the top, then starts again from below. Links are drawn blue and
// show their target as a tooltip.
class HTMLCredit : public QWidget {
    Q_OBJECT
public:
    // Time between two one-pixel steps, in milliseconds.
    static constexpr int scrollInterval = 75;

    explicit HTMLCredit(QWidget* parent = nullptr);

    // The credits as lines of HTML; a "<BR>" in them breaks the line, blanks are kept as they are.
    void setLines(const QStringList& lines);
    QStringList lines() const { return m_lines; }
    // The text as it is laid out.
    const QTextDocument& document() const { return m_document; }

    // Pixels scrolled since the text last started from below the bottom edge.
    int offset() const { return m_offset; }
    void setOffset(int offset);
    // Pixels one pass takes: the box's height plus the text's height (and room for its underlines).
    int cycleLength() const;
    // One step of the scroll timer: one pixel up, back to the start after a whole pass.
    void tick();
    // The timer that calls tick() while the box is shown.
    const QTimer& scrollTimer() const { return m_timer; }

    // The target of the link at a point of the box, or an empty text.
    QString anchorAt(QPoint point) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layOut();
    // Where the top-left corner of the text is, in the box's coordinates.
    QPointF textOrigin() const;

    QStringList m_lines;
    QTextDocument m_document;
    QTimer m_timer;
    int m_offset = 0;
};

// The HTML the lines make: blanks outside tags become fixed spaces, so runs of them stay.
QString creditsHtml(const QStringList& lines);

} // namespace murivo
