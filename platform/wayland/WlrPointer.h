#pragma once

#include "platform/Pointer.h"

#include <memory>

struct zwlr_virtual_pointer_v1;

namespace murivo::platform::wayland {

class WaylandConnection;

// Moves and clicks through a virtual pointer of the wlroots compositors (sway and others), which asks
// for no consent. One virtual pointer lives as long as this: the seat has a pointer only while one
// exists, and a new one may lose the first press that follows its appearance.
class WlrPointer final : public Pointer {
public:
    // How long leftUp waits for a compositor that does not read Murivo's input before giving up.
    static constexpr int sendTimeoutMs = 5000;

    // Connects to the compositor of WAYLAND_DISPLAY; nothing when there is none or it offers no
    // virtual pointers.
    static std::unique_ptr<WlrPointer> connect();
    ~WlrPointer() override;
    WlrPointer(const WlrPointer&) = delete;
    WlrPointer& operator=(const WlrPointer&) = delete;

    // (x, y) on the desktop of outputs, in logical pixels; a point off every output goes to the
    // nearest edge.
    void moveTo(int x, int y) override;
    void leftDown() override;
    void leftUp() override;
    void flush() override;
    // The last position moved to: a Wayland client is not told where the pointer is.
    Point position() override;

private:
    explicit WlrPointer(std::unique_ptr<WaylandConnection> connection);
    void button(bool pressed);
    void sent();

    std::unique_ptr<WaylandConnection> m_connection;
    zwlr_virtual_pointer_v1* m_pointer;
    Point m_position;
    int m_unflushed = 0;
};

} // namespace murivo::platform::wayland
