#pragma once

#include "platform/Hotkeys.h"

#include <map>
#include <string>
#include <vector>

namespace murivo::platform::fake {

// Records registrations as text ("register 1 F10", "register 4 F6 failed", "register 6 Ctrl+F10",
// "unregister 1"); shortcuts listed as taken fail to register.
class FakeHotkeys final : public Hotkeys {
public:
    explicit FakeHotkeys(std::vector<std::string>& log, std::vector<Shortcut> taken = {})
        : m_log(log)
        , m_taken(std::move(taken)) {}
    bool registerKey(int id, Shortcut shortcut) override;
    void unregisterKey(int id) override;
    void setPressedHandler(PressedHandler handler) override { m_handler = std::move(handler); }
    // Acts as if the user pressed the shortcut: the pressed handler gets the id it is registered under. A
    // shortcut that is not registered does nothing.
    void press(Shortcut shortcut);

private:
    std::vector<std::string>& m_log;
    std::vector<Shortcut> m_taken;
    std::map<int, Shortcut> m_registered;
    PressedHandler m_handler;
};

} // namespace murivo::platform::fake
