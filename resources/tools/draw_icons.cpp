// Draws Murivo's icon and program picture: a canvas of square pixels, the red ones forming a heart,
// and the mouse arrow clicking one of them. Run once to regenerate the PNG files in resources/icons.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

// A 7 x 7 heart; '#' is a red pixel, '.' an empty one.
constexpr const char* heart[7] = {
    ".##.##.", "#######", "#######", "#######", ".#####.", "..###..", "...#...",
};

void drawIcon(QPainter& p, double side, bool detailed) {
    const double unit = side / 128.0;
    p.scale(unit, unit);
    p.setRenderHint(QPainter::Antialiasing);

    // The canvas.
    QLinearGradient paper(0, 8, 0, 120);
    paper.setColorAt(0, QColor(0xff, 0xff, 0xff));
    paper.setColorAt(1, QColor(0xdf, 0xe7, 0xf0));
    p.setPen(QPen(QColor(0x3d, 0x55, 0x73), side < 24 ? 10 : 5));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(6, 6, 116, 116), 20, 20);

    // The pixels.
    const int cells = detailed ? 9 : 7; // the heart in the middle, with a border of empty pixels
    const int border = (cells - 7) / 2;
    const double gap = detailed ? 2 : 1;
    const double cell = (104 - (cells - 1) * gap) / cells;
    const double origin = (128 - cells * cell - (cells - 1) * gap) / 2;
    p.setPen(Qt::NoPen);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const int r = row - border;
            const int c = column - border;
            const bool red = r >= 0 && r < 7 && c >= 0 && c < 7 && heart[r][c] == '#';
            if (!red && !detailed) {
                continue;
            }
            p.setBrush(red ? QColor(0xd9, 0x1e, 0x2a) : QColor(0xc9, 0xd3, 0xde));
            p.drawRect(QRectF(origin + column * (cell + gap), origin + row * (cell + gap), cell, cell));
        }
    }

    // The mouse arrow, its tip on a pixel of the heart.
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 46);
    arrow.lineTo(11, 35);
    arrow.lineTo(19, 53);
    arrow.lineTo(27, 49);
    arrow.lineTo(19, 32);
    arrow.lineTo(34, 32);
    arrow.closeSubpath();
    p.save();
    p.translate(70, 66);
    p.setPen(QPen(Qt::white, side < 24 ? 9 : 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), side < 24 ? 3 : 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawPath(arrow);
    p.restore();

    if (detailed) {
        // The click: short rays round the tip.
        p.setPen(QPen(QColor(0xf2, 0xa1, 0x00), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(58, 54), QPointF(52, 48));
        p.drawLine(QPointF(70, 50), QPointF(70, 41));
        p.drawLine(QPointF(56, 66), QPointF(47, 66));
    }
}

bool write(const QString& path, int side, bool detailed) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawIcon(painter, side, detailed);
    painter.end();
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = true;
    for (const int side : {16, 32, 48, 128}) {
        ok = write(QStringLiteral("%1/murivo-%2.png").arg(dir).arg(side), side, side >= 48) && ok;
    }
    ok = write(dir + QStringLiteral("/program.png"), 128, true) && ok;
    if (!ok) {
        std::fputs("draw_icons: could not write the pictures\n", stderr);
        return 1;
    }
    return 0;
}
