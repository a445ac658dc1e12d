#pragma once

#include <QLabel>

namespace murivo {

// A label of the About box. Bitmap fonts such as MS Sans Serif have no bold face; where the font
// engine draws "bold" no bolder than regular, the text is drawn twice, the second time one pixel to
// the right and each character a pixel wider, as Windows does for such fonts.
class AboutLabel : public QLabel {
    Q_OBJECT
public:
    explicit AboutLabel(const QString& text, QWidget* parent = nullptr);

    // True when the label draws its bold text twice.
    bool overstrikesBold() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// True when text in this bold font comes out no wider than in its regular face, that is, when the
// font has no bold to show.
bool boldLooksRegular(const QFont& font);

} // namespace murivo
