#pragma once

#include "platform/wayland/ScreenRegions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_virtual_pointer_manager_v1;
class QSocketNotifier;

namespace murivo::platform::wayland {

struct WaylandOutput;

// Murivo's own connection to the Wayland compositor (beside Qt's X11 one through XWayland): the seat,
// the outputs with their places on the desktop, and the virtual-pointer manager when the compositor
// offers one. Events are read whenever the socket has some, on the thread that runs the event loop.
class WaylandConnection {
public:
    // Connects to the compositor named by WAYLAND_DISPLAY and learns what it offers; nothing when
    // there is no compositor to reach. The event loop must run on this thread to keep it read.
    static std::unique_ptr<WaylandConnection> connect();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return m_display; }
    wl_seat* seat() const { return m_seat; }
    zwlr_virtual_pointer_manager_v1* virtualPointerManager() const { return m_virtualPointers; }
    // The outputs' logical rectangles on the desktop, in the order the compositor announced them.
    std::vector<Region> outputs() const;
    // Whether the seat has a pointer now, as the compositor last said (a seat without any mouse has none
    // until a virtual one appears).
    bool seatHasPointer() const { return m_seatPointer; }
    // Waits, at most timeoutMs, until the seat has a pointer; true when it has.
    bool waitForSeatPointer(int timeoutMs);

    // Sends everything queued. When the compositor is slow to read, waits for room on the socket, at
    // most timeoutMs in all; throws when that passes or the connection has broken.
    void flush(int timeoutMs);
    // Sends the queue and waits for the compositor to have handled it (and its answers read).
    void roundtrip();
    // Reads and handles whatever the compositor has sent; throws when the connection has broken.
    void dispatchPending();

private:
    explicit WaylandConnection(wl_display* display);
    void checkAlive() const;
    void watchOutput(WaylandOutput& output);

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void seatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void seatName(void* data, wl_seat* seat, const char* name);

    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    bool m_seatPointer = false;
    zwlr_virtual_pointer_manager_v1* m_virtualPointers = nullptr;
    zxdg_output_manager_v1* m_xdgOutputs = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> m_outputs;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace murivo::platform::wayland
