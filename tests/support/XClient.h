#pragma once

#include <xcb/xcb.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace murivo::test {

// An X client of its own (its own connection), as another program on the desktop would be.
class XClient {
public:
    // On the display named (DISPLAY when null).
    explicit XClient(const char* display = nullptr);
    virtual ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return m_connection != nullptr && xcb_connection_has_error(m_connection) == 0; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_screen->root; }
    const xcb_screen_t* screen() const { return m_screen; }
    // Waits until the server has handled every request sent so far on this connection.
    void sync() const;

    // Presses and releases a key (by keysym) through XTEST, as a user's keyboard would.
    void tapKey(std::uint32_t keysym);
    // Presses a key down, or lets it up, through XTEST: a key held between them repeats as the server's
    // keyboard repeats.
    void pressKey(std::uint32_t keysym);
    void releaseKey(std::uint32_t keysym);
    // The same with the left Ctrl key held around it.
    void tapKeyWithControl(std::uint32_t keysym);
    // The keysyms of a keycode on the server's keyboard, and new ones for it, as a keyboard layout switch
    // sets them (every client is told with a MappingNotify).
    std::vector<std::uint32_t> keysymsOf(std::uint8_t keycode) const;
    void setKeysyms(std::uint8_t keycode, const std::vector<std::uint32_t>& keysyms);
    // Moves the pointer through XTEST.
    void movePointer(int x, int y);
    // Clicks a button through XTEST where the pointer is.
    void clickButton(int button);
    // Presses, or releases, a button through XTEST where the pointer is (for drags).
    void pressButton(int button);
    void releaseButton(int button);
    // Takes a key on the root window the way a program with its own global shortcut does.
    bool grabKey(std::uint32_t keysym, std::uint16_t modifiers = 0);
    // The keycode of a keysym on the server's keyboard.
    std::uint8_t keycodeOf(std::uint32_t keysym) const;
    // Takes ownership of a selection (such as _NET_WM_CM_S0, which a compositing manager holds).
    bool ownSelection(const char* name);
    // The keyboard's modifier and lock state as the server reports it (Shift, Lock, Mod2 = NumLock, ...).
    std::uint16_t modifierState() const;
    // True while the server has the left button down (XQueryPointer).
    bool leftButtonDown() const { return (modifierState() & XCB_BUTTON_MASK_1) != 0; }
    // How many 32-bit values a window's property of that name holds (0 when it has none), such as
    // _NET_WM_ICON, the icon of its title bar.
    std::uint32_t propertyLength(xcb_window_t window, const char* name) const;
    // The root window's pixels of a rectangle as 0xRRGGBB values, row by row.
    std::vector<std::uint32_t> readRoot(int x, int y, int width, int height) const;

protected:
    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
};

// One button event a window received, with root coordinates; a motion is a pointer move with a button
// held (button 0).
struct ButtonEvent {
    bool press = true;
    int button = 1;
    int x = 0;
    int y = 0;
    bool motion = false;
    friend bool operator==(const ButtonEvent&, const ButtonEvent&) = default;
};

// How the program behind a recording window takes its input.
struct Behaviour {
    // It handles each event (its pings among them) this long after it has read it, as a program busy with
    // something else between two events does.
    std::chrono::microseconds lateBy{0};
    // It takes a press where the pointer is when it handles it, not where the event says (as mtpaint does):
    // presses handled after the pointer moved on land in the wrong place.
    bool readsPointerAtPress = false;
    // It says it takes _NET_WM_PING and answers each from its event loop, after the events before it.
    bool answersPings = true;
    // It draws a point where it takes a press, and along a drag, as a paint program's pencil does.
    bool draws = true;
    // It loses every n-th press it takes (0: none), as a paint program that misses clicks does, among the
    // first dropsWithin presses.
    int dropsOneIn = 0;
    int dropsWithin = 0;
};

// A plain window of another program that records every button press and release it receives, as the
// drawing program would, and when asked every motion of the pointer with a button held over it, as a
// paint program drawing a line would. It covers the given rectangle of the screen. A thread of its own
// reads and handles its events as they come, as the program's event loop does.
class ClickRecorder : public XClient {
public:
    enum class Motions { Ignored, WhileButtonHeld };
    ClickRecorder(int x, int y, int width, int height, Motions motions = Motions::Ignored,
                  Behaviour behaviour = {}, const char* display = nullptr);
    ~ClickRecorder() override;

    xcb_window_t window() const { return m_window; }
    // Gives the recorder window the keyboard focus.
    void focus();
    // Returns once the program has handled every event the server had sent it by now.
    void collect();
    // What it received (a press where it took it), in order.
    std::vector<ButtonEvent> events() const;
    void clear();
    // What it received since the last take or clear, forgotten at once: nothing that comes meanwhile is lost.
    std::vector<ButtonEvent> take();
    // Presses (not releases) as "x,y" texts, in order.
    QStringList pressPositions() const;
    // True when every press is followed by its release and nothing else.
    bool pairedPressRelease() const;
    // Every event as text, in order: "press 1 x,y", "motion x,y", "release 1 x,y".
    QStringList log() const;
    // Pings the program answered.
    int pingsAnswered() const;
    // The modifier state of each press, as its event had it (Shift, Lock, Control, Mod1 ...).
    std::vector<std::uint16_t> pressStates() const;
    // The moment the program handled each event, in the order of events().
    std::vector<std::chrono::steady_clock::time_point> handledAt() const;
    // True once at least count events have been handled; false when the timeout passes first.
    bool waitForEvents(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void read();
    void draw(int rootX, int rootY);

    xcb_window_t m_window = 0;
    int m_x = 0;
    int m_y = 0;
    Behaviour m_behaviour;
    std::uint32_t m_gc = 0;
    std::uint32_t m_protocols = 0;
    std::uint32_t m_ping = 0;
    std::uint32_t m_marker = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_handled;
    std::vector<ButtonEvent> m_events;
    std::vector<std::chrono::steady_clock::time_point> m_handledAt;
    std::vector<std::uint16_t> m_pressStates;
    std::uint32_t m_markersSent = 0;
    std::uint32_t m_markersHandled = 0;
    int m_presses = 0;
    int m_pings = 0;
    std::thread m_reader;
};

} // namespace murivo::test
