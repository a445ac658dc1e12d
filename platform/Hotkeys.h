#pragma once

#include "platform/PlatformTypes.h"

#include <functional>

namespace murivo::platform {

// System-wide keys that reach Murivo whichever program has the focus.
class Hotkeys {
public:
    using PressedHandler = std::function<void(int id)>;

    virtual ~Hotkeys() = default;
    // Takes the key for the whole system, without modifiers, under the given id; false when that fails.
    virtual bool registerKey(int id, Key key) = 0;
    // Gives the key registered under id back to the system.
    virtual void unregisterKey(int id) = 0;
    // Sets what is called, with the key's id, each time a registered key is pressed.
    virtual void setPressedHandler(PressedHandler handler) = 0;
};

} // namespace murivo::platform
