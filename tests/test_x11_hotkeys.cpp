// The run and its hotkeys against a real X server: a separate X client's window records the clicks
// it receives, and another client presses the function keys through XTEST while that window has the
// keyboard focus, as a user drawing into another program would.
#include "failure/Failure.h"
#include "frm_Main/ApplicationHotKey.h"
#include "frm_Main/LabeledEdit.h"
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

#include <QProcess>
#include <QPushButton>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <mutex>
#include <thread>

using namespace murivo;
using namespace murivo::test;

namespace {

// X keysyms, which name a key by its meaning; the keycode that carries it depends on the server's
// keymap. The function keys are numbered in sequence, so F4 is 0xffc1 and F10 six further on,
// 0xffc7.
constexpr std::uint32_t XK_F4 = 0xffc1;
constexpr std::uint32_t XK_F6 = 0xffc3;
constexpr std::uint32_t XK_F7 = 0xffc4;
constexpr std::uint32_t XK_F9 = 0xffc6;
constexpr std::uint32_t XK_F10 = 0xffc7;
constexpr std::uint32_t XK_Num_Lock = 0xff7f;
constexpr std::uint32_t XK_Caps_Lock = 0xffe5;

// Expects a press on every column of each row, in drawing order: top to bottom, left to right.
// Both row bounds are inclusive, so rows 2 to 3 with 3 columns at 300,400 give 300,402 to 302,402
// and then 300,403 to 302,403. A last row before the first gives an empty list.
QStringList rowsOfClicks(int firstRow, int lastRow, int columns, int offsetX, int offsetY) {
    QStringList positions;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < columns; ++column) {
            positions << QStringLiteral("%1,%2").arg(offsetX + column).arg(offsetY + row);
        }
    }
    return positions;
}

} // namespace

// Qt Test finds the tests as private slots and runs them in the order declared; a slot ending in
// _data supplies the rows of the slot it is named after. init and cleanup run around each row, so
// rows share only the desktop connection, the error sink and the X server's own state.
class TestX11Hotkeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void runDeliversExactlyTheExpectedClicks();
    void f10StartsARunWhileAnotherProgramHasTheFocus_data();
    void f10StartsARunWhileAnotherProgramHasTheFocus();
    void pauseStopsAtARowAndResumeContinuesThere();
    void cancelStopsAtARow();
    void errorInAHotkeyHandlerReachesTheErrorBox();
    void restoreRowDialogFromF4_data();
    void restoreRowDialogFromF4();
    void hotkeysAreHandledInsideAModalDialog();
    void failedF6ShowsTheMessageAndTheOthersFailSilently();
    void grabsAreReleasedWithTheWindow();
    void aWaylandSessionIsToldAtStart_data();
    void aWaylandSessionIsToldAtStart();
    void aHeldKeyIsOnePress_data();
    void aHeldKeyIsOnePress();
    void aStormOfPressesNestsNoDeeperThanTheBound_data();
    void aStormOfPressesNestsNoDeeperThanTheBound();

private:
    std::unique_ptr<TMain> makeMain();

    // One connection serves all the tests, and each TMain is given it by reference. The windows
    // are locals of the tests, so they are gone before cleanupTestCase drops it.
    std::unique_ptr<platform::System> m_system;
    std::unique_ptr<ClickRecorder> m_recorder;
    std::unique_ptr<XClient> m_keyboard;
    QStringList m_errors;
};

void TestX11Hotkeys::initTestCase() {
    m_system = platform::connectToDesktop();
    setErrorSink([this](const QString& message) { m_errors << message; });
}

void TestX11Hotkeys::cleanupTestCase() {
    m_system.reset();
}

// Runs before every test and every data row. The new recorder starts without events and must have
// the keyboard focus before a key is sent, since the point is that another program's window has
// it. If the connection fails, QVERIFY returns here and Qt Test skips the test function.
void TestX11Hotkeys::init() {
    m_recorder = std::make_unique<ClickRecorder>(0, 0, 1600, 1000);
    QVERIFY(m_recorder->connected());
    m_recorder->focus();
    m_keyboard = std::make_unique<XClient>();
    m_errors.clear();
}

void TestX11Hotkeys::cleanup() {
    m_recorder.reset();
    m_keyboard.reset();
}

// Picture pixel (column, row) is to be clicked at 300 + column, 400 + row. The colour 255 is pure
// red, with red in the low byte, so only the R pixels of the test pictures match. The caller owns
// the window, which goes when the test returns, also through a failed check.
std::unique_ptr<TMain> TestX11Hotkeys::makeMain() {
    auto main = std::make_unique<TMain>(*m_system);
    main->off_X->setText(QStringLiteral("300"));
    main->off_Y->setText(QStringLiteral("400"));
    main->Edit1->setText(QStringLiteral("255"));
    return main;
}

void TestX11Hotkeys::runDeliversExactlyTheExpectedClicks() {
    auto main = makeMain();
    // Row 0 has red in columns 0 and 2, row 1 in columns 1 and 2, row 2 in column 3. That makes
    // five clicks, from 300,400 to 303,402, and the list below also fixes their order.
    main->setLoadedPicture(bitmapOf({"R.R.", ".RR.", "...R"}));
    FixedDelay noWait(0);
    main->setDelay(&noWait);
    main->StartDrawing();
    // The run and the recorder use separate connections. The server must have taken in everything
    // the run sent before the recorder collects, or the last clicks could be missing from the
    // list.
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->pressPositions(),
             QStringList({"300,400", "302,400", "301,401", "302,401", "303,402"}));
    QVERIFY(m_recorder->pairedPressRelease()); // each press followed by its release, nothing else
}

// A key grab in X matches one exact set of modifiers, and a lock that is on counts as a modifier.
// A hotkey taken only for the bare key would therefore go dead under NumLock or CapsLock, which
// the last two rows would show. Zero means that no lock is tapped.
void TestX11Hotkeys::f10StartsARunWhileAnotherProgramHasTheFocus_data() {
    QTest::addColumn<std::uint32_t>("lock");
    QTest::newRow("no lock") << std::uint32_t(0);
    QTest::newRow("NumLock on") << XK_Num_Lock;
    QTest::newRow("CapsLock on") << XK_Caps_Lock;
}

void TestX11Hotkeys::f10StartsARunWhileAnotherProgramHasTheFocus() {
    QFETCH(std::uint32_t, lock);
    auto main = makeMain();
    QVERIFY(main->JvApplicationHotKey1->isActive());
    main->setLoadedPicture(bitmapOf({".R", "R."}));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    if (lock != 0) {
        m_keyboard->tapKey(lock);
        // Shows that the tap really switched a lock on; without it the row would quietly repeat
        // the first one. CapsLock sets the Lock bit and NumLock commonly Mod2, so either bit will
        // do.
        QVERIFY(m_keyboard->modifierState() & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
    }
    // The false asks for the bare key, without Control. The run is carried out while the hotkey is
    // being handled, so it is over when this returns, and the checks below can compare the full
    // list of balloons at once.
    tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
    if (lock != 0) {
        // A second tap switches the lock off again. The lock belongs to the server and would
        // outlast this test, so it is put back before the comparisons, any of which may return
        // early.
        m_keyboard->tapKey(lock);
    }
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->pressPositions(), QStringList({"301,400", "300,401"}));
    QCOMPARE(titles(notes), QStringList({"Started", "Progress", "Progress"}));
    QCOMPARE(notes.at(0).at(1).toString(), QStringLiteral("Drawing started"));
    QCOMPARE(notes.at(0).at(2).toInt(), 5000);
    // The third balloon belongs to the second and last row. It reads 1/1 for a picture of two
    // rows, so both the row and the end are counted from 0.
    QCOMPARE(notes.at(2).at(1).toString(), QStringLiteral("1/1"));
}

void TestX11Hotkeys::pauseStopsAtARowAndResumeContinuesThere() {
    auto main = makeMain();
    constexpr int rows = 12;
    main->setLoadedPicture(bitmapOf(QStringList(rows, QStringLiteral("RRR"))));
    FixedDelay wait(3);
    main->setDelay(&wait);
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    {
        // Three presses make row 0, so the fourth is the first of row 1. The user works on the
        // same recorder as the test; the block ends the user before the test collects from it.
        WatchingUser user(*m_recorder, 4, XK_F7); // F7 while row 1 is drawn
        tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
        syncWithServer(*m_system);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_recorder->collect();
    QVERIFY(main->PauseFlag);
    QVERIFY(titles(notes).contains(QStringLiteral("Paused")));
    // RestoreY is the first row not drawn. If it is 3, the first part must be rows 0 to 2, nine
    // clicks, and the resumed part rows 3 to 11. The two comparisons together show that no row is
    // drawn twice or left out.
    const int restore = main->RestoreY;
    // The key waits for the next row start; the run stops at the start of the row after it.
    QVERIFY2(restore >= 2 && restore < rows, qPrintable(QString::number(restore)));
    QCOMPARE(m_recorder->pressPositions(), rowsOfClicks(0, restore - 1, 3, 300, 400));

    // Drops the clicks of the first part, so that the next list holds only what the resumed run
    // sends.
    m_recorder->clear();
    tapAndWaitFor(*m_keyboard, XK_F6, false, notes, QStringLiteral("Resumed"));
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->pressPositions(), rowsOfClicks(restore, rows - 1, 3, 300, 400));
    QVERIFY(m_recorder->pairedPressRelease());
    QVERIFY(!main->PauseFlag);
}

void TestX11Hotkeys::cancelStopsAtARow() {
    auto main = makeMain();
    // A value no row of this 12-row picture can have. A cancelled run must leave the restore row
    // as it was, and any row number written over it would show.
    main->RestoreY = 42;
    constexpr int rows = 12;
    main->setLoadedPicture(bitmapOf(QStringList(rows, QStringLiteral("RR"))));
    FixedDelay wait(3);
    main->setDelay(&wait);
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    {
        // With two clicks a row, the fifth press is the first of row 2.
        WatchingUser user(*m_recorder, 5, XK_F9);
        tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
        syncWithServer(*m_system);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_recorder->collect();
    QVERIFY(main->CancelFlag);
    QCOMPARE(main->RestoreY, 42);
    const QStringList presses = m_recorder->pressPositions();
    // An even count means that the run stopped between rows. Row 2 was under way when the key went
    // down and must be finished, hence at least 6 presses; fewer than 24 shows that the run did
    // stop early. Eight presses, for example, are compared with rows 0 to 3.
    QVERIFY(presses.size() % 2 == 0 && presses.size() >= 6 && presses.size() < 2 * qsizetype(rows));
    QCOMPARE(presses, rowsOfClicks(0, int(presses.size()) / 2 - 1, 2, 300, 400));
    const qsizetype cancelled = titles(notes).indexOf(QStringLiteral("Cancelled"));
    // Fails both when the balloon is missing, where indexOf gives -1, and when it comes first,
    // before the run's own Started.
    QVERIFY(cancelled > 0);
    QCOMPARE(notes.at(cancelled).at(1).toString(), QStringLiteral("Operation cancelled"));
    // After the cancel, exactly one more row started (the one whose pump handled the key).
    QCOMPARE(titles(notes).mid(cancelled + 1), QStringList());
}

void TestX11Hotkeys::errorInAHotkeyHandlerReachesTheErrorBox() {
    auto main = makeMain();
    main->setLoadedPicture(bitmapOf({"R"}));
    // The Started balloon comes even though the colour cannot be read, so it can still be waited
    // for; the error then arrives through the sink in m_errors.
    main->Edit1->setText(QStringLiteral("red"));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
    QCOMPARE(m_errors, QStringList({"'red' is not a valid integer value"}));
    // The program goes on: mend the field, and the next F10 draws.
    main->Edit1->setText(QStringLiteral("255"));
    tapAndWaitFor(*m_keyboard, XK_F10, false, notes, QStringLiteral("Started"));
    syncWithServer(*m_system);
    m_recorder->collect();
    QCOMPARE(m_recorder->pressPositions(), QStringList({"300,400"}));

    // With no picture loaded, the user is told and nothing is clicked.
    main->setLoadedPicture(Picture());
    m_recorder->clear();
    tapAndWaitFor(*m_keyboard, XK_F6, false, notes, QStringLiteral("Resumed"));
    // The list grows through the whole test, so this is the message about the red field plus one
    // new one. F6 checks the picture as part of its own run, after its Resumed balloon.
    QCOMPARE(m_errors.size(), 2);
    QVERIFY(m_errors.last().contains(QStringLiteral("load a picture")));
    syncWithServer(*m_system);
    m_recorder->collect();
    QVERIFY(m_recorder->events().empty());
}

void TestX11Hotkeys::restoreRowDialogFromF4_data() {
    // An empty answer stands for rejecting the dialog, so a row cannot test accepting an empty
    // text. Each row starts from a restore row of 5: the dollar sign marks hex, which makes $10
    // the row 16, and a negative number is taken as it is.
    QTest::addColumn<QString>("answer"); // empty: the user cancels
    QTest::addColumn<int>("restoreAfter");
    QTest::addColumn<QString>("error");
    QTest::newRow("a number") << "7" << 7 << "";
    QTest::newRow("hex") << "$10" << 16 << "";
    QTest::newRow("negative") << "-3" << -3 << "";
    QTest::newRow("cancelled keeps it") << "" << 5 << "";
    QTest::newRow("bad text keeps it") << "seven" << 5 << "'seven' is not a valid integer value";
}

void TestX11Hotkeys::restoreRowDialogFromF4() {
    QFETCH(QString, answer);
    QFETCH(int, restoreAfter);
    QFETCH(QString, error);
    auto main = makeMain();
    main->RestoreY = 5;
    QString caption;
    QString prompt;
    QString preset;
    bool seen = false;
    QTimer poll;
    // The dialog runs an event loop of its own while the key is being handled, so the answer has
    // to come from a timer inside that loop. The timer is declared after the variables it captures
    // by reference and is destroyed before them.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || seen) {
            return;
        }
        // Later ticks may still find the dialog while it closes, and must not answer twice. The
        // texts are read before the answer is set, because setTextValue replaces the preset that
        // is checked below.
        seen = true;
        caption = dialog->windowTitle();
        prompt = dialog->labelText();
        preset = dialog->textValue();
        if (answer.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setTextValue(answer);
            dialog->accept();
        }
    });
    poll.start(10);
    m_keyboard->tapKey(XK_F4);
    QTRY_VERIFY_WITH_TIMEOUT(seen, 10000);
    // The restore row is set once the dialog has returned, so the test waits for the dialog to be
    // gone as well as answered before it looks at RestoreY.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(caption, QStringLiteral("Restore"));
    QCOMPARE(prompt, QStringLiteral("Enter restore Y possiotion:"));
    QCOMPARE(preset, QStringLiteral("5"));
    QCOMPARE(main->RestoreY, restoreAfter);
    QCOMPARE(m_errors, error.isEmpty() ? QStringList() : QStringList{error});
}

void TestX11Hotkeys::hotkeysAreHandledInsideAModalDialog() {
    auto main = makeMain();
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    bool cancelledInside = false;
    // The click on the button below does not return while the dialog is open, so this has to be
    // queued first; it then runs in the dialog's loop. A failed check in here leaves only the
    // lambda, which is why the outcome is carried out in cancelledInside.
    QTimer::singleShot(0, this, [&] {
        // The restore dialog is open: F9 and F7 are handled by its message loop.
        QTRY_VERIFY(qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr);
        m_keyboard->tapKey(XK_F9);
        m_keyboard->tapKey(XK_F7);
        // F9 was sent before F7, so once Paused has appeared, Cancelled has been handled too. No
        // run is under way: the keys set their flags all the same, and F7 leaves the flag of F9
        // standing.
        QTRY_VERIFY(titles(notes).contains(QStringLiteral("Paused")));
        cancelledInside = main->CancelFlag && main->PauseFlag;
        QApplication::activeModalWidget()->close();
    });
    main->btn_RestoreYpos->click();
    QVERIFY(cancelledInside);
    QCOMPARE(titles(notes), QStringList({"Cancelled", "Paused"}));
    QCOMPARE(notes.at(1).at(1).toString(), QStringLiteral("Operation Pause Press F6 to resume"));
}

void TestX11Hotkeys::failedF6ShowsTheMessageAndTheOthersFailSilently() {
    XClient otherProgram;
    // The X server refuses a key that another client has grabbed with the same modifiers. Both
    // keys are taken before the window exists, so two of its registrations fail, yet only one box
    // may appear. The list below would hold a second one.
    QVERIFY(otherProgram.grabKey(XK_F6));
    QVERIFY(otherProgram.grabKey(XK_F9));
    QStringList boxes;
    QPoint offCentre;
    std::uint32_t icon = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box opens inside the constructor of TMain, which waits for it, so the timer runs
        // before makeMain. The frame's place and the window's properties mean something only once
        // the window is on the screen; until then the next tick tries again.
        if (box == nullptr || box->windowHandle() == nullptr || !box->windowHandle()->isExposed()) {
            return;
        }
        boxes << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') +
                     QString::number(int(box->icon()));
        // Centred on the screen like every other box, with the application icon in its title bar.
        offCentre = box->frameGeometry().center() - QGuiApplication::primaryScreen()->geometry().center();
        // The icon is set through Qt's connection and read through another one. Qt's requests must
        // have been carried out first, or the property could still be absent.
        syncQtConnection();
        icon = XClient().propertyLength(xcb_window_t(box->winId()), "_NET_WM_ICON");
        box->accept();
    });
    poll.start(10);
    auto main = makeMain();
    poll.stop();
    QCOMPARE(boxes, QStringList({"Murivo|Unable to register hotkeys|0"}));
    // As Qt centres its boxes: by the size it expects before the box has laid itself out.
    QVERIFY2(qAbs(offCentre.x()) <= 50 && qAbs(offCentre.y()) <= 50,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
    // The property begins with a width and a height, so a length above two means that pixels
    // follow them.
    QVERIFY(icon > 2);
    QVERIFY(main->JvApplicationHotKey1->isActive());
    QVERIFY(!main->JvApplicationHotKey2->isActive());
    QVERIFY(main->JvApplicationHotKey3->isActive());
    QVERIFY(!main->JvApplicationHotKey4->isActive());
    QVERIFY(main->JvApplicationHotKey5->isActive());
    QCOMPARE(main->RestoreY, 0); // start-up went on
}

void TestX11Hotkeys::grabsAreReleasedWithTheWindow() {
    {
        auto main = makeMain();
        XClient otherProgram;
        // While the window lives, another client cannot take F10. This shows that the refusal can
        // be seen at all; otherwise the grabs after the block would prove nothing about the keys
        // being released.
        QVERIFY(!otherProgram.grabKey(XK_F10));
    }
    XClient otherProgram;
    for (const std::uint32_t key : {XK_F10, XK_F9, XK_F7, XK_F6, XK_F4}) {
        QVERIFY(otherProgram.grabKey(key));
    }
}

void TestX11Hotkeys::aWaylandSessionIsToldAtStart_data() {
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<bool>("told");
    QTest::newRow("X11 session") << QByteArray() << QByteArray("x11") << false;
    QTest::newRow("no session type") << QByteArray() << QByteArray() << false;
    QTest::newRow("WAYLAND_DISPLAY") << QByteArray("wayland-0") << QByteArray() << true;
    QTest::newRow("XDG_SESSION_TYPE") << QByteArray() << QByteArray("wayland") << true;
}

void TestX11Hotkeys::aWaylandSessionIsToldAtStart() {
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(bool, told);
    const auto set = [](const char* name, const QByteArray& value) {
        // An empty value in a row means that the variable is absent, not that it is set to
        // nothing.
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    };
    set("WAYLAND_DISPLAY", waylandDisplay);
    set("XDG_SESSION_TYPE", sessionType);
    const std::unique_ptr<platform::System> system = platform::connectToDesktop();
    // The variables are cleared before the notice is asked for, so the notice rests on what was
    // found when connecting. Clearing them ahead of the checks also keeps a failed row from
    // leaving a Wayland environment to later tests.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    const std::optional<platform::System::Notice> notice = system->startupNotice();
    QCOMPARE(notice.has_value(), told);
    if (told) {
        QCOMPARE(notice->title, std::string("Wayland session"));
        QCOMPARE(notice->text, std::string("Murivo runs through XWayland here: its hotkeys may reach it only "
                                           "while one of its own windows has the focus."));
    }
}

void TestX11Hotkeys::aHeldKeyIsOnePress_data() {
    QTest::addColumn<std::uint32_t>("keysym");
    QTest::addColumn<QString>("title"); // of the key's balloon; none for F4, whose dialogs are counted
    QTest::addColumn<bool>("withControl");
    QTest::newRow("F10") << XK_F10 << "Started" << false;
    QTest::newRow("F9") << XK_F9 << "Cancelled" << false;
    QTest::newRow("F7") << XK_F7 << "Paused" << false;
    QTest::newRow("F6") << XK_F6 << "Resumed" << false;
    QTest::newRow("F4") << XK_F4 << "" << false;
    QTest::newRow("Ctrl+F10") << XK_F10 << "Started" << true;
    QTest::newRow("Ctrl+F6") << XK_F6 << "Resumed" << true;
}

void TestX11Hotkeys::aHeldKeyIsOnePress() {
    // Held down for a second and a half, the key repeats (the server's keyboard repeats after 660 ms, 25
    // times a second), as a user's finger resting on it would make it.
    QFETCH(std::uint32_t, keysym);
    QFETCH(QString, title);
    QFETCH(bool, withControl);
    constexpr std::uint32_t XK_Control_L = 0xffe3;
    auto main = makeMain();
    main->setLoadedPicture(bitmapOf({"R"}));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    int mostDialogs = 0;
    std::atomic<bool> released = false;
    // The user's hand lets go after a second and a half, whatever Murivo does meanwhile (a run started
    // with Ctrl held waits for Ctrl to come up before its first click, handling no events).
    if (withControl) {
        m_keyboard->pressKey(XK_Control_L);
    }
    m_keyboard->pressKey(keysym);
    std::thread hand([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        XClient keyboard;
        keyboard.releaseKey(keysym);
        if (withControl) {
            keyboard.releaseKey(XK_Control_L);
        }
        released = true;
    });
    // F4's dialog holds the event loop of its own until it is closed.
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        const int open = int(visibleTopLevels<QInputDialog>().size());
        mostDialogs = std::max(mostDialogs, open);
        if (released && open > 0) {
            QApplication::activeModalWidget()->close();
        }
    });
    user.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(released && visibleTopLevels<QInputDialog>().isEmpty(), 10000);
    hand.join();
    QTest::qWait(200);
    user.stop();
    if (title.isEmpty()) {
        QCOMPARE(mostDialogs, 1);
    } else {
        QCOMPARE(titles(notes).count(title), 1);
    }
    // The next press, after the key went up, counts again.
    m_keyboard->tapKey(XK_F9);
    QTRY_COMPARE(titles(notes).count(QStringLiteral("Cancelled")), keysym == XK_F9 ? 2 : 1);
}

void TestX11Hotkeys::aStormOfPressesNestsNoDeeperThanTheBound_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("F10: runs inside runs") << "F10";
    QTest::newRow("F6: resumed runs inside runs") << "F6";
    QTest::newRow("F4: Restore dialogs inside dialogs") << "F4";
    QTest::newRow("Ctrl+F10: stroke runs inside runs") << "ctrl+F10";
    QTest::newRow("Ctrl+F6: resumed stroke runs inside runs") << "ctrl+F6";
}

void TestX11Hotkeys::aStormOfPressesNestsNoDeeperThanTheBound() {
    // Eighty presses as fast as xdotool sends them, then F9. Each press handled between two rows of a run
    // (or in a Restore dialog's own event loop) would open one more level inside the one under way.
    QFETCH(QString, key);
    auto main = makeMain();
    // Rows enough that no run ends before the storm does (at 2 ms a click, 0.8 s a run), so that no level
    // is given up and taken again while the presses come.
    main->setLoadedPicture(bitmapOf(QStringList(400, QStringLiteral("R"))));
    FixedDelay wait(2);
    main->setDelay(&wait);
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    int mostDialogs = 0;
    bool stormOver = false;
    QProcess storm;
    // The user, in the event loop (the dialogs hold loops of their own): once the storm is over and every
    // press of it has been handled (no dialog opened for a second, however slow the build), the dialogs
    // are closed, the innermost first.
    QTimer user;
    int lastOpen = 0;
    QElapsedTimer sinceChange;
    sinceChange.start();
    connect(&user, &QTimer::timeout, this, [&] {
        const int open = int(visibleTopLevels<QInputDialog>().size());
        mostDialogs = std::max(mostDialogs, open);
        if (open != lastOpen) {
            lastOpen = open;
            sinceChange.restart();
        }
        // Once true, this stays true. Each dialog that closes changes the count and restarts the
        // clock, so without the latch the next would wait another second, and 32 dialogs would
        // outlast the 30 seconds allowed below.
        stormOver = stormOver || (storm.state() == QProcess::NotRunning && sinceChange.elapsed() > 1000);
        if (stormOver && open > 0) {
            QApplication::activeModalWidget()->close();
        }
    });
    storm.start(
        QStringLiteral("sh"),
        {"-c",
         QStringLiteral("xdotool key --repeat 80 --delay 2 %1 && sleep 0.5 && xdotool key F9").arg(key)});
    // The timer starts only after the process has, since a process not yet started also counts as
    // NotRunning.
    QVERIFY2(storm.waitForStarted(), "xdotool is not installed");
    user.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(storm.state() == QProcess::NotRunning, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(stormOver && visibleTopLevels<QInputDialog>().isEmpty(), 30000);
    QTest::qWait(300);
    user.stop();
    // The shell stops at the first command that fails and returns its code. Zero therefore means
    // that both the storm and the F9 after it were sent.
    QCOMPARE(storm.exitCode(), 0);
    const QStringList seen = titles(notes);
    if (key == QLatin1String("F4")) {
        // Dialogs are counted by how many were open at once, runs by their balloons. A refused
        // press shows Not started in place of Started or Resumed, so of the 80 presses exactly 32
        // may carry the run's own title.
        QCOMPARE(mostDialogs, 32);
    } else {
        QCOMPARE(seen.count(key.endsWith(QLatin1String("F10")) ? QStringLiteral("Started")
                                                               : QStringLiteral("Resumed")),
                 32);
    }
    // The presses beyond the bound each said so in a balloon, never in an error box.
    QVERIFY(seen.count(QStringLiteral("Not started")) >= 1);
    QCOMPARE(m_errors, QStringList());
    const qsizetype notStarted = seen.indexOf(QStringLiteral("Not started"));
    QCOMPARE(notes.at(notStarted).at(1).toString(),
             QStringLiteral(
                 "32 runs and Restore dialogs are already open inside each other. F9 cancels the runs."));
    // F9 ended every level at its next row: after it, no row was started.
    const qsizetype cancelled = seen.lastIndexOf(QStringLiteral("Cancelled"));
    QVERIFY(cancelled > 0);
    QVERIFY2(!seen.mid(cancelled).contains(QStringLiteral("Progress")),
             qPrintable(seen.mid(cancelled).join(',')));
}

// The include below brings in the code moc makes for the class. It is needed because a class with
// Q_OBJECT is declared in a .cpp file, and it must come after the class.
MURIVO_X11_TEST_MAIN(TestX11Hotkeys)
#include "test_x11_hotkeys.moc"
