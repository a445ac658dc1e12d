// Murivo on a scaled desktop (125, 150, 200 %) against a real X server: the picture shows one picture pixel
// on each screen pixel, a click of another client's pointer picks the pixel under it, and the run, the
// marks, "Draw on screen" and the readout stay in screen pixels; the real program's main window fits the
// screen. One test program, run by CTest once for each scale, each with the desktop setting a user would
// have: QT_SCALE_FACTOR, or Xft.dpi in the X server's resources (as desktops set it, read by Qt when it
// starts):
//   MURIVO_TEST_SCREEN=WxH      the private X server's screen (default 1600x1000)
//   MURIVO_TEST_XFT_DPI=N       Xft.dpi in the server's resources before Qt starts
//   MURIVO_TEST_SCALE=F         the scale Qt must take from that
//   MURIVO_TEST_PROGRAM_SCALE=F the scale at which the real program shows its window on that screen
//   MURIVO_TEST_MONITORS=...    monitors of the screen as RandR has them, each with its scale
//                               ("WxH+X+Y=F,WxH+X+Y=F": S0, S1, given to Qt in QT_SCREEN_SCALE_FACTORS)
//   MURIVO_SCALE_SHOTS=DIR      screenshots of the screen (PNG), to look at
#include "failure/Failure.h"
#include "frm_Main/DisplayScale.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "picture/widgets/OpenPictureDialog.h"
#include "picture/widgets/PictureArea.h"
#include "platform/System.h"
#include "tests/support/Pictures.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstring>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_F7 = 0xffc4;
constexpr std::uint32_t XK_F10 = 0xffc7;

constexpr int offsetX = 901;
constexpr int offsetY = 37;

// Every pixel unlike each of its eight neighbours, so that a pick or a cell one pixel off shows.
QImage checkPicture(int width, int height) {
    static const std::array<QRgb, 6> colours{qRgb(255, 0, 0), qRgb(0, 255, 0),     qRgb(0, 0, 255),
                                             qRgb(0, 0, 0),   qRgb(255, 255, 255), qRgb(255, 255, 0)};
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, colours[std::size_t(2 * x + 3 * y) % colours.size()]);
        }
    }
    return image;
}

std::vector<std::uint32_t> pixelsOf(const QImage& picture) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            pixels.push_back(picture.pixel(x, y) & 0xFFFFFF);
        }
    }
    return pixels;
}

// The colour index a pick gives: 0x00BBGGRR, as decimal text.
QString colourIndexOf(QRgb rgb) {
    return QString::number(quint32(qBlue(rgb)) << 16 | quint32(qGreen(rgb)) << 8 | quint32(qRed(rgb)));
}

qreal scaleFrom(const char* name, qreal otherwise) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name).toDouble() : otherwise;
}

QSize screenSize() {
    const QStringList parts =
        qEnvironmentVariable("MURIVO_TEST_SCREEN", QStringLiteral("1600x1000")).split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize(1600, 1000);
}

// Where a window's client area lies on the screen, in screen pixels, as the X server has it.
QRect onScreen(const XClient& client, xcb_window_t window) {
    xcb_connection_t* c = client.connection();
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, client.root(), 0, 0),
                                        nullptr),
        &std::free);
    if (!geometry || !origin) {
        return {};
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

QWindow* topLevelNamed(const char* name) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String(name)) {
            return window;
        }
    }
    return nullptr;
}

void saveShot(const QString& name) {
    const QString folder = qEnvironmentVariable("MURIVO_SCALE_SHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QProcess::execute(QStringLiteral("import"), {"-window", "root", QDir(folder).filePath(name)});
    }
}

// Keys typed by xdotool into whatever has the keyboard focus.
void type(const QString& text) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "5", text}), 0);
}

} // namespace

class TestDisplayScale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void qtTakesTheDesktopsScale();
    void emptyAreaPicksWhiteAllOver();
    void loadedPictureShowsOnePixelOnEachScreenPixel();
    void clickPicksThePixelUnderThePointer_data();
    void clickPicksThePixelUnderThePointer();
    void runClicksEachPixelAtPixelPlusOffset();
    void marksShowAtPixelPlusOffset_data();
    void marksShowAtPixelPlusOffset();
    void drawOnScreenPaintsAtItsOwnSize_data();
    void drawOnScreenPaintsAtItsOwnSize();
    void readoutIsInScreenPixels();
    void pictureKeepsItsPixelsOnAScreenOfAnotherScale();
    void theProgramsWindowFitsTheScreen();

private:
    // The picture area's top-left corner on the screen, in screen pixels.
    QPoint areaOnScreen() const;

    qreal m_scale = 1;
    std::unique_ptr<platform::System> m_system;
    std::unique_ptr<TMain> m_main;
    std::unique_ptr<XClient> m_hand;
    QTemporaryDir m_folder;
    QImage m_picture = checkPicture(24, 16);
    QStringList m_errors;
};

void TestDisplayScale::initTestCase() {
    m_scale = scaleFrom("MURIVO_TEST_SCALE", 1);
    m_system = platform::connectToDesktop();
    setErrorSink([this](const QString& message) { m_errors << message; });
    m_main = std::make_unique<TMain>(*m_system);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_hand = std::make_unique<XClient>();
    QVERIFY(m_hand->connected());
}

void TestDisplayScale::cleanupTestCase() {
    m_main.reset();
    m_system.reset();
}

QPoint TestDisplayScale::areaOnScreen() const {
    const QRect client = onScreen(*m_hand, xcb_window_t(m_main->winId()));
    const QPointF corner =
        QPointF(m_main->pic_Image->mapTo(m_main.get(), QPoint(0, 0))) * m_main->devicePixelRatioF();
    return client.topLeft() + corner.toPoint();
}

void TestDisplayScale::qtTakesTheDesktopsScale() {
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), m_scale);
    QCOMPARE(m_main->devicePixelRatioF(), m_scale);
    // The window at the scale: its units are the desktop's, its size in screen pixels grows with it.
    QCOMPARE(m_main->size(), TMain::designedSize());
    QCOMPARE(onScreen(*m_hand, xcb_window_t(m_main->winId())).size(),
             (QSizeF(TMain::designedSize()) * m_scale).toSize());
}

// Before a picture is loaded, a click anywhere on the area (161 x 161 units) picks the white of a bitmap as
// large as the area on the screen.
void TestDisplayScale::emptyAreaPicksWhiteAllOver() {
    QVERIFY(m_main->loadedPicture().isEmpty());
    // The last screen pixel that Qt finds the area under: the pointer's position in units is rounded.
    const int last = int(std::ceil(160.5 * m_scale)) - 1;
    for (const QPoint pixel : {QPoint(last, last), QPoint(0, 0)}) {
        m_main->pic_Image->setPicture(Picture());
        m_main->Edit1->setText(QStringLiteral("1"));
        const QPoint at = areaOnScreen() + pixel;
        m_hand->movePointer(at.x(), at.y());
        m_hand->clickButton(1);
        QTRY_COMPARE(m_main->Edit1->text(), QStringLiteral("16777215"));
    }
    QVERIFY(m_main->loadedPicture().isEmpty());
}

// The load command, as the user gives it: "Load Picture", the path typed into the dialog, Return.
void TestDisplayScale::loadedPictureShowsOnePixelOnEachScreenPixel() {
    const QString file = m_folder.filePath(QStringLiteral("check.bmp"));
    QVERIFY(m_picture.save(file, "BMP"));
    bool typed = false;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        if (!typed && m_main->OpenPic != nullptr && m_main->OpenPic->isVisible() &&
            QApplication::focusWidget() != nullptr &&
            QApplication::focusWidget()->window() == m_main->OpenPic) {
            typed = true;
            type(file);
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"key", "Return"}), 0);
        }
    });
    user.start(50);
    const QPoint button =
        onScreen(*m_hand, xcb_window_t(m_main->winId())).topLeft() +
        (QPointF(m_main->btn_loadImage->mapTo(m_main.get(), QPoint(40, 12))) * m_scale).toPoint();
    m_hand->movePointer(button.x(), button.y());
    m_hand->clickButton(1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->loadedPicture().isEmpty(), 20000);
    user.stop();
    QTRY_VERIFY(m_main->OpenPic == nullptr); // the dialog has closed
    QTest::qWait(200);
    m_hand->movePointer(0, 0); // away from the picture: no hover on it
    syncQtConnection();

    // The area covers the picture's pixels (and at most a unit or so more).
    const QSize covered = m_main->pic_Image->pixelSize();
    QVERIFY2(covered.width() >= 24 && covered.height() >= 16 && covered.width() <= 24 + 2 * m_scale &&
                 covered.height() <= 16 + 2 * m_scale,
             qPrintable(QStringLiteral("%1 x %2").arg(covered.width()).arg(covered.height())));
    // Read back from the screen: the picture pixel for pixel, and the window's background right after it.
    const QPoint at = areaOnScreen();
    QTRY_COMPARE(m_hand->readRoot(at.x(), at.y(), 24, 16), pixelsOf(m_picture));
    const std::uint32_t background = m_hand->readRoot(at.x() + 60, at.y() + 2, 1, 1).at(0);
    QCOMPARE(m_hand->readRoot(at.x() + 24, at.y(), 1, 16), std::vector<std::uint32_t>(16, background));
    QCOMPARE(m_hand->readRoot(at.x(), at.y() + 16, 24, 1), std::vector<std::uint32_t>(24, background));
    saveShot(QStringLiteral("picture-%1.png").arg(qRound(m_scale * 100)));
}

void TestDisplayScale::clickPicksThePixelUnderThePointer_data() {
    QTest::addColumn<QPoint>("pixel");
    // Pixels on each side of where the desktop's units fall between screen pixels.
    for (const QPoint pixel : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 1), QPoint(3, 2), QPoint(5, 3),
                               QPoint(6, 4), QPoint(7, 5), QPoint(22, 14), QPoint(23, 15)}) {
        QTest::newRow(qPrintable(QStringLiteral("%1,%2").arg(pixel.x()).arg(pixel.y()))) << pixel;
    }
}

void TestDisplayScale::clickPicksThePixelUnderThePointer() {
    QFETCH(QPoint, pixel);
    QVERIFY(!m_main->loadedPicture().isEmpty());
    m_main->Edit1->setText(QStringLiteral("1")); // no colour of the picture
    const QPoint at = areaOnScreen() + pixel;
    m_hand->movePointer(at.x(), at.y());
    m_hand->clickButton(1);
    QTRY_COMPARE(m_main->Edit1->text(), colourIndexOf(m_picture.pixel(pixel)));
}

void TestDisplayScale::runClicksEachPixelAtPixelPlusOffset() {
    QVERIFY(!m_main->loadedPicture().isEmpty());
    m_main->Edit1->setText(colourIndexOf(qRgb(255, 0, 0)));
    m_main->off_X->setText(QString::number(offsetX));
    m_main->off_Y->setText(QString::number(offsetY));
    ClickRecorder paintProgram(offsetX - 50, 0, 300, 200);
    paintProgram.focus();
    QSignalSpy notes(m_main->JvTrayIcon1, &TrayIcon::notified);
    m_hand->tapKey(XK_F10);
    QStringList expected;
    for (int y = 0; y < m_picture.height(); ++y) {
        for (int x = 0; x < m_picture.width(); ++x) {
            if (m_picture.pixel(x, y) == qRgb(255, 0, 0)) {
                expected << QStringLiteral("%1,%2").arg(offsetX + x).arg(offsetY + y);
            }
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty() && notes.constLast().at(1).toString() ==
                                                     QStringLiteral("%1/%1").arg(m_picture.height() - 1),
                             20000);
    syncWithServer(*m_system);
    paintProgram.collect();
    QCOMPARE(paintProgram.pressPositions(), expected);
    QVERIFY(paintProgram.pairedPressRelease());
}

void TestDisplayScale::marksShowAtPixelPlusOffset_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("a few marks, a shaped window") << 24 << 16;
    // Every third pixel red in rows 300 wide: 20,000 runs, drawn into a copy of the screen.
    QTest::newRow("many marks, drawn into a copy of the screen") << 300 << 200;
}

void TestDisplayScale::marksShowAtPixelPlusOffset() {
    QFETCH(int, width);
    QFETCH(int, height);
    const QImage picture = checkPicture(width, height);
    m_main->setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    m_main->Edit1->setText(colourIndexOf(qRgb(255, 0, 0)));
    m_main->off_X->setText(QString::number(offsetX));
    m_main->off_Y->setText(QString::number(offsetY));
    ClickRecorder paintProgram(offsetX - 50, 0, 400, 300);
    paintProgram.focus();
    std::vector<std::uint32_t> expected;
    for (const std::uint32_t pixel : pixelsOf(picture)) {
        expected.push_back(pixel == 0xFF0000 ? 0xFF0000 : 0xFFFFFF);
    }
    m_hand->tapKeyWithControl(XK_F7);
    QTRY_VERIFY(topLevelNamed("LandingPreview") != nullptr && topLevelNamed("LandingPreview")->isExposed());
    QTRY_COMPARE(m_hand->readRoot(offsetX, offsetY, width, height), expected);
    // Nothing around them: the recording window's white.
    QCOMPARE(m_hand->readRoot(offsetX - 2, offsetY - 2, width + 4, 2),
             std::vector<std::uint32_t>(std::size_t(width + 4) * 2, 0xFFFFFF));
    QCOMPARE(m_hand->readRoot(offsetX - 2, offsetY + height, width + 4, 2),
             std::vector<std::uint32_t>(std::size_t(width + 4) * 2, 0xFFFFFF));
    QCOMPARE(m_hand->readRoot(offsetX - 2, offsetY, 2, height),
             std::vector<std::uint32_t>(std::size_t(height) * 2, 0xFFFFFF));
    QCOMPARE(m_hand->readRoot(offsetX + width, offsetY, 2, height),
             std::vector<std::uint32_t>(std::size_t(height) * 2, 0xFFFFFF));
    saveShot(QStringLiteral("marks-%1-%2.png").arg(qRound(m_scale * 100)).arg(width));
    m_hand->movePointer(offsetX - 20, offsetY + 10);
    m_hand->clickButton(1);
    QTRY_VERIFY_WITH_TIMEOUT(!topLevelNamed("LandingPreview")->isVisible(), 3000);
}

void TestDisplayScale::drawOnScreenPaintsAtItsOwnSize_data() {
    QTest::addColumn<bool>("compositing");
    QTest::newRow("painted on the screen") << false;
    QTest::newRow("a compositing desktop: a preview window") << true;
}

void TestDisplayScale::drawOnScreenPaintsAtItsOwnSize() {
    QFETCH(bool, compositing);
    std::unique_ptr<XClient> compositor;
    if (compositing) {
        compositor = std::make_unique<XClient>();
        QVERIFY(compositor->ownSelection("_NET_WM_CM_S0"));
    }
    ClickRecorder below(50, 50, 100, 100); // white, under where the picture goes
    below.sync();
    const QImage picture = checkPicture(7, 5);
    m_main->setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    m_main->btn_ScreenpaintClick();
    syncQtConnection();
    QTRY_COMPARE(m_hand->readRoot(100, 100, 7, 5), pixelsOf(picture));
    QCOMPARE(m_hand->readRoot(98, 98, 11, 2), std::vector<std::uint32_t>(22, 0xFFFFFF));
    QCOMPARE(m_hand->readRoot(98, 105, 11, 2), std::vector<std::uint32_t>(22, 0xFFFFFF));
    QCOMPARE(m_hand->readRoot(98, 100, 2, 5), std::vector<std::uint32_t>(10, 0xFFFFFF));
    QCOMPARE(m_hand->readRoot(107, 100, 2, 5), std::vector<std::uint32_t>(10, 0xFFFFFF));
    if (compositing) {
        m_hand->movePointer(700, 700);
        m_hand->clickButton(1);
        QTRY_VERIFY_WITH_TIMEOUT(!topLevelNamed("ScreenPreview")->isVisible(), 3000);
    }
}

void TestDisplayScale::readoutIsInScreenPixels() {
    m_main->off_X->setText(QStringLiteral("200"));
    m_main->off_Y->setText(QStringLiteral("100"));
    m_hand->movePointer(1001, 777);
    m_hand->sync();
    QSignalSpy notes(m_main->JvTrayIcon1, &TrayIcon::notified);
    m_main->chk_Cursorpos->click();
    QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty(), 3000);
    m_main->chk_Cursorpos->click();
    QCOMPARE(notes.constFirst().at(0).toString(), QStringLiteral("Cursor possiotion"));
    QCOMPARE(notes.constFirst().at(1).toString(), QStringLiteral("Y = 677      X = 801"));
}

// The main window dragged to a monitor of another scale and back: the picture keeps one picture pixel on
// each screen pixel, the area stays as large as the picture, and a click still picks the pixel under it.
void TestDisplayScale::pictureKeepsItsPixelsOnAScreenOfAnotherScale() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!qEnvironmentVariableIsSet("MURIVO_TEST_MONITORS") || screens.size() < 2) {
        QSKIP("one monitor");
    }
    QVERIFY(screens[0]->devicePixelRatio() != screens[1]->devicePixelRatio());
    // Loaded on the monitor at 150 %, where the area is 16 x 11 units: at 100 % they would be too few.
    m_main->move(screens[1]->geometry().topLeft() + QPoint(20, 20));
    QTRY_COMPARE(m_main->devicePixelRatioF(), screens[1]->devicePixelRatio());
    m_main->setLoadedPicture(Picture(PictureKind::Bitmap, m_picture));
    m_main->pic_Image->setAutoSize(false);
    m_main->pic_Image->setAutoSize(true);
    for (QScreen* screen : {screens[1], screens[0], screens[1]}) {
        const QString where =
            screen->name() + QStringLiteral(" at ") + QString::number(screen->devicePixelRatio());
        m_main->move(screen->geometry().topLeft() + QPoint(20, 20));
        QTRY_COMPARE(m_main->screen(), screen);
        QTRY_COMPARE(m_main->devicePixelRatioF(), screen->devicePixelRatio());
        QCOMPARE(m_main->pic_Image->size(),
                 PictureArea::sizeCovering(m_picture.size(), screen->devicePixelRatio()));
        QTest::qWait(300);
        syncQtConnection();
        const QPoint at = areaOnScreen();
        QTRY_COMPARE(m_hand->readRoot(at.x(), at.y(), 24, 16), pixelsOf(m_picture));
        for (const QPoint pixel : {QPoint(1, 0), QPoint(5, 3), QPoint(23, 15)}) {
            m_main->Edit1->setText(QStringLiteral("1"));
            m_hand->movePointer(at.x() + pixel.x(), at.y() + pixel.y());
            m_hand->clickButton(1);
            QTRY_VERIFY2(m_main->Edit1->text() == colourIndexOf(m_picture.pixel(pixel)), qPrintable(where));
        }
    }
    saveShot(QStringLiteral("two-screens.png"));
}

// The real program, started as a user starts it: its main window at the scale it chose, all of it and
// its frame's room on the screen.
void TestDisplayScale::theProgramsWindowFitsTheScreen() {
    const qreal expected = scaleFrom("MURIVO_TEST_PROGRAM_SCALE", m_scale);
    m_main.reset(); // its hotkeys are the program's to take
    QProcess murivo;
    murivo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    murivo.start(QStringLiteral(MURIVO_EXECUTABLE), {});
    QVERIFY(murivo.waitForStarted());
    QRect window;
    const auto find = [&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--all", "--onlyvisible", "--pid",
                                                 QString::number(murivo.processId()), "--name", "^Murivo$"});
        search.waitForFinished(10000);
        const QString id = QString::fromLatin1(search.readAllStandardOutput()).trimmed();
        window = id.isEmpty() ? QRect() : onScreen(*m_hand, xcb_window_t(id.toULong()));
        return !window.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(find(), 30000);
    QTest::qWait(300);
    saveShot(QStringLiteral("program-%1.png").arg(qRound(m_scale * 100)));
    murivo.terminate();
    murivo.waitForFinished(10000);

    QCOMPARE(window.size(), (QSizeF(TMain::designedSize()) * expected).toSize());
    const QRect screen(QPoint(0, 0), screenSize());
    // On the screen, with room for a frame.
    QVERIFY2(screen.contains(window) &&
                 window.width() + qRound(windowFrameRoom.width() * expected) <= screen.width() &&
                 window.height() + qRound(windowFrameRoom.height() * expected) <= screen.height(),
             qPrintable(QStringLiteral("(%1, %2) %3 x %4")
                            .arg(window.x())
                            .arg(window.y())
                            .arg(window.width())
                            .arg(window.height())));
}

int main(int argc, char** argv) {
    const QSize screen = screenSize();
    XvfbServer xvfb(screen.width(), screen.height());
    if (!xvfb.running()) {
        qCritical("cannot start Xvfb: %s", qPrintable(xvfb.error()));
        return 1;
    }
    if (qEnvironmentVariableIsSet("MURIVO_TEST_XFT_DPI")) {
        // As a desktop's settings daemon (or xrdb) sets it: in the root window's RESOURCE_MANAGER.
        XClient settings;
        const QByteArray resources = "Xft.dpi:\t" + qgetenv("MURIVO_TEST_XFT_DPI") + "\n";
        xcb_change_property(settings.connection(), XCB_PROP_MODE_REPLACE, settings.root(),
                            XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8, std::uint32_t(resources.size()),
                            resources.constData());
        settings.sync();
    }
    const QStringList monitors =
        qEnvironmentVariable("MURIVO_TEST_MONITORS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList scales;
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        // RandR's monitors, as a desktop with two displays has them: the first takes the screen's output.
        const QStringList parts = monitors[i].split(QRegularExpression(QStringLiteral("[x+=]")));
        const QString name = QStringLiteral("S%1").arg(i);
        const QString geometry = QStringLiteral("%1/300x%2/200+%3+%4")
                                     .arg(parts.value(0), parts.value(1), parts.value(2), parts.value(3));
        if (QProcess::execute(QStringLiteral("xrandr"),
                              {"--setmonitor", name, geometry,
                               i == 0 ? QStringLiteral("screen") : QStringLiteral("none")}) != 0) {
            qCritical("xrandr could not set the monitors");
            return 1;
        }
        scales << name + QLatin1Char('=') + parts.value(4, QStringLiteral("1"));
    }
    if (!scales.isEmpty()) {
        qputenv("QT_SCREEN_SCALE_FACTORS", scales.join(QLatin1Char(';')).toLatin1());
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Murivo"));
    app.setQuitOnLastWindowClosed(false);
    TestDisplayScale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_display_scale.moc"
