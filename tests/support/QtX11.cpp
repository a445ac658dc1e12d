/*
 * Uses round trips to the X server as barriers, one for each connection involved.
 */
#include "tests/support/QtX11.h"

#include <QGuiApplication>

#include <cstdlib>

namespace murivo::test {

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

void syncQtConnection() {
    xcb_connection_t* c = qtConnection();
    // A connection's requests are handled in order, so the reply matters only for its arrival and
    // is freed unread.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void syncWithServer(platform::System& system) {
    syncQtConnection();
    system.pointer().position();
}

} // namespace murivo::test
