// Presses keys as a keyboard would, on KWin (KDE's compositor), through its fake-input protocol: the
// key events enter KWin as a keyboard's do, and reach its global shortcuts. KWin lets a client use it
// only when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, as the tests start it.
//
//   kde_keys KEY...      each KEY an evdev key code (linux/input-event-codes.h), "+CODE" to press it
//                        down, "-CODE" to let it up, or "CODE" to tap it (down and up)
//
// Connects to the compositor of WAYLAND_DISPLAY; exits 0 once the compositor has taken every event.
#include "tests/tools/protocols/fake-input-client.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void global(void* /*data*/, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}
void globalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
const wl_registry_listener registryListener{global, globalRemove};

} // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kde_keys: no compositor to connect to\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (fakeInput == nullptr) {
        std::fprintf(stderr,
                     "kde_keys: the compositor offers no fake input (version 4) to press keys with\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "Murivo's tests", "pressing keys as a keyboard would");
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        const bool down = key[0] != '-';
        const bool up = key[0] != '+';
        const auto code = std::uint32_t(std::strtoul(key.c_str() + (down && up ? 0 : 1), nullptr, 10));
        if (down) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        }
        if (up) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        }
        wl_display_roundtrip(display); // one key at a time, as a hand presses them
    }
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
