// Strokes (Ctrl+F10, Ctrl+F6) and the marks of where a run will land (Ctrl+F7) against a real X
// server: a separate X client's window records every press, release and motion with the button held
// that it receives, another client presses the keys through XTEST while that window has the focus, and
// the screen is read back from the server.
#include "failure/Failure.h"
#include "frm_Main/ApplicationHotKey.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/StatusBar.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "platform/System.h"
#include "tests/support/FixedDelay.h"
#include "tests/support/Notes.h"
#include "tests/support/Pictures.h"
#include "tests/support/QtX11.h"
#include "tests/support/TopLevels.h"
#include "tests/support/WatchingUser.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <thread>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_F6 = 0xffc3;
constexpr std::uint32_t XK_F7 = 0xffc4;
constexpr std::uint32_t XK_F9 = 0xffc6;
constexpr std::uint32_t XK_F10 = 0xffc7;
constexpr std::uint32_t XK_Num_Lock = 0xff7f;
constexpr std::uint32_t XK_Caps_Lock = 0xffe5;

// Both the fields filled by makeMain and the events expected by strokesOf use these. Some tests
// also write positions such as 300,400 in full, so a change here has to be carried over to them.
constexpr int offsetX = 300;
constexpr int offsetY = 400;

// What the recording window must receive from a stroke run over the picture's red pixels at the offsets:
// for each run of red in a row, the press at its first pixel, a motion to each following pixel, the
// release at its last; nothing else.
QStringList strokesOf(const QStringList& picture, int firstRow = 0, int endRow = -1) {
    QStringList events;
    // The end row is exclusive, and a negative one means the end of the picture. A paused run can
    // thus be split at its restore row: strokesOf(picture, 0, 3) and strokesOf(picture, 3)
    // together hold each row once.
    for (int row = firstRow; row < (endRow < 0 ? int(picture.size()) : endRow); ++row) {
        const QString& line = picture[row];
        const int y = offsetY + row;
        for (int column = 0; column < line.size(); ++column) {
            // Only a red pixel without red to its left opens a stroke; the others were covered
            // when their run was opened. RRR.R in row 0 gives a press at 300,400, motions to 301
            // and 302, a release at 302, then a press and release at 304.
            if (line[column] != QLatin1Char('R') || (column > 0 && line[column - 1] == QLatin1Char('R'))) {
                continue;
            }
            int last = column;
            while (last + 1 < line.size() && line[last + 1] == QLatin1Char('R')) {
                ++last;
            }
            events << QStringLiteral("press 1 %1,%2").arg(offsetX + column).arg(y);
            // Begins one pixel on, as the press already happened at the first. A run of one pixel
            // therefore has no motion at all.
            for (int x = column + 1; x <= last; ++x) {
                events << QStringLiteral("motion %1,%2").arg(offsetX + x).arg(y);
            }
            events << QStringLiteral("release 1 %1,%2").arg(offsetX + last).arg(y);
        }
    }
    return events;
}

// The row the rows of presses stop at: the first row of the picture with no press received.
int rowsDrawn(const ClickRecorder& recorder) {
    int rows = 0;
    for (const ButtonEvent& event : recorder.events()) {
        if (event.press) {
            // A press at y 403 belongs to row 3 and makes four rows. The highest row counts
            // whatever the order of the events, and no press at all gives 0. Rows without red
            // leave no trace, so the picture needs red in every row.
            rows = std::max(rows, event.y - offsetY + 1);
        }
    }
    return rows;
}

} // namespace

class TestX11Strokes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void strokeRunDrawsEachRunAsOneDrag_data();
    void strokeRunDrawsEachRunAsOneDrag();
    void longStrokesAreNotTakenForTheUsersHand();
    void ctrlF10DrawsStrokesAndF10StillClicks_data();
    void ctrlF10DrawsStrokesAndF10StillClicks();
    void pauseAndCtrlF6ResumeInStrokes();
    void cancelStopsAStrokeRunAtARow();
    void ctrlKeysHeldByAnotherProgramAreLeftOutWithoutABox();
    void ctrlKeysFollowAKeymapChange();
    void landingMarksShowWherePixelsGoAndClickNothing();
    void landingMarksGoAtTheNextClickWhichGoesThrough();
    void landingMarksOfAPictureOfManyRunsShowEveryOne_data();
    void landingMarksOfAPictureOfManyRunsShowEveryOne();
    void landingWithoutPictureOrWithABadFieldIsTheRunsError();
    void landingMarksEndOnTimeWhileNoEventsAreHandled();

private:
    std::unique_ptr<TMain> makeMain();

    // Shared by all the tests and handed to each TMain by reference; the windows are local to the
    // tests and end before it does.
    std::unique_ptr<platform::System> m_system;
    std::unique_ptr<ClickRecorder> m_recorder;
    std::unique_ptr<XClient> m_keyboard;
    // Filled by the error sink and emptied before each test or data row, so a test can count its
    // own messages.
    QStringList m_errors;
};

void TestX11Strokes::initTestCase() {
    m_system = platform::connectToDesktop();
    setErrorSink([this](const QString& message) { m_errors << message; });
}

void TestX11Strokes::cleanupTestCase() {
    m_system.reset();
}

void TestX11Strokes::init() {
    // Motions are recorded only while the button is held. The pointer's jumps from one stroke to
    // the next stay out of the log, and strokesOf does not list them.
    m_recorder = std::make_unique<ClickRecorder>(0, 0, 1600, 1000, ClickRecorder::Motions::WhileButtonHeld);
    QVERIFY(m_recorder->connected());
    m_recorder->focus();
    m_keyboard = std::make_unique<XClient>();
    m_errors.clear();
}

void TestX11Strokes::cleanup() {
    m_recorder.reset();
    m_keyboard.reset();
}

std::unique_ptr<TMain> TestX11Strokes::makeMain() {
    // The colour 255 is pure red, which is what an R stands for in the test pictures. The
    // positions come from the shared constants, so pixel (2, 1) lands at 302,401.
    auto main = std::make_unique<TMain>(*m_system);
    main->off_X->setText(QString::number(offsetX));
    main->off_Y->setText(QString::number(offsetY));
    main->Edit1->setText(QStringLiteral("255"));
    return main;
}

void TestX11Strokes::strokeRunDrawsEachRunAsOneDrag_data() {
    QTest::addColumn<QStringList>("picture");
    const auto rows = [](std::initializer_list<const char*> lines) {
        QStringList picture;
        for (const char* line : lines) {
            picture << QString::fromLatin1(line);
        }
        return picture;
    };
    QTest::newRow("single pixels") << rows({"R.R.R", ".R.R."});
    QTest::newRow("long runs") << rows(
        {".RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.", "..RRRRRRRRRRRRRRRRRRRR......................"});
    QTest::newRow("runs at both ends of the rows") << rows({"RRR....RRR", "R........R"});
    // The first row ends in red and the second begins with it. They must still be separate
    // strokes: a run does not carry over from one row to the next.
    QTest::newRow("a row all of the colour")
        << rows({"RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR", "R.R.R.R.R.R.R.R.R.R.R.R.R.R.R.R.R.R.R"});
    QTest::newRow("empty rows between") << rows({"....", "RR.R", "....", "....", ".RRR", "...."});
    // Red next to another colour has to end the stroke just as an empty pixel does. RRGRRBRKR
    // makes four strokes, of 2, 2, 1 and 1 pixels.
    QTest::newRow("other colours break runs") << rows({"RRGRRBRKR", "GRRRRRRRG"});
}

void TestX11Strokes::strokeRunDrawsEachRunAsOneDrag() {
    QFETCH(QStringList, picture);
    for (const QString& row : picture) {
        QCOMPARE(row.size(), picture.first().size()); // a picture's rows are all as wide
    }
    auto main = makeMain();
    main->setLoadedPicture(bitmapOf(picture));
    FixedDelay noWait(0);
    main->setDelay(&noWait);
    // Called directly, without the hotkey, so it returns when the run is over. The whole log is
    // compared below, so an extra motion, a missing release or another order fails as well.
    main->StartStrokes();
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->log(), strokesOf(picture));
}

void TestX11Strokes::longStrokesAreNotTakenForTheUsersHand() {
    // Strokes of a thousand moves each, sent faster than the server reports them back: the mouse brake
    // must know every one of them as the run's own, or it stops the run as if the user had moved the mouse.
    auto main = makeMain();
    // Each row is one stroke: a press, 999 motions and a release, 1001 events, or 4004 for the
    // four rows.
    const QStringList picture(4, QString(1000, QLatin1Char('R')));
    main->setLoadedPicture(bitmapOf(picture));
    FixedDelay wait(2);
    main->setDelay(&wait);
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    main->StartStrokes();
    syncWithServer(*m_system);
    m_recorder->collect();
    // Paused is what the brake would announce. The check stands before the log so that a false
    // stop is reported as such, not as a long list cut short.
    QVERIFY(!titles(notes).contains(QStringLiteral("Paused")));
    QCOMPARE(m_recorder->log(), strokesOf(picture));
}

void TestX11Strokes::ctrlF10DrawsStrokesAndF10StillClicks_data() {
    QTest::addColumn<std::uint32_t>("lock");
    QTest::newRow("no lock") << std::uint32_t(0);
    QTest::newRow("NumLock on") << XK_Num_Lock;
    QTest::newRow("CapsLock on") << XK_Caps_Lock;
}

void TestX11Strokes::ctrlF10DrawsStrokesAndF10StillClicks() {
    QFETCH(std::uint32_t, lock);
    auto main = makeMain();
    // These three are the keys with Control, kept apart from the five bare ones; each must have
    // been taken for the locks below to test anything.
    for (ApplicationHotKey* key :
         {main->JvApplicationHotKey6, main->JvApplicationHotKey7, main->JvApplicationHotKey8}) {
        QVERIFY(key->isActive());
    }
    const QStringList picture{"RRR.R"};
    main->setLoadedPicture(bitmapOf(picture));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    if (lock != 0) {
        m_keyboard->tapKey(lock);
        // Makes sure that the lock is on. Grabs match the exact modifiers, so Ctrl+F10 with a lock
        // is another combination than without and has to be taken separately.
        QVERIFY(m_keyboard->modifierState() & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
    }
    // The true holds Control down for the tap.
    tapAndWaitFor(*m_keyboard, XK_F10, true, notes, QStringLiteral("Started"));
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->log(), strokesOf(picture));
    QCOMPARE(titles(notes), QStringList({"Started", "Progress"}));
    QCOMPARE(notes.at(0).at(1).toString(), QStringLiteral("Drawing started"));

    // The bare key is still the click run.
    m_recorder->clear();
    tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
    if (lock != 0) {
        // The lock stays on for both the stroke run and the click run and is switched off before
        // the last checks, because it belongs to the server and would last into the next test.
        m_keyboard->tapKey(lock);
    }
    syncWithServer(*m_system);
    m_recorder->collect();
    // The same picture as for the strokes: its four red pixels are now four separate clicks, where
    // strokes needed two presses.
    QCOMPARE(m_recorder->pressPositions(), QStringList({"300,400", "301,400", "302,400", "304,400"}));
    QVERIFY(m_recorder->pairedPressRelease());
}

void TestX11Strokes::pauseAndCtrlF6ResumeInStrokes() {
    auto main = makeMain();
    constexpr int rows = 12;
    const QStringList picture(rows, QStringLiteral("RRR.RR"));
    main->setLoadedPicture(bitmapOf(picture));
    FixedDelay wait(4);
    main->setDelay(&wait);
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    {
        // Each row holds two strokes, so two presses make row 0 and the third opens row 1. The
        // block ends the user before the test collects from the recorder they share.
        WatchingUser user(*m_recorder, 3, XK_F7); // F7 while row 1 is drawn
        tapAndWaitFor(*m_keyboard, XK_F10, true, notes, QStringLiteral("Started"));
        syncWithServer(*m_system);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_recorder->collect();
    QVERIFY(main->PauseFlag);
    QVERIFY(titles(notes).contains(QStringLiteral("Paused")));
    const int restore = main->RestoreY;
    // The key waits for the next row start; the run stops at the start of the row after it.
    QVERIFY2(restore >= 2 && restore < rows, qPrintable(QString::number(restore)));
    // If the run stopped at row 3, this expects all strokes of rows 0 to 2, and the resumed run
    // below those of rows 3 to 11. A pause may not cut a stroke, which would leave the button
    // without its release.
    QCOMPARE(m_recorder->log(), strokesOf(picture, 0, restore));

    m_recorder->clear();
    tapAndWaitFor(*m_keyboard, XK_F6, true, notes, QStringLiteral("Resumed"));
    QCOMPARE(notes.at(titles(notes).lastIndexOf(QStringLiteral("Resumed"))).at(1).toString(),
             QStringLiteral("Operation Resumed"));
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->log(), strokesOf(picture, restore));
    QVERIFY(!main->PauseFlag);
}

void TestX11Strokes::cancelStopsAStrokeRunAtARow() {
    auto main = makeMain();
    // Lies outside the 12 rows, so a restore row written by the cancelled run would be noticed.
    main->RestoreY = 42;
    constexpr int rows = 12;
    const QStringList picture(rows, QStringLiteral("R.RRRR"));
    main->setLoadedPicture(bitmapOf(picture));
    FixedDelay wait(4);
    main->setDelay(&wait);
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    {
        // At two strokes a row, the fifth press opens row 2. That row must be finished, which is
        // why at least three rows are asked for below.
        WatchingUser user(*m_recorder, 5, XK_F9);
        tapAndWaitFor(*m_keyboard, XK_F10, true, notes, QStringLiteral("Started"));
        syncWithServer(*m_system);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_recorder->collect();
    QVERIFY(main->CancelFlag);
    QCOMPARE(main->RestoreY, 42);
    const int drawn = rowsDrawn(*m_recorder);
    QVERIFY2(drawn >= 3 && drawn < rows, qPrintable(QString::number(drawn)));
    QCOMPARE(m_recorder->log(), strokesOf(picture, 0, drawn)); // whole rows, each stroke whole
    const qsizetype cancelled = titles(notes).indexOf(QStringLiteral("Cancelled"));
    QVERIFY(cancelled > 0);
    QCOMPARE(titles(notes).mid(cancelled + 1), QStringList());
}

void TestX11Strokes::ctrlKeysHeldByAnotherProgramAreLeftOutWithoutABox() {
    XClient otherProgram;
    // Taken with Control only. Grabs are kept per set of modifiers, so bare F7 and F10 stay free
    // for Murivo, as the loop over the first five keys confirms.
    QVERIFY(otherProgram.grabKey(XK_F7, XCB_MOD_MASK_CONTROL));
    QVERIFY(otherProgram.grabKey(XK_F10, XCB_MOD_MASK_CONTROL));
    QStringList boxes;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->accept();
        }
    });
    poll.start(10);
    auto main = std::make_unique<TMain>(*m_system); // its fields as at start-up
    // A box opened from the event loop after the constructor would also be caught in this time,
    // while the timer is still running.
    QTest::qWait(100);
    poll.stop();
    QCOMPARE(boxes, QStringList()); // the "Unable to register hotkeys" box is F6's alone
    QVERIFY(!main->JvApplicationHotKey6->isActive());
    QVERIFY(main->JvApplicationHotKey7->isActive());
    QVERIFY(!main->JvApplicationHotKey8->isActive());
    // Said once, in the status bar's second panel, until a picture's colour is counted there.
    QCOMPARE(main->statbar->runText(),
             QStringLiteral("Ctrl+F10 and Ctrl+F7 are held by another program: Murivo "
                            "goes on without them"));
    for (ApplicationHotKey* key :
         {main->JvApplicationHotKey1, main->JvApplicationHotKey2, main->JvApplicationHotKey3,
          main->JvApplicationHotKey4, main->JvApplicationHotKey5}) {
        QVERIFY(key->isActive());
    }
    // Murivo goes on: the bare keys work, the other program keeps its keys.
    main->off_X->setText(QString::number(offsetX));
    main->off_Y->setText(QString::number(offsetY));
    main->Edit1->setText(QStringLiteral("255"));
    main->setLoadedPicture(bitmapOf({"RR"}));
    // The count may arrive after the picture has been set, so it is waited for. Two neighbouring
    // red pixels are two clicks but a single stroke.
    QTRY_COMPARE(main->statbar->runText(),
                 QStringLiteral("2 pixels of this colour, under 1 s; 2 pixels in 1 stroke, under 1 s"));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->pressPositions(), QStringList({"300,400", "301,400"}));
    m_keyboard->tapKeyWithControl(XK_F10);
    QTest::qWait(100);
    // Ctrl+F10 goes to the other program, so the one Started is still that of the bare key.
    QCOMPARE(titles(notes).count(QStringLiteral("Started")), 1);
}

void TestX11Strokes::ctrlKeysFollowAKeymapChange() {
    auto main = makeMain();
    const QStringList picture{"RR.R"};
    main->setLoadedPicture(bitmapOf(picture));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    // F10 moves to another keycode, as with another keyboard layout.
    const std::uint8_t oldCode = m_keyboard->keycodeOf(XK_F10);
    const std::uint8_t newCode = 250;
    const std::vector<std::uint32_t> oldSyms = m_keyboard->keysymsOf(oldCode);
    const std::vector<std::uint32_t> newSyms = m_keyboard->keysymsOf(newCode);
    // Puts the keymap back however the test ends, since a failed check returns at once. The keymap
    // is the server's and holds for all clients, so later tests would otherwise find F10 on the
    // wrong key. Both lists are read before anything is changed.
    struct Restore {
        XClient& keyboard;
        std::uint8_t oldCode, newCode;
        std::vector<std::uint32_t> oldSyms, newSyms;
        ~Restore() {
            keyboard.setKeysyms(oldCode, oldSyms);
            keyboard.setKeysyms(newCode, newSyms);
        }
    } restore{*m_keyboard, oldCode, newCode, oldSyms, newSyms};
    // A keycode has a list of keysyms, one for each shift level or group. F10 goes in the first
    // place, for the key alone, and the list keeps its length; zero means no symbol.
    std::vector<std::uint32_t> moved(oldSyms.size(), 0);
    moved[0] = XK_F10;
    m_keyboard->setKeysyms(newCode, moved);
    // The old key is emptied only after the new one is set, so there is no moment without any F10
    // in the keymap.
    m_keyboard->setKeysyms(oldCode, std::vector<std::uint32_t>(oldSyms.size(), 0));
    QCOMPARE(m_keyboard->keycodeOf(XK_F10), newCode);
    QTest::qWait(200); // the mapping change reaches Murivo's connection and the keys are taken anew

    tapAndWaitFor(*m_keyboard, XK_F10, true, notes, QStringLiteral("Started"));
    syncWithServer(*m_system);
    m_recorder->collect();
    const QStringList strokes = m_recorder->log();
    // The log is kept aside and cleared, so that the clicks of the bare key are judged apart from
    // the strokes. Both combinations have to follow the key to its new code.
    m_recorder->clear();
    tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
    syncWithServer(*m_system);
    m_recorder->collect();
    const QStringList clicks = m_recorder->pressPositions();
    QCOMPARE(strokes, strokesOf(picture));
    QCOMPARE(clicks, QStringList({"300,400", "301,400", "303,400"}));
}

void TestX11Strokes::landingMarksShowWherePixelsGoAndClickNothing() {
    auto main = makeMain();
    main->off_X->setText(QStringLiteral("321"));
    main->off_Y->setText(QStringLiteral("457"));
    const QStringList picture{"RRG.R", ".KR..", "RRRRR"};
    main->setLoadedPicture(bitmapOf(picture));
    XClient reader;
    // The recording window is white over the whole area, 5 by 3 pixels. This makes sure of it
    // beforehand, so that what is red later can only be the marks.
    QCOMPARE(reader.readRoot(321, 457, 5, 3), std::vector<std::uint32_t>(15, 0xFFFFFF));

    // Taken before the key is pressed, so the time measured below includes the time the marks
    // needed to appear.
    const auto shownAt = std::chrono::steady_clock::now();
    m_keyboard->tapKeyWithControl(XK_F7);
    QTRY_VERIFY(landingWindow() != nullptr && landingWindow()->isExposed());
    QWindow* marks = landingWindow();
    // Input passes through to the window below, so the marks cannot swallow the user's clicks.
    QVERIFY(marks->flags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(marks->flags().testFlag(Qt::WindowStaysOnTopHint));
    // The red pixels in red at pixel + offset, and the recording window's white everywhere else.
    std::vector<std::uint32_t> expected;
    for (const QString& row : picture) {
        for (const QChar c : row) {
            // Other colours of the picture are not shown. In row 1, .KR.., the only mark is the
            // third pixel, at 323,458; the black one beside it stays white.
            expected.push_back(c == QLatin1Char('R') ? 0xFF0000 : 0xFFFFFF);
        }
    }
    QTRY_COMPARE(reader.readRoot(321, 457, 5, 3), expected);
    // The row just above the marks, one pixel wider on either side: x 320 to 326. Nothing may be
    // painted there.
    QCOMPARE(reader.readRoot(320, 456, 7, 1), std::vector<std::uint32_t>(7, 0xFFFFFF));

    // Gone after three seconds, having clicked nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!marks->isVisible(), 5000);
    const auto shownFor = std::chrono::steady_clock::now() - shownAt;
    QVERIFY2(
        shownFor >= std::chrono::milliseconds(2900),
        qPrintable(QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(shownFor).count())));
    QTRY_COMPARE(reader.readRoot(321, 457, 5, 3), std::vector<std::uint32_t>(15, 0xFFFFFF));
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->log(), QStringList());
    QVERIFY(m_errors.isEmpty());
}

void TestX11Strokes::landingMarksGoAtTheNextClickWhichGoesThrough() {
    auto main = makeMain();
    main->setLoadedPicture(bitmapOf({"RRRR", "RRRR"}));
    m_keyboard->tapKeyWithControl(XK_F7);
    QTRY_VERIFY(landingWindow() != nullptr && landingWindow()->isExposed());
    QWindow* marks = landingWindow();
    QTest::qWait(100);
    XClient hand;
    hand.movePointer(offsetX + 1, offsetY + 1); // on a mark
    hand.clickButton(1);
    QTRY_VERIFY_WITH_TIMEOUT(!marks->isVisible(), 2000);
    m_recorder->collect();
    // The click took the marks away and still reached the recording window, at the place it was
    // aimed at. Moving the pointer there left no entry, as no button was held.
    QCOMPARE(m_recorder->log(), QStringList({"press 1 301,401", "release 1 301,401"}));

    // And at the next key.
    m_keyboard->tapKeyWithControl(XK_F7);
    // The pointer found earlier is used again, so the test counts on the same window being shown
    // each time.
    QTRY_VERIFY(marks->isExposed());
    QTest::qWait(100);
    QVERIFY(marks->isVisible());
    hand.tapKey(0x61); // 'a'
    QTRY_VERIFY_WITH_TIMEOUT(!marks->isVisible(), 2000);

    // Ctrl+F7 again while they show: its press takes them away, and the key shows them anew.
    m_keyboard->tapKeyWithControl(XK_F7);
    QTRY_VERIFY(marks->isExposed());
    QTest::qWait(100);
    for (int again = 0; again < 5; ++again) {
        m_keyboard->tapKeyWithControl(XK_F7);
        QTest::qWait(300);
        // Marks that merely switched on and off would be gone after the second press. The one
        // before the loop was the first, hence the 2 added to the number.
        QVERIFY2(marks->isVisible(), qPrintable(QStringLiteral("after press %1").arg(again + 2)));
    }
}

void TestX11Strokes::landingMarksOfAPictureOfManyRunsShowEveryOne_data() {
    QTest::addColumn<QRect>("area"); // the picture's size, at the offset
    // Every other pixel red: runs of one pixel, more than an X server paints in a shaped window.
    QTest::newRow("60,000 runs") << QRect(601, 333, 400, 300);
    QTest::newRow("the whole screen, 800,000 runs") << QRect(0, 0, 1600, 1000);
}

void TestX11Strokes::landingMarksOfAPictureOfManyRunsShowEveryOne() {
    QFETCH(QRect, area);
    const int width = area.width();
    const int height = area.height();
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::white);
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool red = (x + y) % 2 == 0;
            if (red) {
                picture.setPixel(x, y, qRgb(255, 0, 0));
            }
            expected.push_back(red ? 0xFF0000 : 0xFFFFFF);
        }
    }
    // The program below draws nothing where the hand clicks the marks away: the screen must come back white.
    Behaviour blank;
    blank.draws = false;
    m_recorder =
        std::make_unique<ClickRecorder>(0, 0, 1600, 1000, ClickRecorder::Motions::WhileButtonHeld, blank);
    auto main = makeMain();
    main->off_X->setText(QString::number(area.x()));
    main->off_Y->setText(QString::number(area.y()));
    main->setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    XClient reader;
    m_keyboard->tapKeyWithControl(XK_F7);
    QTRY_VERIFY(landingWindow() != nullptr && landingWindow()->isExposed());
    QTRY_COMPARE(reader.readRoot(area.x(), area.y(), width, height), expected);
    if (area.y() > 0) {
        QCOMPARE(reader.readRoot(area.x() - 1, area.y() - 1, width + 2, 1),
                 std::vector<std::uint32_t>(width + 2, 0xFFFFFF));
    }

    // When they go, the window below is painted again everywhere.
    XClient hand;
    hand.movePointer(area.x() + 10, area.y() + 10);
    hand.clickButton(1);
    QTRY_VERIFY_WITH_TIMEOUT(!landingWindow()->isVisible(), 2000);
    QTRY_COMPARE(reader.readRoot(area.x(), area.y(), width, height),
                 std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0xFFFFFF));
}

void TestX11Strokes::landingMarksEndOnTimeWhileNoEventsAreHandled() {
    // As in a run that handles events rarely (a long row, a stroke run over a large picture): the marks
    // are shown, then the program handles no event for longer than their 3 seconds. They are off the
    // screen on time all the same (they stayed 8 s and more).
    auto main = makeMain();
    main->off_X->setText(QStringLiteral("321"));
    main->off_Y->setText(QStringLiteral("457"));
    main->setLoadedPicture(bitmapOf({"RRR"}));
    XClient reader;
    main->ShowLanding();
    QTRY_COMPARE(reader.readRoot(321, 457, 3, 1), std::vector<std::uint32_t>(3, 0xFF0000));
    const auto shownAt = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> seen = reader.readRoot(321, 457, 3, 1);
    while (std::chrono::steady_clock::now() - shownAt < std::chrono::milliseconds(3700) &&
           seen != std::vector<std::uint32_t>(3, 0xFFFFFF)) {
        QTest::qSleep(20); // no event handled here
        seen = reader.readRoot(321, 457, 3, 1);
    }
    const auto shownFor =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shownAt);
    QVERIFY2(seen == std::vector<std::uint32_t>(3, 0xFFFFFF),
             qPrintable(QStringLiteral("still on the screen after %1 ms").arg(shownFor.count())));
    QVERIFY2(shownFor >= std::chrono::milliseconds(2900), qPrintable(QString::number(shownFor.count())));
    QTRY_VERIFY_WITH_TIMEOUT(!landingWindow()->isVisible(), 2000); // and gone for the program too
}

void TestX11Strokes::landingWithoutPictureOrWithABadFieldIsTheRunsError() {
    auto main = makeMain();
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    m_keyboard->tapKeyWithControl(XK_F7);
    // The key is only tapped here, without a balloon to wait for, so the test waits for the error
    // itself.
    QTRY_COMPARE(m_errors.size(), 1);
    tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
    QCOMPARE(m_errors.size(), 2);
    // Both keys need a picture and must tell the user so in one voice; the first message is from
    // Ctrl+F7, the second from F10.
    QCOMPARE(m_errors[0], m_errors[1]); // the same words as F10's

    main->setLoadedPicture(bitmapOf({"R"}));
    main->off_Y->setText(QStringLiteral("four hundred"));
    m_keyboard->tapKeyWithControl(XK_F7);
    QTRY_COMPARE(m_errors.size(), 3);
    QCOMPARE(m_errors[2], QStringLiteral("'four hundred' is not a valid integer value"));
    // Either state is right: a window never made, or one made and not showing.
    QVERIFY(landingWindow() == nullptr || !landingWindow()->isVisible());
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->log(), QStringList());
}

MURIVO_X11_TEST_MAIN(TestX11Strokes)
#include "test_x11_strokes.moc"
