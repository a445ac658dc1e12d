#pragma once

#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace murivo::platform::x11 {

// Tells when the user presses a key or a mouse button anywhere on the screen, while watching: through
// XInput 2 raw events on a connection of its own, which hear every press however short (key repeats
// aside), and by polling the pointer and keyboard state where there is no XInput 2. What is held down
// when the watch starts does not count.
class X11InputWatch : public QObject {
    Q_OBJECT
public:
    X11InputWatch(xcb_connection_t* connection, xcb_window_t root, QObject* parent = nullptr);
    ~X11InputWatch() override;

    void start();
    void stop();

signals:
    void pressed();

private:
    struct InputState {
        std::uint16_t buttons = 0;
        std::array<std::uint8_t, 32> keys{};
    };
    InputState inputState() const;
    void checkInput();
    void selectRawInput(bool on);
    void readRawInput();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    bool m_watching = false;
    InputState m_startedWith;
    QTimer m_poll;
    struct ConnectionDeleter {
        void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
    };
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_raw;
    QSocketNotifier* m_rawNotifier = nullptr;
    std::uint8_t m_xinputOpcode = 0;
};

} // namespace murivo::platform::x11
