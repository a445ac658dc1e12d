// The keyboard as the main window hears it, against a real X server, with Qt's keyboard notifications
// narrowed to the modifiers and the layout group: text typed into a field through XTEST with Shift, Caps
// Lock, Num Lock and another keyboard layout (setxkbmap, and a second layout switched to while the
// program runs), the hotkeys in every such state, and shortcuts, which Qt matches against the keyboard
// state those notifications keep. Clicks of another program send Qt's connection nothing.
#include "frm_Main/ApplicationHotKey.h"
#include "frm_Main/frm_Main.h"
#include "platform/System.h"
#include "platform/x11/X11Keyboard.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xtest.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <vector>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_1 = 0x31;
constexpr std::uint32_t XK_2 = 0x32;
constexpr std::uint32_t XK_a = 0x61;
constexpr std::uint32_t XK_b = 0x62;
constexpr std::uint32_t XK_y = 0x79;
constexpr std::uint32_t XK_z = 0x7a;
constexpr std::uint32_t XK_KP_1 = 0xffb1;
constexpr std::uint32_t XK_Shift_L = 0xffe1;
constexpr std::uint32_t XK_Control_L = 0xffe3;
constexpr std::uint32_t XK_Alt_L = 0xffe9;
constexpr std::uint32_t XK_Alt_R = 0xffea;
constexpr std::uint32_t XK_Caps_Lock = 0xffe5;
constexpr std::uint32_t XK_Num_Lock = 0xff7f;
constexpr std::uint32_t XK_F9 = 0xffc6;

// One step of a user's typing, by the key's place on a US keyboard (its keycode there), whatever the
// layout makes of it.
struct Stroke {
    enum Kind { Tap, Press, Release } kind;
    std::uint32_t usKey; // the key's keysym on the US layout
};
using Strokes = std::vector<Stroke>;

Stroke tap(std::uint32_t key) {
    return {Stroke::Tap, key};
}
Stroke press(std::uint32_t key) {
    return {Stroke::Press, key};
}
Stroke release(std::uint32_t key) {
    return {Stroke::Release, key};
}

// The layout the user has: setxkbmap's arguments, and the group locked once it is set (0: the first).
struct Layout {
    QStringList setxkbmap;
    int group = 0;
};

} // namespace

Q_DECLARE_METATYPE(Strokes)
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(std::uint32_t)

class TestX11Keyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void typingIntoAFieldAndTheHotkeys_data();
    void typingIntoAFieldAndTheHotkeys();
    void shortcutsFollowTheKeyboardsState_data();
    void shortcutsFollowTheKeyboardsState();
    void anotherProgramsClicksSendQtNothing();
    void heldKeysAsTheServerTellsThem_data();
    void heldKeysAsTheServerTellsThem();

private:
    // The US keycodes, read before any layout changes them.
    std::uint8_t usKeycode(std::uint32_t keysym) const { return m_usKeycodes.value(keysym); }
    void setLayout(const Layout& layout);
    void strike(const Stroke& stroke);

    std::unique_ptr<platform::System> m_system;
    std::unique_ptr<XClient> m_hand;
    QHash<std::uint32_t, std::uint8_t> m_usKeycodes;
};

void TestX11Keyboard::initTestCase() {
    QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {"-layout", "us"}), 0);
    m_hand = std::make_unique<XClient>();
    for (const std::uint32_t key : {XK_1, XK_2, XK_a, XK_b, XK_y, XK_z, XK_KP_1, XK_Shift_L, XK_Control_L,
                                    XK_Alt_L, XK_Alt_R, XK_Caps_Lock, XK_Num_Lock, XK_F9}) {
        m_usKeycodes[key] = m_hand->keycodeOf(key);
        QVERIFY(m_usKeycodes[key] != 0);
    }
    free(xcb_xkb_use_extension_reply(m_hand->connection(), xcb_xkb_use_extension(m_hand->connection(), 1, 0),
                                     nullptr));
    m_system = platform::connectToDesktop();
}

void TestX11Keyboard::cleanup() {
    // Back to the US layout, every lock off, for the next case.
    QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {"-layout", "us"}), 0);
    xcb_xkb_latch_lock_state(m_hand->connection(), XCB_XKB_ID_USE_CORE_KBD, 0xff, 0, 1, 0, 0, 0, 0);
    m_hand->sync();
}

void TestX11Keyboard::cleanupTestCase() {
    m_system.reset();
    m_hand.reset();
}

void TestX11Keyboard::setLayout(const Layout& layout) {
    QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), layout.setxkbmap), 0);
    if (layout.group != 0) {
        // As a layout switch key does it, while the program runs: the group locked.
        xcb_xkb_latch_lock_state(m_hand->connection(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                 std::uint8_t(layout.group), 0, 0, 0);
        m_hand->sync();
    }
}

void TestX11Keyboard::strike(const Stroke& stroke) {
    const std::uint8_t code = usKeycode(stroke.usKey);
    xcb_connection_t* c = m_hand->connection();
    if (stroke.kind != Stroke::Release) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    if (stroke.kind != Stroke::Press) {
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    m_hand->sync();
}

void TestX11Keyboard::typingIntoAFieldAndTheHotkeys_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<Strokes>("strokes");
    QTest::addColumn<QString>("typed");
    const Layout us{{"-layout", "us"}};
    QTest::newRow("digits and letters") << us << Strokes{tap(XK_1), tap(XK_2), tap(XK_a)} << "12a";
    QTest::newRow("Shift held") << us
                                << Strokes{press(XK_Shift_L), tap(XK_a), tap(XK_1), release(XK_Shift_L),
                                           tap(XK_b)}
                                << "A!b";
    QTest::newRow("Caps Lock on, then off")
        << us << Strokes{tap(XK_Caps_Lock), tap(XK_a), tap(XK_1), tap(XK_Caps_Lock), tap(XK_b)} << "A1b";
    // The keypad's 1 is an arrow key (End) unless Num Lock is on.
    QTest::newRow("Num Lock on the keypad")
        << us << Strokes{tap(XK_KP_1), tap(XK_Num_Lock), tap(XK_KP_1), tap(XK_Num_Lock), tap(XK_KP_1)} << "1";
    // The German layout swaps Y and Z.
    QTest::newRow("German layout") << Layout{{"-layout", "de"}} << Strokes{tap(XK_y), tap(XK_z), tap(XK_a)}
                                   << "zya";
    QTest::newRow("second layout switched to while running")
        << Layout{{"-layout", "us,de"}, 1}
        << Strokes{tap(XK_y), press(XK_Shift_L), tap(XK_z), release(XK_Shift_L), tap(XK_Caps_Lock), tap(XK_y)}
        << "zYZ";
}

void TestX11Keyboard::typingIntoAFieldAndTheHotkeys() {
    QFETCH(Layout, layout);
    QFETCH(Strokes, strokes);
    QFETCH(QString, typed);
    TMain main(*m_system);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    main.Edit1->clear();
    main.Edit1->setFocus();
    QTRY_VERIFY(main.isActiveWindow() && main.Edit1->hasFocus());
    setLayout(layout);
    syncQtConnection();
    QTest::qWait(50); // the keyboard's new map reaches Qt
    for (const Stroke& stroke : strokes) {
        strike(stroke);
    }
    QTRY_COMPARE(main.Edit1->text(), typed);

    // The hotkeys in the same state: locks and group as the typing left them.
    QSignalSpy cancel(main.JvApplicationHotKey2, &ApplicationHotKey::HotKey);
    strike(tap(XK_F9));
    QTRY_COMPARE(cancel.size(), 1);
    QCOMPARE(main.Edit1->text(), typed); // taken by the grab: no text
}

void TestX11Keyboard::shortcutsFollowTheKeyboardsState_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<Strokes>("strokes");
    QTest::addColumn<QString>("shortcut");
    const Layout us{{"-layout", "us"}};
    const Layout german{{"-layout", "us,de"}, 1};
    QTest::newRow("Ctrl+Z, US") << us << Strokes{press(XK_Control_L), tap(XK_z), release(XK_Control_L)}
                                << "Ctrl+Z";
    QTest::newRow("Ctrl+Z, second layout")
        << german << Strokes{press(XK_Control_L), tap(XK_y), release(XK_Control_L)} << "Ctrl+Z";
    // No modifier changes after the switch: only the group's own notification tells Qt of it.
    QTest::newRow("Z, second layout") << german << Strokes{tap(XK_y)} << "Z";
    QTest::newRow("Ctrl+!, Shift held") << us
                                        << Strokes{press(XK_Shift_L), press(XK_Control_L), tap(XK_1),
                                                   release(XK_Control_L), release(XK_Shift_L)}
                                        << "Ctrl+!";
    QTest::newRow("Ctrl+1, Num Lock on the keypad")
        << us << Strokes{tap(XK_Num_Lock), press(XK_Control_L), tap(XK_KP_1), release(XK_Control_L)}
        << "Ctrl+1";
    QTest::newRow("Ctrl+1, Caps Lock on")
        << us << Strokes{tap(XK_Caps_Lock), press(XK_Control_L), tap(XK_1), release(XK_Control_L)}
        << "Ctrl+1";
}

void TestX11Keyboard::shortcutsFollowTheKeyboardsState() {
    QFETCH(Layout, layout);
    QFETCH(Strokes, strokes);
    QFETCH(QString, shortcut);
    TMain main(*m_system);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    main.btn_About->setFocus(); // a button: it leaves letters to the shortcuts
    QTRY_VERIFY(main.isActiveWindow() && main.btn_About->hasFocus());
    QShortcut expected(QKeySequence(shortcut), &main);
    QSignalSpy activated(&expected, &QShortcut::activated);
    setLayout(layout);
    syncQtConnection();
    QTest::qWait(50);
    for (const Stroke& stroke : strokes) {
        strike(stroke);
    }
    QTRY_COMPARE(activated.size(), 1);
}

void TestX11Keyboard::anotherProgramsClicksSendQtNothing() {
    TMain main(*m_system);
    main.move(0, 0);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    syncQtConnection();
    QCoreApplication::processEvents();
    XClient otherProgram;
    otherProgram.movePointer(1000, 800); // away from the window: no crossing, no motion of Qt's
    syncQtConnection();
    QCoreApplication::processEvents();
    const QtEventCounter events;
    for (int i = 0; i < 200; ++i) {
        otherProgram.movePointer(1000 + i, 800);
        otherProgram.clickButton(1);
    }
    otherProgram.sync();
    syncQtConnection();
    QCoreApplication::processEvents();
    // Before the narrowing the server sent four keyboard state notifications for each of these clicks.
    QCOMPARE(events.count(), 0L);
}

void TestX11Keyboard::heldKeysAsTheServerTellsThem_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<std::uint32_t>("key");
    QTest::addColumn<int>("held");
    const Layout us{{"-layout", "us"}};
    QTest::newRow("Ctrl") << us << XK_Control_L << int(platform::HeldKey::Control);
    QTest::newRow("Shift") << us << XK_Shift_L << int(platform::HeldKey::Shift);
    QTest::newRow("Alt") << us << XK_Alt_L << int(platform::HeldKey::Alt);
    // The German layout's AltGr (ISO_Level3_Shift) on the key right of the space bar.
    QTest::newRow("AltGr, German layout")
        << Layout{{"-layout", "de"}} << XK_Alt_R << int(platform::HeldKey::AltGr);
    QTest::newRow("Caps Lock is a state") << us << XK_Caps_Lock << 0;
    QTest::newRow("Num Lock is a state") << us << XK_Num_Lock << 0;
}

void TestX11Keyboard::heldKeysAsTheServerTellsThem() {
    // The keyboard reads what the server told it, asking nothing before a click: held from the press to the
    // release, whatever the lock keys do.
    QFETCH(Layout, layout);
    QFETCH(std::uint32_t, key);
    QFETCH(int, held);
    setLayout(layout);
    platform::x11::X11Keyboard keyboard;
    QVERIFY(keyboard.heldKeys().empty());
    strike(press(key));
    QTRY_COMPARE(int(keyboard.heldKeys().bits), held);
    strike(release(key));
    QTRY_VERIFY(keyboard.heldKeys().empty());
    // Held again after many of another program's clicks, which the keyboard is not told of.
    strike(press(key));
    XClient otherProgram;
    for (int i = 0; i < 100; ++i) {
        otherProgram.clickButton(1);
    }
    QTRY_COMPARE(int(keyboard.heldKeys().bits), held);
    strike(release(key));
}

MURIVO_X11_TEST_MAIN(TestX11Keyboard)
#include "test_x11_keyboard.moc"
