#include "platform/fake/FakeHotkeys.h"

namespace murivo::platform::fake {

namespace {

const char* keyName(Key key) {
    switch (key) {
    case Key::F4:
        return "F4";
    case Key::F6:
        return "F6";
    case Key::F7:
        return "F7";
    case Key::F9:
        return "F9";
    case Key::F10:
        return "F10";
    }
    return "?";
}

} // namespace

bool FakeHotkeys::registerKey(int id, Key key) {
    const bool ok = m_taken.count(key) == 0;
    m_log.push_back("register " + std::to_string(id) + " " + keyName(key) + (ok ? "" : " failed"));
    if (ok) {
        m_registered[id] = key;
    }
    return ok;
}

void FakeHotkeys::unregisterKey(int id) {
    if (m_registered.erase(id) != 0) {
        m_log.push_back("unregister " + std::to_string(id));
    }
}

void FakeHotkeys::press(Key key) {
    for (const auto& [id, registered] : m_registered) {
        if (registered == key && m_handler) {
            const PressedHandler handler = m_handler;
            handler(id);
            return;
        }
    }
}

} // namespace murivo::platform::fake
