// "Draw on screen" against a real X server: the picture lands on the screen at (100, 100) over every
// window, and is gone when they repaint; on a compositing desktop a preview window shows it instead
// until the next click.
#include "failure/Failure.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/frm_Main.h"
#include "platform/System.h"
#include "platform/fake/FakeSystem.h"
#include "tests/support/Pictures.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

using namespace murivo;
using namespace murivo::test;

namespace {

std::vector<std::uint32_t> expectedPixels(const QImage& picture) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            pixels.push_back(picture.pixel(x, y) & 0xFFFFFF);
        }
    }
    return pixels;
}

QWindow* previewWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("ScreenPreview")) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

class TestScreenPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void paintsOverEveryWindowAtOneHundred();
    void nothingLoadedIsToldNotPainted();
    void compositingDesktopGetsAPreviewWindowUntilTheNextClick();

private:
    std::unique_ptr<platform::System> m_system;
    QStringList m_errors;
};

void TestScreenPreview::initTestCase() {
    m_system = platform::connectToDesktop();
    setErrorSink([this](const QString& message) { m_errors << message; });
}

void TestScreenPreview::cleanupTestCase() {
    m_system.reset();
}

void TestScreenPreview::paintsOverEveryWindowAtOneHundred() {
    TMain main(*m_system);
    main.move(60, 60); // the window lies under part of the picture
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTest::qWait(100);
    const QImage picture = imageOf({"RGBKCR..RR", "..RRGGBBKK", "CCCC....RG", "KKKKKKKKKK", "R.R.R.R.R."});
    main.setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    main.off_X->setText(QStringLiteral("500")); // the offsets play no part
    XClient reader;
    const std::vector<std::uint32_t> before = reader.readRoot(100, 100, 10, 5);
    const std::vector<std::uint32_t> beside = reader.readRoot(99, 99, 1, 1);
    QVERIFY(before != expectedPixels(picture));

    main.btn_ScreenpaintClick();
    syncQtConnection();
    QCOMPARE(reader.readRoot(100, 100, 10, 5), expectedPixels(picture));
    QCOMPARE(reader.readRoot(99, 99, 1, 1), beside); // exactly there, at its own size

    // What is painted is not kept: the window's next repaint erases it.
    main.repaint();
    syncQtConnection();
    QTRY_VERIFY(reader.readRoot(100, 100, 10, 5) != expectedPixels(picture));
}

void TestScreenPreview::nothingLoadedIsToldNotPainted() {
    platform::fake::FakeSystem fake;
    TMain main(fake);
    const std::size_t registrations = fake.log().size(); // the hotkeys, registered at creation
    m_errors.clear();
    guarded([&] { main.btn_ScreenpaintClick(); });
    QCOMPARE(m_errors, QStringList({"There is no picture to paint on the screen: load a picture first"}));
    QCOMPARE(fake.log().size(), registrations); // nothing painted
    // An empty bitmap (an inverted JPEG) paints nothing and says nothing.
    main.setLoadedPicture(Picture(PictureKind::Jpeg, imageOf({"R"})));
    main.btn_InvertClick();
    m_errors.clear();
    guarded([&] { main.btn_ScreenpaintClick(); });
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(fake.log().size(), registrations);
}

void TestScreenPreview::compositingDesktopGetsAPreviewWindowUntilTheNextClick() {
    XClient compositor;
    QVERIFY(compositor.ownSelection("_NET_WM_CM_S0"));
    TMain main(*m_system);
    const QImage picture = imageOf({"RRGG", "BBKK", "CC.R"});
    main.setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    main.btn_ScreenpaintClick();
    QWindow* preview = previewWindow();
    QVERIFY(preview != nullptr);
    QTRY_VERIFY(preview->isExposed());
    QCOMPARE(preview->geometry(), QRect(100, 100, 4, 3));
    QVERIFY(preview->flags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(preview->flags().testFlag(Qt::WindowStaysOnTopHint));
    XClient reader;
    QTRY_COMPARE(reader.readRoot(100, 100, 4, 3), expectedPixels(picture));

    // The next click anywhere takes it away.
    QTest::qWait(100);
    XClient hand;
    hand.movePointer(700, 700);
    hand.clickButton(1);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isVisible(), 3000);

    // And so does the next key.
    main.btn_ScreenpaintClick();
    QTRY_VERIFY(preview->isExposed());
    QTest::qWait(100);
    QVERIFY(preview->isVisible());
    hand.tapKey(0x61); // 'a'
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isVisible(), 3000);
}

MURIVO_X11_TEST_MAIN(TestScreenPreview)
#include "test_screen_preview.moc"
