// Murivo's own balloon on a real X server: what reaches the screen when texts follow one another
// faster than it refreshes, and when a text of the same length needs more room; its size against its
// title and text; and clicks, which go through it to the window below.
#include "frm_Main/BalloonWindow.h"
#include "platform/x11/X11Pointer.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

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

// The screen's pixels of a widget's rectangle, as an image.
QImage screenOf(const QWidget& widget) {
    test::syncQtConnection();
    const QRect area(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    const test::XClient client;
    const std::vector<std::uint32_t> pixels =
        client.readRoot(area.x(), area.y(), area.width(), area.height());
    QImage image(area.size(), QImage::Format_RGB32);
    if (pixels.size() != std::size_t(area.width()) * std::size_t(area.height())) {
        return {};
    }
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            line[x] = 0xFF000000u | pixels[std::size_t(y) * std::size_t(area.width()) + std::size_t(x)];
        }
    }
    return image;
}

// The lines of text in an image: bands of rows that hold pixels darker than the background.
int textLines(const QImage& image) {
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            ink = qGray(image.pixel(x, y)) + 60 < qGray(background);
        }
        lines += ink && !inLine ? 1 : 0;
        inLine = ink;
    }
    return lines;
}

// Busy for a while without handling events, as a run is while it clicks along a row.
void busyFor(std::chrono::microseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
    }
}

} // namespace

class TestBalloonWindow : public QObject {
    Q_OBJECT
private slots:
    void fastTextsEndWithTheLastOnScreen();
    void aWiderTextOfTheSameLengthGetsItsRoom();
    void textsInARowWithoutEventsBetweenGetTheirRoom();
    void aWiderTextAtTheScreensCornerStaysOnTheScreen();
    void rowsFasterThanTheScreenNeverShowABlankText_data();
    void rowsFasterThanTheScreenNeverShowABlankText();
    void sizedToItsTitleAndText_data();
    void sizedToItsTitleAndText();
    void clicksGoThroughToTheWindowBelow_data();
    void clicksGoThroughToTheWindowBelow();
    void aBalloonStaysAtLeastItsTime();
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
    const auto* text = balloon.findChild<QLabel*>(QStringLiteral("BalloonText"));
    QVERIFY(text != nullptr);
    QTRY_COMPARE(text->text(), QStringLiteral("400/999"));
    QTRY_VERIFY(screenShows(balloon));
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

void TestBalloonWindow::rowsFasterThanTheScreenNeverShowABlankText_data() {
    QTest::addColumn<int>("rowMicroseconds");
    QTest::newRow("rows without clicks, back to back") << 0;
    QTest::newRow("a click a row (4.5 ms)") << 4500;
    QTest::newRow("three clicks a row") << 13500;
}

void TestBalloonWindow::rowsFasterThanTheScreenNeverShowABlankText() {
    // As a run shows its progress: a text a row, the events handled, then the row's clicks. Whatever
    // the pace, the screen shows one of the latest texts, never an empty line.
    QFETCH(int, rowMicroseconds);
    BalloonWindow balloon;
    balloon.showBalloon(QStringLiteral("Progress"), QStringLiteral("1000/9999"), 0, at(QRect()));
    QVERIFY(QTest::qWaitForWindowExposed(&balloon));
    QTRY_VERIFY(screenShows(balloon));
    // How each text looks, from a balloon of the same size that shows it alone.
    BalloonWindow reference;
    const auto looks = [&reference](const QString& text) {
        reference.withdraw();
        reference.showBalloon(QStringLiteral("Progress"), text, 0, at(QRect(100, 100, 24, 24)));
        const QRect label = reference.findChild<QLabel*>(QStringLiteral("BalloonText"))->geometry();
        return reference.grab(label).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto* label = balloon.findChild<QLabel*>(QStringLiteral("BalloonText"));
    QVERIFY(label != nullptr);
    QStringList texts{label->text()};
    std::vector<std::chrono::steady_clock::time_point> asked{std::chrono::steady_clock::now()};
    QStringList held{label->text()}; // the texts the label has held after a pump, in turn
    int looked = 0;
    const auto frame = std::chrono::milliseconds(17);
    auto nextLook = std::chrono::steady_clock::now() + frame;
    for (int row = 1001; looked < 25; ++row) {
        texts << QStringLiteral("%1/9999").arg(1000 + row % 9000);
        asked.push_back(std::chrono::steady_clock::now());
        balloon.showBalloon(QStringLiteral("Progress"), texts.constLast(), 0, at(QRect()));
        QCoreApplication::processEvents();
        if (label->text() != held.constLast()) {
            held << label->text();
        }
        busyFor(std::chrono::microseconds(rowMicroseconds));
        if (std::chrono::steady_clock::now() < nextLook) {
            continue;
        }
        // About once a frame, the screen is looked at: it shows a text that was the latest at most two
        // frames ago.
        const auto seen = std::chrono::steady_clock::now();
        const QImage screen = screenOf(*label);
        QString shown;
        for (qsizetype i = held.size() - 1; i >= 0 && i >= held.size() - 3 && shown.isEmpty(); --i) {
            if (looks(held[i]) == screen) {
                shown = held[i];
            }
        }
        QVERIFY2(!shown.isEmpty(),
                 qPrintable(QStringLiteral("row %1: the screen shows none of the label's texts "
                                           "(%2 lines of text)")
                                .arg(row)
                                .arg(textLines(screen))));
        const qsizetype last = texts.lastIndexOf(shown);
        QVERIFY(last >= 0);
        const auto latestUntil = last + 1 < texts.size() ? asked[std::size_t(last + 1)] : seen;
        QVERIFY2(
            latestUntil >= seen - 2 * frame,
            qPrintable(
                QStringLiteral("row %1: the screen shows %2, the latest text %3 ms ago")
                    .arg(row)
                    .arg(shown)
                    .arg(std::chrono::duration_cast<std::chrono::milliseconds>(seen - latestUntil).count())));
        ++looked;
        nextLook = std::chrono::steady_clock::now() + frame;
    }
    QVERIFY(looked >= 10);
    QTRY_VERIFY(screenShows(balloon));
    QCOMPARE(balloon.text(), texts.constLast());
}

void TestBalloonWindow::sizedToItsTitleAndText_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // lines of the text on the screen
    QTest::newRow("start") << "Started"
                           << "Drawing started" << 1;
    QTest::newRow("cancel") << "Cancelled"
                            << "Operation cancelled" << 1;
    QTest::newRow("pause") << "Paused"
                           << "Operation Pause Press F6 to resume" << 1;
    QTest::newRow("readout") << "Cursor possiotion"
                             << "Y = 512      X = 268" << 1;
    QTest::newRow("negative readout") << "Cursor possiotion"
                                      << "Y = -32768      X = -32768" << 1;
    QTest::newRow("a title wider than its text") << "A title much wider than the text below it"
                                                 << "1/9" << 1;
    const QString words = QStringLiteral("word ").repeated(51).left(255);
    QTest::newRow("255 characters, wrapped at spaces") << "Long" << words << -1;
    const QString readouts = QStringLiteral("Y = 512      X = 268 ").repeated(12).left(255);
    QTest::newRow("255 characters of readouts") << "Long" << readouts << -1;
}

void TestBalloonWindow::sizedToItsTitleAndText() {
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, lines);
    BalloonWindow balloon;
    balloon.showBalloon(title, text, 0, at(QRect(700, 100, 24, 24)));
    QVERIFY(QTest::qWaitForWindowExposed(&balloon));
    QTRY_VERIFY(screenShows(balloon));
    const auto* titleLabel = balloon.findChild<QLabel*>(QStringLiteral("BalloonTitle"));
    const auto* textLabel = balloon.findChild<QLabel*>(QStringLiteral("BalloonText"));
    QVERIFY(titleLabel != nullptr && textLabel != nullptr);
    QCOMPARE(textLines(screenOf(*titleLabel)), 1);
    const QImage shown = screenOf(*textLabel);
    const QFontMetrics metrics = textLabel->fontMetrics();
    if (lines > 0) {
        QCOMPARE(textLines(shown), lines);
        QVERIFY(textLabel->width() >= metrics.horizontalAdvance(text));
    } else {
        // Wrapped: every line ends where the text has a space, and none is cut.
        QVERIFY(textLines(shown) > 1);
        QCOMPARE(textLines(shown), textLabel->text().count(QLatin1Char('\n')) + 1);
        QString joined;
        for (const QString& line : textLabel->text().split(QLatin1Char('\n'))) {
            QVERIFY2(metrics.horizontalAdvance(line) <= textLabel->contentsRect().width(), qPrintable(line));
            QVERIFY2(!line.startsWith(QLatin1Char(' ')) && !line.endsWith(QLatin1Char(' ')),
                     qPrintable(line));
            joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + line;
        }
        QCOMPARE(joined.simplified(), text.simplified());
        QVERIFY(!textLabel->text().contains(QStringLiteral("X =\n")));
        QVERIFY(!textLabel->text().contains(QStringLiteral("=\n")));
    }
    QCOMPARE(balloon.title(), title);
    QCOMPARE(balloon.text(), text);
    QVERIFY(balloon.geometry().right() <= QGuiApplication::primaryScreen()->availableGeometry().right());
}

void TestBalloonWindow::clicksGoThroughToTheWindowBelow_data() {
    QTest::addColumn<bool>("atCorner");
    QTest::newRow("at the screen's corner (no tray)") << true;
    QTest::newRow("beside a tray icon") << false;
}

void TestBalloonWindow::clicksGoThroughToTheWindowBelow() {
    // A window of another program at the bottom-right, the balloon over it, and a run's clicks at every
    // point of a grid over the balloon: each one reaches that window.
    QFETCH(bool, atCorner);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    test::ClickRecorder target(screen.width() - 500, screen.height() - 300, 500, 300);
    BalloonWindow balloon;
    const QRect icon(screen.width() - 200, screen.height() - 24, 24, 24);
    balloon.showBalloon(QStringLiteral("Progress"), QStringLiteral("12/99"), 0,
                        at(atCorner ? QRect() : icon));
    QVERIFY(QTest::qWaitForWindowExposed(&balloon));
    QTRY_VERIFY(screenShows(balloon));
    const QRect over = balloon.geometry();
    QVERIFY(QRect(screen.width() - 500, screen.height() - 300, 500, 300).contains(over));
    platform::x11::X11Pointer pointer(test::qtConnection(), target.root());
    QStringList expected;
    for (int y = over.top() + 2; y < over.bottom(); y += over.height() / 4) {
        for (int x = over.left() + 2; x < over.right(); x += over.width() / 4) {
            pointer.moveTo(x, y);
            pointer.leftDown();
            pointer.leftUp();
            expected << QStringLiteral("%1,%2").arg(x).arg(y);
        }
    }
    QCOMPARE(expected.size(), 16);
    test::syncQtConnection();
    target.collect();
    QCOMPARE(target.pressPositions(), expected);
    QVERIFY(target.pairedPressRelease());
    QVERIFY(balloon.isVisible());
}

void TestBalloonWindow::aBalloonStaysAtLeastItsTime() {
    // Ten balloons of 5000 ms, asked for a little apart: each is on the screen from the moment it is
    // asked for until it is hidden, never less than its time. (A coarse timer may fire a twentieth
    // early: balloons went after 4.75 s.)
    constexpr int balloons = 10;
    constexpr int ms = 5000;
    std::vector<std::unique_ptr<BalloonWindow>> shown;
    std::vector<QElapsedTimer> since(balloons);
    std::vector<qint64> onScreen(balloons, -1);
    class HideWatch final : public QObject {
    public:
        explicit HideWatch(std::function<void()> hidden)
            : m_hidden(std::move(hidden)) {}
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            if (event->type() == QEvent::Hide) {
                m_hidden();
            }
            return false;
        }

    private:
        std::function<void()> m_hidden;
    };
    std::vector<std::unique_ptr<HideWatch>> watches;
    for (int i = 0; i < balloons; ++i) {
        shown.push_back(std::make_unique<BalloonWindow>());
        watches.push_back(std::make_unique<HideWatch>([&, i] { onScreen[i] = since[i].elapsed(); }));
        shown.back()->installEventFilter(watches.back().get());
        since[i].start();
        shown.back()->showBalloon(QStringLiteral("Started"), QStringLiteral("Drawing started"), ms,
                                  at(QRect()));
        QTest::qWait(37);
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::count(onScreen.begin(), onScreen.end(), -1) == 0, 3 * ms);
    QStringList times;
    for (const qint64 time : onScreen) {
        times << QString::number(time);
    }
    qInfo("on the screen (ms): %s", qPrintable(times.join(QStringLiteral(", "))));
    for (const qint64 time : onScreen) {
        QVERIFY2(time >= ms, qPrintable(times.join(QStringLiteral(", "))));
    }
}

MURIVO_X11_TEST_MAIN(TestBalloonWindow)
#include "test_balloon_window.moc"
