// Ties the Win32 backend to the running Qt application. The system-wide keys are registered on a
// message-only window of Murivo's own, so they can be taken before the main window exists. Windows posts
// WM_HOTKEY to the UI thread's queue; Qt's event dispatcher shows every message it takes from the queue to
// the native event filters first, and this filter handles the hotkey there, in the same pump in which it
// arrives, exactly when the UI thread processes events (idle, in a modal dialog, between the rows of a run).
// Loops that Qt does not run (a native file dialog, the system moving a window) dispatch the message to
// the window itself, whose procedure hands it to the same handler.
#include "platform/System.h"
#include "platform/windows/MessageWindow.h"
#include "platform/windows/WinHotkeys.h"
#include "platform/windows/WinMouseBrake.h"
#include "platform/windows/WinPointer.h"
#include "platform/windows/WinScreen.h"
#include "platform/windows/WinTargetWatch.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <stdexcept>

namespace murivo::platform {

namespace {

class WindowsSystem final : public System, private QAbstractNativeEventFilter {
public:
    WindowsSystem()
        : m_window([this](MSG& message) { return m_hotkeys.handleNativeEvent(&message); })
        , m_hotkeys(m_window.handle()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowsSystem() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    WindowsSystem(const WindowsSystem&) = delete;
    WindowsSystem& operator=(const WindowsSystem&) = delete;

    Pointer& pointer() override { return m_pointer; }
    Hotkeys& hotkeys() override { return m_hotkeys; }
    Screen& screen() override { return m_screen; }
    MouseBrake& mouseBrake() override { return m_brake; }
    TargetWatch& targetWatch() override { return m_target; }
    Keyboard& keyboard() override { return m_keyboard; }
    Notifications* notifications() override { return nullptr; } // balloons are the tray icon's own
    std::optional<Notice> startupNotice() const override { return {}; }
    std::optional<std::string> startupProblem() const override { return {}; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        // Messages taken from the queue come as "windows_dispatcher_MSG"; those that Qt's own windows
        // receive as "windows_generic_MSG". The hotkey window is not Qt's, so it is the first kind.
        if ((eventType == "windows_dispatcher_MSG" || eventType == "windows_generic_MSG") &&
            m_hotkeys.handleNativeEvent(message)) {
            if (result != nullptr) {
                *result = 0;
            }
            return true;
        }
        return false;
    }

    windows::WinPointer m_pointer;
    windows::MessageWindow m_window; // before m_hotkeys, which registers on it and goes first
    windows::WinHotkeys m_hotkeys;
    windows::WinScreen m_screen;
    windows::WinMouseBrake m_brake;
    windows::WinTargetWatch m_target;
    windows::WinKeyboard m_keyboard;
};

} // namespace

void chooseDisplayServer() {} // Qt's Windows platform is the only one

DesktopProbe probeDesktop() {
    return {}; // the Windows desktop is always there for a program the user starts
}

std::unique_ptr<System> connectToDesktop() {
    if (qGuiApp == nullptr) {
        throw std::runtime_error("Murivo can only use the desktop once its application has started");
    }
    return std::make_unique<WindowsSystem>();
}

} // namespace murivo::platform
