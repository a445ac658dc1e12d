#pragma once

#include "platform/System.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <xcb/xcb.h>

namespace murivo::test {

// The X connection of the running Qt application.
xcb_connection_t* qtConnection();

// Waits until the X server has handled everything the Qt application sent on its connection.
void syncQtConnection();

// The same, and every click the system's pointer sent: those go out on a connection of their own, and
// the pointer's position is asked there, so the answer comes after them.
void syncWithServer(platform::System& system);

// Counts the events the server sends the Qt application's connection while it lives.
class QtEventCounter final : public QAbstractNativeEventFilter {
public:
    QtEventCounter();
    ~QtEventCounter() override;
    QtEventCounter(const QtEventCounter&) = delete;
    QtEventCounter& operator=(const QtEventCounter&) = delete;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    long count() const { return m_count; }

private:
    long m_count = 0;
};

} // namespace murivo::test
