// Another program on a Wayland desktop: one fullscreen window that records every button event it
// receives, as a native Wayland paint program would. It is the witness of the Wayland pointer tests,
// a separate client with its own connection.
//
//   wayland_witness [--output N]
//
// Prints one line per fact, as it happens: "ready WIDTHxHEIGHT" once the compositor has drawn its window
// fullscreen (on the N-th output, from 0, or on the compositor's choice), "pointer" when the seat has a
// pointer, and "press X,Y" / "release X,Y" for each left-button event, X,Y in the window's own pixels. Other
// buttons are "press-N X,Y" / "release-N X,Y". Ends when the compositor goes away or on SIGTERM.
#include "tests/tools/protocols/xdg-shell-client.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Witness {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    std::vector<wl_output*> outputs;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 0;
    int height = 0;
    int pendingWidth = 0;
    int pendingHeight = 0;
    bool fullscreen = false;      // the last configure made it fullscreen
    bool shownFullscreen = false; // a buffer for that state is committed
    bool ready = false;
    double x = 0;
    double y = 0;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string at(const Witness& w) {
    return std::to_string(int(std::floor(w.x))) + "," + std::to_string(int(std::floor(w.y)));
}

// Buffers of a size no longer shown are let go once the compositor has released them.
void releaseBuffer(void* data, wl_buffer* buffer) {
    if (static_cast<Witness*>(data)->buffer != buffer) {
        wl_buffer_destroy(buffer);
    }
}
const wl_buffer_listener bufferListener{releaseBuffer};

// A white buffer of the window's size.
wl_buffer* whiteBuffer(Witness& w) {
    const int stride = w.width * 4;
    const std::size_t size = std::size_t(stride) * std::size_t(w.height);
    const int fd = memfd_create("witness", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
        std::perror("memfd");
        std::exit(1);
    }
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    std::memset(pixels, 0xff, size);
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, int(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w.width, w.height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer, &bufferListener, &w);
    return buffer;
}

// The compositor has drawn the window in its fullscreen place: from now on the pointer finds it there.
void frameDone(void* data, wl_callback* callback, std::uint32_t /*time*/) {
    auto& w = *static_cast<Witness*>(data);
    wl_callback_destroy(callback);
    if (!w.ready) {
        w.ready = true;
        say("ready " + std::to_string(w.width) + "x" + std::to_string(w.height));
    }
}
const wl_callback_listener frameListener{frameDone};

void xdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto& w = *static_cast<Witness*>(data);
    xdg_surface_ack_configure(surface, serial);
    const int width = w.pendingWidth > 0 ? w.pendingWidth : 1600;
    const int height = w.pendingHeight > 0 ? w.pendingHeight : 1000;
    if (width != w.width || height != w.height || w.buffer == nullptr) {
        w.width = width;
        w.height = height;
        w.buffer = whiteBuffer(w);
        wl_surface_attach(w.surface, w.buffer, 0, 0);
        wl_surface_damage(w.surface, 0, 0, width, height);
    }
    if (w.fullscreen && !w.shownFullscreen) {
        w.shownFullscreen = true;
        wl_callback_add_listener(wl_surface_frame(w.surface), &frameListener, &w);
    }
    wl_surface_commit(w.surface);
}
const xdg_surface_listener xdgSurfaceListener{xdgSurfaceConfigure};

void toplevelConfigure(void* data, xdg_toplevel* /*toplevel*/, std::int32_t width, std::int32_t height,
                       wl_array* states) {
    auto& w = *static_cast<Witness*>(data);
    w.pendingWidth = width;
    w.pendingHeight = height;
    w.fullscreen = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        w.fullscreen = w.fullscreen || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
    }
}
void toplevelClose(void* /*data*/, xdg_toplevel* /*toplevel*/) {}
void toplevelBounds(void* /*data*/, xdg_toplevel* /*toplevel*/, std::int32_t /*width*/,
                    std::int32_t /*height*/) {}
void toplevelCapabilities(void* /*data*/, xdg_toplevel* /*toplevel*/, wl_array* /*capabilities*/) {}
const xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                             toplevelCapabilities};

void ping(void* /*data*/, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wmBaseListener{ping};

void pointerEnter(void* data, wl_pointer* /*pointer*/, std::uint32_t /*serial*/, wl_surface* /*surface*/,
                  wl_fixed_t x, wl_fixed_t y) {
    auto& w = *static_cast<Witness*>(data);
    w.x = wl_fixed_to_double(x);
    w.y = wl_fixed_to_double(y);
}
void pointerLeave(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*serial*/,
                  wl_surface* /*surface*/) {}
void pointerMotion(void* data, wl_pointer* /*pointer*/, std::uint32_t /*time*/, wl_fixed_t x, wl_fixed_t y) {
    auto& w = *static_cast<Witness*>(data);
    w.x = wl_fixed_to_double(x);
    w.y = wl_fixed_to_double(y);
}
void pointerButton(void* data, wl_pointer* /*pointer*/, std::uint32_t /*serial*/, std::uint32_t /*time*/,
                   std::uint32_t button, std::uint32_t state) {
    const auto& w = *static_cast<Witness*>(data);
    std::string what = state == WL_POINTER_BUTTON_STATE_PRESSED ? "press" : "release";
    if (button != BTN_LEFT) {
        what += "-" + std::to_string(button);
    }
    say(what + " " + at(w));
}
void pointerAxis(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/, std::uint32_t /*axis*/,
                 wl_fixed_t /*value*/) {}
void pointerFrame(void* /*data*/, wl_pointer* /*pointer*/) {}
void pointerAxisSource(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*source*/) {}
void pointerAxisStop(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                     std::uint32_t /*axis*/) {}
void pointerAxisDiscrete(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*axis*/,
                         std::int32_t /*value*/) {}
// Bound at version 5: the events of later versions never come.
const wl_pointer_listener pointerListener{
    pointerEnter, pointerLeave,      pointerMotion,   pointerButton,       pointerAxis,
    pointerFrame, pointerAxisSource, pointerAxisStop, pointerAxisDiscrete, nullptr};

void seatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto& w = *static_cast<Witness*>(data);
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasPointer && w.pointer == nullptr) {
        w.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w.pointer, &pointerListener, &w);
        say("pointer");
    } else if (!hasPointer && w.pointer != nullptr) {
        wl_pointer_release(w.pointer);
        w.pointer = nullptr;
        say("no pointer");
    }
}
void seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
const wl_seat_listener seatListener{seatCapabilities, seatName};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto& w = *static_cast<Witness*>(data);
    auto bind = [&](const wl_interface& kind, std::uint32_t wanted) {
        return wl_registry_bind(registry, name, &kind, std::min(version, wanted));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        w.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        w.shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w.wmBase = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(w.wmBase, &wmBaseListener, &w);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && w.seat == nullptr) {
        w.seat = static_cast<wl_seat*>(bind(wl_seat_interface, 5));
        wl_seat_add_listener(w.seat, &seatListener, &w);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        w.outputs.push_back(static_cast<wl_output*>(bind(wl_output_interface, 1)));
    }
}
void globalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
const wl_registry_listener registryListener{global, globalRemove};

} // namespace

int main(int argc, char** argv) {
    int outputIndex = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--output") == 0) {
            outputIndex = std::atoi(argv[i + 1]);
        }
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_witness: no compositor to connect to\n");
        return 1;
    }
    Witness w;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &w);
    wl_display_roundtrip(display);
    if (w.compositor == nullptr || w.shm == nullptr || w.wmBase == nullptr) {
        std::fprintf(stderr, "wayland_witness: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    w.surface = wl_compositor_create_surface(w.compositor);
    w.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, w.surface);
    xdg_surface_add_listener(w.xdgSurface, &xdgSurfaceListener, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
    xdg_toplevel_add_listener(w.toplevel, &toplevelListener, &w);
    xdg_toplevel_set_title(w.toplevel, "witness");
    wl_output* output =
        outputIndex >= 0 && outputIndex < int(w.outputs.size()) ? w.outputs[outputIndex] : nullptr;
    xdg_toplevel_set_fullscreen(w.toplevel, output);
    wl_surface_commit(w.surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    // Ended by the test, or dropped by the compositor (which drops a client that falls behind reading
    // its events): say which, so that a test that misses clicks can tell.
    std::fprintf(stderr, "wayland_witness: the connection to the compositor ended (%s)\n",
                 std::strerror(wl_display_get_error(display)));
    return 0;
}
