/*
 * Lets a test wait for the X server to catch up with Qt's connection, and counts the native xcb
 * events Qt receives.
 */
#include "tests/support/QtX11.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

namespace murivo::test {

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

void syncQtConnection() {
    xcb_connection_t* c = qtConnection();
    // The server answers a connection's requests in order, so this reply comes after everything
    // sent earlier.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void syncWithServer(platform::System& system) {
    syncQtConnection();
    system.pointer().position();
}

QtEventCounter::QtEventCounter() {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

QtEventCounter::~QtEventCounter() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool QtEventCounter::nativeEventFilter(const QByteArray& type, void* /*message*/, qintptr* /*result*/) {
    m_count += type == "xcb_generic_event_t" ? 1 : 0;
    // False passes the event on, so counting does not keep it from Qt.
    return false;
}

} // namespace murivo::test
