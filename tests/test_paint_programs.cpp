// Drawings into the real paint programs users draw in (mtpaint, KolourPaint), under a window manager, as a
// user makes them: the program on a white canvas at 100 % with its 1-pixel pen, Murivo's offsets on the
// canvas, the program in front, F10 or Ctrl+F10 pressed on the keyboard (Ctrl held a moment longer, as a
// hand lets go of it). The canvas, read back from the screen where the program shows it, must equal the
// picture's pixels of the colour exactly: every one drawn, nothing between them.
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/StatusBar.h"
#include "frm_Main/frm_Main.h"
#include "picture/Picture.h"
#include "platform/System.h"
#include "tests/support/PaintProgram.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QElapsedTimer>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <thread>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_F10 = 0xffc7;
constexpr std::uint32_t XK_Control_L = 0xffe3;
constexpr QRgb red = 0xffff0000;

// A filled disc of that diameter in red, alone: with MURIVO_PAINT_DISC=diameter the test draws it instead
// of the four kinds of picture, to time clicks against strokes on a filled shape.
QImage disc(int diameter) {
    QImage image(diameter, diameter, QImage::Format_RGB888);
    image.fill(Qt::white);
    const double radius = diameter / 2.0;
    for (int y = 0; y < diameter; ++y) {
        for (int x = 0; x < diameter; ++x) {
            const double dx = x + 0.5 - radius;
            const double dy = y + 0.5 - radius;
            if (dx * dx + dy * dy <= radius * radius) {
                image.setPixel(x, y, red);
            }
        }
    }
    return image;
}

// The four kinds of picture, side by side in red on white: a frame with its diagonals, a line of text, a
// checkerboard of single pixels, a filled disc.
QImage pictures() {
    QImage image(250, 110, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(red));
    painter.drawRect(0, 0, 59, 39);
    painter.drawLine(0, 0, 59, 39);
    painter.drawLine(59, 0, 0, 39);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.drawText(QRect(70, 0, 110, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Murivo 1.0"));
    painter.end();
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if ((x + y) % 2 == 0) {
                image.setPixel(190 + x, y, red);
            }
        }
    }
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) {
            const double dx = x - 24.5;
            const double dy = y - 24.5;
            if (dx * dx + dy * dy <= 25.0 * 25.0) {
                image.setPixel(x, 55 + y, red);
            }
        }
    }
    return image;
}

// What is wrong on the canvas: pixels of the picture's colour that did not show, and ink where there is
// none in the picture; with the first few of each.
struct Difference {
    int missing = 0;
    int extra = 0;
    QStringList first;
};

Difference compare(const QImage& picture, const QImage& canvas, QPoint at, QRgb ink) {
    Difference difference;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (x == canvas.width() - 1 && y == canvas.height() - 1) {
                continue; // the mark
            }
            const QPoint p = QPoint(x, y) - at;
            const bool wanted = picture.rect().contains(p) && picture.pixel(p) == red;
            const QRgb shown = canvas.pixel(x, y) & 0xffffff;
            const bool inked = shown != 0xffffff;
            if (wanted && shown != ink) {
                ++difference.missing;
                if (difference.first.size() < 8) {
                    difference.first << QStringLiteral("missing %1,%2").arg(p.x()).arg(p.y());
                }
            } else if (!wanted && inked) {
                ++difference.extra;
                if (difference.first.size() < 8) {
                    difference.first << QStringLiteral("extra %1,%2").arg(p.x()).arg(p.y());
                }
            }
        }
    }
    return difference;
}

} // namespace

class TestPaintPrograms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyPixelLandsInTheCanvas_data();
    void everyPixelLandsInTheCanvas();

private:
    QProcess m_windowManager;
    std::unique_ptr<platform::System> m_system;
};

void TestPaintPrograms::initTestCase() {
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(m_windowManager.waitForStarted(), "openbox is not installed");
    QTest::qWait(500); // the manager takes the screen
    m_system = platform::connectToDesktop();
}

void TestPaintPrograms::cleanupTestCase() {
    m_system.reset();
    m_windowManager.terminate();
    m_windowManager.waitForFinished();
}

void TestPaintPrograms::everyPixelLandsInTheCanvas_data() {
    QTest::addColumn<PaintProgram::Kind>("program");
    QTest::addColumn<bool>("strokes");
    QTest::newRow("mtpaint, F10") << PaintProgram::Kind::MtPaint << false;
    QTest::newRow("mtpaint, Ctrl+F10") << PaintProgram::Kind::MtPaint << true;
    QTest::newRow("KolourPaint, F10") << PaintProgram::Kind::KolourPaint << false;
    QTest::newRow("KolourPaint, Ctrl+F10") << PaintProgram::Kind::KolourPaint << true;
}

void TestPaintPrograms::everyPixelLandsInTheCanvas() {
    QFETCH(PaintProgram::Kind, program);
    QFETCH(bool, strokes);
    const int discDiameter = qEnvironmentVariableIntValue("MURIVO_PAINT_DISC");
    const QImage picture = discDiameter > 0 ? disc(discDiameter) : pictures();
    PaintProgram paint(program, QSize(300, 200));
    QVERIFY2(paint.problem().isEmpty(), qPrintable(paint.problem()));
    const QPoint at(10, 10); // where the picture goes on the canvas

    TMain main(*m_system);
    main.move(1000, 100); // beside the paint program, not over its canvas
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    main.Edit1->setText(QStringLiteral("255"));
    main.off_X->setText(QString::number(paint.canvasOrigin().x() + at.x()));
    main.off_Y->setText(QString::number(paint.canvasOrigin().y() + at.y()));
    paint.activate();

    XClient hand;
    QElapsedTimer drawing;
    drawing.start();
    if (strokes) {
        // Ctrl goes up a moment after F10, from the user's hand: the run has started by then.
        hand.pressKey(XK_Control_L);
        hand.tapKey(XK_F10);
        std::thread letGo([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            XClient(/*own connection*/).releaseKey(XK_Control_L);
        });
        QTRY_VERIFY_WITH_TIMEOUT(main.statbar->runText().startsWith(QStringLiteral("done")), 120000);
        letGo.join();
    } else {
        hand.tapKey(XK_F10);
        QTRY_VERIFY_WITH_TIMEOUT(main.statbar->runText().startsWith(QStringLiteral("done")), 120000);
    }
    qInfo("%s: %s in %.2f s", QTest::currentDataTag(), qPrintable(main.statbar->runText()),
          double(drawing.elapsed()) / 1000.0);
    hand.movePointer(1500, 950); // off the canvas: a program may show the pointer's place on it
    QTest::qWait(500);           // the program paints what it has handled

    const Difference difference = compare(picture, paint.canvas(), at, PaintProgram::ink(program));
    if (const QByteArray shots = qgetenv("MURIVO_PAINT_SCREENSHOTS"); !shots.isEmpty()) {
        QProcess::execute(
            QStringLiteral("import"),
            {"-window", "root",
             QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(shots), QTest::currentDataTag())});
    }
    QVERIFY2(difference.missing == 0 && difference.extra == 0,
             qPrintable(QStringLiteral("%1 missing, %2 extra (%3); panel: %4")
                            .arg(difference.missing)
                            .arg(difference.extra)
                            .arg(difference.first.join(QStringLiteral(", ")), main.statbar->runText())));
}

MURIVO_X11_TEST_MAIN(TestPaintPrograms)
#include "test_paint_programs.moc"
