#pragma once

#include "platform/Hotkeys.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace murivo::platform::fake {

// Records registrations as text ("register 1 F10", "register 4 F6 failed", "unregister 1"); keys listed as
// taken fail to register.
class FakeHotkeys final : public Hotkeys {
public:
    explicit FakeHotkeys(std::vector<std::string>& log, std::set<Key> taken = {})
        : m_log(log)
        , m_taken(std::move(taken)) {}
    bool registerKey(int id, Key key) override;
    void unregisterKey(int id) override;
    void setPressedHandler(PressedHandler handler) override { m_handler = std::move(handler); }
    // Acts as if the user pressed the key: the pressed handler gets the id it is registered under. A key
    // that is not registered does nothing.
    void press(Key key);

private:
    std::vector<std::string>& m_log;
    std::set<Key> m_taken;
    std::map<int, Key> m_registered;
    PressedHandler m_handler;
};

} // namespace murivo::platform::fake
