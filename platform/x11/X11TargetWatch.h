#pragma once

#include "platform/TargetWatch.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace murivo::platform::x11 {

// The program under the pointer as another X client sees it handle a click: it draws at the clicked
// place (the DAMAGE extension reports drawing on the screen to every client that asks), and it answers a
// _NET_WM_PING sent to its top-level window from its event loop, after the input queued before it.
// Neither alone shows that a click was handled: GTK 2 programs (mtpaint) answer the ping as they read
// their queue and paint a press later, at the place where the pointer is then; Qt programs answer it as
// they read their queue and hand the input to their windows afterwards, in the same or the next turn of
// their event loop, so only the third of pings sent one after the other's answer comes back after that.
// The watch therefore waits for both where it can:
// - a click until the program has drawn at its point (its pixel changed: drawing elsewhere, or over the
//   whole window, may come first) and answered a ping, or, where it shows nothing there, three;
// - the press of a stroke until it has drawn and answered one ping;
// - a move of a stroke until it has answered one;
// - the release of a stroke until it has answered three.
// A program that shows nothing at the point (the pixel already had the pen's colour, a program that
// draws elsewhere) is given a few times what clicks lately took to show, learned from what it did; one
// that does not answer pings (it does not say it takes them, or left the first two unanswered for a
// second each) only that. Murivo's own windows, and the desktop with no window under the point, are not
// waited for.
//
// The watch works on the connection the clicks go out on, so that its requests follow the clicks there:
// drawing reported with a sequence number at or past a click's was done after the server took the click.
class X11TargetWatch final : public TargetWatch {
public:
    using Clock = std::chrono::steady_clock;

    // The windows of a connection: ids within its resource range.
    struct IdRange {
        std::uint32_t base = 0;
        std::uint32_t mask = 0;
        bool contains(std::uint32_t id) const { return mask != 0 && (id & ~mask) == base; }
    };

    // Watches on the connection the clicks go out on (not owned). Windows in own are Murivo's. No input
    // is taken as handled less than leastDwell after it went out.
    X11TargetWatch(xcb_connection_t* clicks, xcb_window_t root, IdRange own,
                   std::chrono::microseconds leastDwell = {});
    ~X11TargetWatch() override;
    X11TargetWatch(const X11TargetWatch&) = delete;
    X11TargetWatch& operator=(const X11TargetWatch&) = delete;

    void begin() override;
    void end() override;
    void sent(Input input, Point where) override;
    Answer waitHandled() override;

    // How long clicks lately took to show, as learned.
    std::chrono::microseconds showingTime() const { return m_showing; }
    // The longest a click waits to show before the next goes out anyway.
    std::chrono::microseconds showingBound() const;
    // How long a program that stops answering pings is waited for.
    static constexpr std::chrono::milliseconds pingBound{1000};

private:
    // A top-level window under the pointer: the client's window in it, and whether it answers pings.
    struct Client {
        xcb_window_t window = 0; // 0: none (the root), or Murivo's own
        bool pings = false;
        int unanswered = 0; // pings it left unanswered in a row
        bool answeredOnce = false;
    };
    struct Pending {
        Input input = Input::Click;
        Point where;
        Clock::time_point sentAt;
        std::uint32_t after = 0; // drawing reported from this sequence number on came after the input
        std::optional<xcb_window_t> frame; // its answer
        std::optional<std::uint32_t> ping; // the ping sent, and its serial
        int pingsLeft = 1;                 // pings still to be answered, the one sent among them
        int pongs = 0;                     // pings answered
        // The pixel at the point as it was when the input went out, and the questions what it is.
        std::optional<unsigned int> beforeRead;
        std::optional<std::uint32_t> before;
        std::optional<unsigned int> afterRead;
        bool drawnAgain = false; // drawing at the point came while its pixel was being read
        bool shown = false;
        bool answered = false;
    };

    void select(bool watching);
    void handle(xcb_generic_event_t* event);
    // The client in the top-level window (a window manager's frame, or an unmanaged window itself).
    Client& clientOf(xcb_window_t frame);
    void sendPing(Client& client);
    // The top-level window under the point, as the X server stacks them (Murivo's own, which let clicks
    // through to the window below or take none of a run's, are passed over), from what it said since the
    // stacking last changed; 0 for the bare desktop.
    xcb_window_t topLevelAt(Point point);
    void readStacking();
    // Drops the pending input, and the answers to its questions still to come.
    void forgetPending();
    // Asks what the pixel at the pending input's point is now.
    unsigned int readPoint();
    // Takes the replies that have come: the pixel before and after.
    void takeReplies();
    // True once the pending input is handled as far as can be seen; sets how it ended.
    bool settled(Clock::time_point now, Answer& answer);
    void learn(Clock::duration took);
    void learnShown(bool shown);
    xcb_atom_t atom(const char* name) const;

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    IdRange m_own;
    std::chrono::microseconds m_leastDwell;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    xcb_atom_t m_wmState = 0;
    std::uint8_t m_damageEvent = 0; // the DAMAGE extension's first event, 0 when it is missing
    std::uint32_t m_damage = 0;
    int m_depth = 0;
    std::uint32_t m_nextPing = 0x4d560000; // apart from a window manager's own ping numbers
    std::optional<Pending> m_pending;
    std::map<xcb_window_t, Client> m_clients;  // by top-level window
    std::optional<xcb_window_t> m_strokeFrame; // the top-level the stroke under way goes into
    // The mapped top-level windows from the bottom up, with their rectangles (borders included), while the
    // root's structure events tell no change; asked anew after one.
    struct TopLevel {
        xcb_window_t window = 0;
        Rect area;
    };
    std::vector<TopLevel> m_stacking;
    bool m_stackingKnown = false;
    // What clicks took to show: first a guess on the safe side (a busy machine), then learned run by run.
    std::chrono::microseconds m_showing{5000};
    double m_showsClicks = 1.0; // how many of the clicks lately showed: first taken as all
};

} // namespace murivo::platform::x11
