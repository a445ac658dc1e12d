#include "platform/wayland/WlrPointer.h"

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/protocols/virtual-pointer-client.h"

#include <linux/input-event-codes.h>

#include <chrono>
#include <stdexcept>

namespace murivo::platform::wayland {

namespace {

// Event times in milliseconds, from any fixed start.
std::uint32_t now() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Events queued before the queue is sent: well below what the socket holds, so that a long stretch of
// moves without a click never overflows it (an overflowing client is disconnected).
constexpr int maxUnflushed = 32;

} // namespace

std::unique_ptr<WlrPointer> WlrPointer::connect() {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::connect();
    if (!connection || connection->virtualPointerManager() == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<WlrPointer>(new WlrPointer(std::move(connection)));
}

WlrPointer::WlrPointer(std::unique_ptr<WaylandConnection> connection)
    : m_connection(std::move(connection))
    , m_pointer(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(m_connection->virtualPointerManager(),
                                                                       m_connection->seat())) {
    // The seat gains its pointer now; clients see it before the first move arrives.
    m_connection->roundtrip();
}

WlrPointer::~WlrPointer() {
    zwlr_virtual_pointer_v1_destroy(m_pointer);
    try {
        m_connection->flush(100);
    } catch (const std::exception&) {
        // Going away anyway.
    }
}

void WlrPointer::moveTo(int x, int y) {
    m_position = {x, y};
    const std::vector<Region> outputs = m_connection->outputs();
    const std::optional<RegionPoint> target = locate(outputs, {x, y});
    if (!target) {
        return; // no output at all: there is nowhere to move to
    }
    // Absolute moves are fractions of the box around every output.
    const Region box = boundingBox(outputs);
    const Region& output = outputs[target->region];
    zwlr_virtual_pointer_v1_motion_absolute(m_pointer, now(), std::uint32_t(output.x - box.x + target->x),
                                            std::uint32_t(output.y - box.y + target->y),
                                            std::uint32_t(box.width), std::uint32_t(box.height));
    zwlr_virtual_pointer_v1_frame(m_pointer);
    sent();
}

void WlrPointer::button(bool pressed) {
    zwlr_virtual_pointer_v1_button(m_pointer, now(), BTN_LEFT, pressed ? 1 : 0);
    zwlr_virtual_pointer_v1_frame(m_pointer);
}

void WlrPointer::leftDown() {
    button(true);
    sent();
}

void WlrPointer::leftUp() {
    button(false);
    m_connection->flush(sendTimeoutMs);
    m_unflushed = 0;
}

void WlrPointer::sent() {
    if (++m_unflushed >= maxUnflushed) {
        m_connection->flush(sendTimeoutMs);
        m_unflushed = 0;
    }
}

void WlrPointer::flush() {
    m_connection->flush(sendTimeoutMs);
    m_unflushed = 0;
}

Point WlrPointer::position() {
    return m_position;
}

} // namespace murivo::platform::wayland
