/*
 * Keeps a client connection to the Wayland compositor and mirrors what it announces: the outputs
 * with their places, the first seat and whether that has a pointer. connect binds the globals and
 * waits for their first events; from then on a socket notifier feeds later events through
 * dispatchPending while Qt's event loop runs. Events reach the static callbacks, which get their
 * object back from the data pointer and store the values that outputs and waitForSeatPointer read.
 * A lost connection is reported as std::runtime_error by the methods that use the socket.
 */
#include "platform/wayland/WaylandConnection.h"

#include "platform/wayland/protocols/virtual-pointer-client.h"
#include "platform/wayland/protocols/xdg-output-client.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace murivo::platform::wayland {

// One output: its place from wl_output (the fallback) and from xdg-output (logical, when offered).
struct WaylandOutput {
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    int x = 0;
    int y = 0;
    int modeWidth = 0;
    int modeHeight = 0;
    int scale = 1;
    bool swapped = false; // turned by 90 or 270 degrees
    // Set once xdg-output has sent a size; until then region() works from the wl_output values.
    bool logicalKnown = false;
    Region logical;

    Region region() const {
        if (logicalKnown) {
            return logical;
        }
        // Mode sizes are physical pixels before rotation, so a quarter turn swaps them and the
        // scale divides them: 3840x2160 at scale 2, turned by 90 degrees, gives 1080x1920. The
        // lower bound of 1 keeps a zero scale from dividing.
        const int width = (swapped ? modeHeight : modeWidth) / std::max(scale, 1);
        const int height = (swapped ? modeWidth : modeHeight) / std::max(scale, 1);
        return Region{x, y, width, height};
    }
    // The xdg-output object goes before the wl_output it was made from. Release tells the
    // compositor that the output is no longer used; that request exists only from a certain
    // version on, and below it just the client's side is destroyed.
    ~WaylandOutput() {
        if (xdgOutput != nullptr) {
            zxdg_output_v1_destroy(xdgOutput);
        }
        if (output != nullptr) {
            if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
                wl_output_release(output);
            } else {
                wl_output_destroy(output);
            }
        }
    }
};

namespace {

void outputGeometry(void* data, wl_output* /*output*/, std::int32_t x, std::int32_t y,
                    std::int32_t /*mmWidth*/, std::int32_t /*mmHeight*/, std::int32_t /*subpixel*/,
                    const char* /*make*/, const char* /*model*/, std::int32_t transform) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->x = x;
    output->y = y;
    // The odd transform values, 1, 3, 5 and 7, are the quarter turns.
    output->swapped = (transform & 1) != 0; // 90, 270 and their flipped forms
}

void outputMode(void* data, wl_output* /*output*/, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t /*refresh*/) {
    // A compositor may list modes that are not in use; only the current one gives the size.
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        auto* output = static_cast<WaylandOutput*>(data);
        output->modeWidth = width;
        output->modeHeight = height;
    }
}

void outputDone(void* /*data*/, wl_output* /*output*/) {}

void outputScale(void* data, wl_output* /*output*/, std::int32_t factor) {
    static_cast<WaylandOutput*>(data)->scale = factor;
}

void outputName(void* /*data*/, wl_output* /*output*/, const char* /*name*/) {}

// Bound at version 3, while name and description came with version 4, so the two outputName slots
// only complete the table.
const wl_output_listener outputListener{outputGeometry, outputMode, outputDone,
                                        outputScale,    outputName, outputName};

void xdgPosition(void* data, zxdg_output_v1* /*output*/, std::int32_t x, std::int32_t y) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->logical.x = x;
    output->logical.y = y;
}

// The size, not the position, switches region() over to the logical rectangle, so a position alone
// never yields an empty logical region.
void xdgSize(void* data, zxdg_output_v1* /*output*/, std::int32_t width, std::int32_t height) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->logical.width = width;
    output->logical.height = height;
    output->logicalKnown = true;
}

void xdgDone(void* /*data*/, zxdg_output_v1* /*output*/) {}

void xdgText(void* /*data*/, zxdg_output_v1* /*output*/, const char* /*text*/) {}

const zxdg_output_v1_listener xdgOutputListener{xdgPosition, xdgSize, xdgDone, xdgText, xdgText};

// T must be the proxy type that belongs to interface. Binding above the offered version is a
// protocol error, and binding above the wanted one could bring events the listener has no slot
// for: offered 7 and wanted 5 binds 5.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

} // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::connect() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // Two trips are needed: during the first, global() sends the bind requests, and the
    // compositor's events for the newly bound objects are sure to be in only after a second. If
    // either fails, the connection is destroyed and the caller gets null.
    try {
        connection->roundtrip(); // the globals
        connection->roundtrip(); // the outputs' places
    } catch (const std::exception&) {
        return nullptr;
    }
    // Reads the compositor's events as they come, so that output changes are seen and its answers never
    // pile up unread.
    WaylandConnection* self = connection.get();
    // The notifier belongs to the connection and is the context of its own handler, so the raw
    // self pointer is not used after the connection has gone.
    self->m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
    QObject::connect(self->m_notifier.get(), &QSocketNotifier::activated, self->m_notifier.get(), [self] {
        try {
            self->dispatchPending();
        } catch (const std::exception&) {
            // A broken connection shows when the pointer is used next; there is nothing more to read.
            self->m_notifier->setEnabled(false);
        }
    });
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display)
    : m_display(display)
    , m_registry(wl_display_get_registry(display)) {
    // Static because libwayland keeps the pointer to the listener and does not copy the table. The
    // callbacks first run when events are dispatched, not in this constructor.
    static const wl_registry_listener registryListener{&WaylandConnection::global,
                                                       &WaylandConnection::globalRemove};
    wl_registry_add_listener(m_registry, &registryListener, this);
}

// The notifier goes first, so that nothing dispatches into a half-destroyed object. The proxies
// follow while the display still exists, and the flush sends their queued release and destroy
// requests before the disconnect.
WaylandConnection::~WaylandConnection() {
    m_notifier.reset();
    m_outputs.clear();
    if (m_xdgOutputs != nullptr) {
        zxdg_output_manager_v1_destroy(m_xdgOutputs);
    }
    if (m_virtualPointers != nullptr) {
        zwlr_virtual_pointer_manager_v1_destroy(m_virtualPointers);
    }
    if (m_seat != nullptr) {
        if (wl_seat_get_version(m_seat) >= WL_SEAT_RELEASE_SINCE_VERSION) {
            wl_seat_release(m_seat);
        } else {
            wl_seat_destroy(m_seat);
        }
    }
    wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

void WaylandConnection::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    // Only the first seat is bound; further ones match no branch and are ignored.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->m_seat == nullptr) {
        static const wl_seat_listener seatListener{&WaylandConnection::seatCapabilities,
                                                   &WaylandConnection::seatName};
        self->m_seat = bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
        wl_seat_add_listener(self->m_seat, &seatListener, self);
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 &&
               self->m_virtualPointers == nullptr) {
        self->m_virtualPointers = bind<zwlr_virtual_pointer_manager_v1>(
            registry, name, zwlr_virtual_pointer_manager_v1_interface, version, 1);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               self->m_xdgOutputs == nullptr) {
        self->m_xdgOutputs =
            bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface, version, 3);
        // Globals come in no fixed order. Outputs announced before the manager get their
        // xdg-output here, later ones in the wl_output branch.
        for (const auto& output : self->m_outputs) {
            self->watchOutput(*output);
        }
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<WaylandOutput>();
        output->name = name;
        output->output = bind<wl_output>(registry, name, wl_output_interface, version, 3);
        // The listener keeps the bare address of the WaylandOutput, so the object is held by
        // unique_ptr: it stays in place when the vector grows.
        wl_output_add_listener(output->output, &outputListener, output.get());
        self->watchOutput(*output);
        self->m_outputs.push_back(std::move(output));
    }
}

// Sent again whenever the capabilities change, so the flag also falls back to false when the seat
// loses its pointer.
void WaylandConnection::seatCapabilities(void* data, wl_seat* /*seat*/, std::uint32_t capabilities) {
    static_cast<WaylandConnection*>(data)->m_seatPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
}

void WaylandConnection::seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}

// Returns the last known state, at once if the seat already has a pointer. A lost connection
// leaves through the exception from roundtrip. With a timeout of 0 the loop does not run.
bool WaylandConnection::waitForSeatPointer(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_seatPointer && Clock::now() < deadline) {
        roundtrip();
        if (!m_seatPointer) {
            pollfd readable{wl_display_get_fd(m_display), POLLIN, 0};
            // Pauses for up to 10 ms between trips, less when data arrives; the next roundtrip
            // reads that data.
            poll(&readable, 1, 10);
        }
    }
    return m_seatPointer;
}

void WaylandConnection::globalRemove(void* data, wl_registry* /*registry*/, std::uint32_t name) {
    auto* self = static_cast<WaylandConnection*>(data);
    // The name may belong to another kind of global, and then nothing matches. Erasing an output
    // destroys its proxies, so no event can reach the freed object.
    std::erase_if(self->m_outputs,
                  [name](const std::unique_ptr<WaylandOutput>& output) { return output->name == name; });
}

void WaylandConnection::watchOutput(WaylandOutput& output) {
    // Does nothing without the manager or when the output is already watched, so both branches of
    // global() may call it in either order.
    if (m_xdgOutputs != nullptr && output.xdgOutput == nullptr) {
        output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(m_xdgOutputs, output.output);
        zxdg_output_v1_add_listener(output.xdgOutput, &xdgOutputListener, &output);
    }
}

// In the order the compositor announced them. An output whose size has not come yet yields an
// empty region, which locate and boundingBox skip.
std::vector<Region> WaylandConnection::outputs() const {
    std::vector<Region> regions;
    for (const auto& output : m_outputs) {
        regions.push_back(output->region());
    }
    return regions;
}

void WaylandConnection::checkAlive() const {
    // A display error is fatal in libwayland and stays set, so this holds for good once it has
    // thrown.
    if (wl_display_get_error(m_display) != 0) {
        throw std::runtime_error("The connection to the Wayland compositor was lost");
    }
}

// Sends the queued requests without waiting for the compositor to handle them. The first attempt
// is made even with a timeout of 0.
void WaylandConnection::flush(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        checkAlive();
        if (wl_display_flush(m_display) >= 0) {
            return;
        }
        if (errno != EAGAIN) {
            throw std::runtime_error("The connection to the Wayland compositor was lost");
        }
        // The socket is full: the compositor reads at its own pace. Wait for room, never unboundedly.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd room{wl_display_get_fd(m_display), POLLOUT, 0};
        // The time left is worked out anew each round: with 5000 ms allowed and 1200 gone, poll
        // waits at most 3800. A poll interrupted by a signal returns -1 and just goes round again.
        if (left.count() <= 0 || poll(&room, 1, int(left.count())) == 0) {
            throw std::runtime_error("The Wayland compositor stopped taking Murivo's pointer input");
        }
    }
}

// Blocks until the compositor has handled all requests sent so far, and dispatches the events that
// arrive meanwhile, so the callbacks above run inside this call.
void WaylandConnection::roundtrip() {
    if (wl_display_roundtrip(m_display) < 0) {
        throw std::runtime_error("The connection to the Wayland compositor was lost");
    }
}

void WaylandConnection::dispatchPending() {
    checkAlive();
    // Reading may be prepared only while the queue is empty, so events already queued are
    // dispatched first.
    while (wl_display_prepare_read(m_display) != 0) {
        wl_display_dispatch_pending(m_display);
    }
    pollfd readable{wl_display_get_fd(m_display), POLLIN, 0};
    // Asks without waiting: a roundtrip may already have read what woke the notifier. A prepared
    // read must end in either a read or a cancel, or another reader of the display could wait for
    // ever.
    if (poll(&readable, 1, 0) > 0) {
        if (wl_display_read_events(m_display) < 0) {
            checkAlive();
        }
    } else {
        wl_display_cancel_read(m_display);
    }
    // Reading only queues the events; their callbacks run here.
    if (wl_display_dispatch_pending(m_display) < 0) {
        checkAlive();
    }
}

} // namespace murivo::platform::wayland
