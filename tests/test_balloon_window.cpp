// Murivo's own balloon on a real X server: what reaches the screen when texts follow one another
// faster than it refreshes, and when a text of the same length needs more room.
#include "frm_Main/BalloonWindow.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <functional>

using namespace murivo;

namespace {

// Where the balloon goes: beside a tray icon's place, or at the screen's corner for an empty one.
std::function<QRect()> at(QRect anchor) {
    return [anchor] { return anchor; };
}

// True when the screen shows the window exactly as it would paint itself now.
bool screenShows(QWidget& window) {
    test::syncQtConnection();
    const QRect area = window.geometry();
    const test::XClient client;
    const std::vector<std::uint32_t> screen =
        client.readRoot(area.x(), area.y(), area.width(), area.height());
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (painted.size() != area.size() ||
        screen.size() != std::size_t(area.width()) * std::size_t(area.height())) {
        return false;
    }
    for (int y = 0; y < area.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            if ((line[x] & 0xFFFFFF) != screen[std::size_t(y) * std::size_t(area.width()) + std::size_t(x)]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

class TestBalloonWindow : public QObject {
    Q_OBJECT
private slots:
    void fastTextsEndWithTheLastOnScreen();
    void aWiderTextOfTheSameLengthGetsItsRoom();
    void textsInARowWithoutEventsBetweenGetTheirRoom();
    void aWiderTextAtTheScreensCornerStaysOnTheScreen();
};

void TestBalloonWindow::fastTextsEndWithTheLastOnScreen() {
    BalloonWindow balloon;
    balloon.showBalloon(QStringLiteral("Progress"), QStringLiteral("100/999"), 0, at(QRect()));
    QVERIFY(QTest::qWaitForWindowExposed(&balloon));
    QTRY_VERIFY(screenShows(balloon));
    // As a run's rows do: a new text, then the events, many times within one refresh of the screen.
    for (int row = 101; row <= 400; ++row) {
        balloon.showBalloon(QStringLiteral("Progress"), QStringLiteral("%1/999").arg(row), 0, at(QRect()));
        QCoreApplication::processEvents();
    }
    QCOMPARE(balloon.title(), QStringLiteral("Progress"));
    QCOMPARE(balloon.text(), QStringLiteral("400/999"));
    QTRY_VERIFY(screenShows(balloon));
    const auto* text = balloon.findChild<QLabel*>(QStringLiteral("BalloonText"));
    QVERIFY(text != nullptr);
    QCOMPARE(text->text(), QStringLiteral("400/999"));
}

void TestBalloonWindow::aWiderTextOfTheSameLengthGetsItsRoom() {
    BalloonWindow balloon;
    // Below an icon near the top left, so that the wider balloon stays on the screen.
    const QRect icon(300, 100, 24, 24);
    balloon.showBalloon(QStringLiteral("Progress"), QStringLiteral("1111111111"), 0, at(icon));
    QVERIFY(QTest::qWaitForWindowExposed(&balloon));
    const auto* text = balloon.findChild<QLabel*>(QStringLiteral("BalloonText"));
    QVERIFY(text != nullptr);
    QTRY_VERIFY(screenShows(balloon));
    const int narrow = balloon.width();
    balloon.showBalloon(QStringLiteral("Progress"), QStringLiteral("MMMMMMMMMM"), 0, at(icon));
    QTRY_VERIFY(text->width() >= text->sizeHint().width());
    QTRY_VERIFY(balloon.width() > narrow);
    QTRY_VERIFY(screenShows(balloon));
}

void TestBalloonWindow::textsInARowWithoutEventsBetweenGetTheirRoom() {
    const QRect icon(300, 100, 24, 24);
    const QStringList texts{QStringLiteral("MMMMMMMMMMMMMMMM"), QStringLiteral("1111111111111111"),
                            QStringLiteral("1111111111111112")};
    // The size a balloon has for the last text alone.
    BalloonWindow fresh;
    fresh.showBalloon(QStringLiteral("Progress"), texts.last(), 0, at(icon));
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QCoreApplication::processEvents();
    const QSize expected = fresh.size();
    fresh.withdraw();

    BalloonWindow balloon;
    balloon.showBalloon(QStringLiteral("Progress"), texts[0], 0, at(icon));
    QVERIFY(QTest::qWaitForWindowExposed(&balloon));
    QCoreApplication::processEvents();
    QVERIFY(balloon.width() > expected.width());
    // A narrower text, then one as wide as that, before any event is handled.
    balloon.showBalloon(QStringLiteral("Progress"), texts[1], 0, at(icon));
    balloon.showBalloon(QStringLiteral("Progress"), texts[2], 0, at(icon));
    QTRY_COMPARE(balloon.size(), expected);
    QTRY_VERIFY(screenShows(balloon));
}

void TestBalloonWindow::aWiderTextAtTheScreensCornerStaysOnTheScreen() {
    // With no tray the balloon sits at the bottom-right corner; a same-length but wider text must move
    // it left, not push it past the edge.
    BalloonWindow balloon;
    balloon.showBalloon(QStringLiteral("Progress"), QStringLiteral("1111111111"), 0, at(QRect()));
    QVERIFY(QTest::qWaitForWindowExposed(&balloon));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(balloon.geometry().right() <= screen.right());
    balloon.showBalloon(QStringLiteral("Progress"), QStringLiteral("MMMMMMMMMM"), 0, at(QRect()));
    QTRY_VERIFY(balloon.geometry().right() <= screen.right());
    QVERIFY(balloon.geometry().right() > screen.right() - 40);
}

MURIVO_X11_TEST_MAIN(TestBalloonWindow)
#include "test_balloon_window.moc"
