#pragma once

#include "platform/PlatformTypes.h"

#include <functional>

namespace murivo::platform {

// System-wide keys that reach Murivo whichever program has the focus.
class Hotkeys {
public:
    using PressedHandler = std::function<void(int id)>;

    virtual ~Hotkeys() = default;
    // Takes the key, with exactly the shortcut's modifiers held (in any lock state), for the whole system
    // under the given id; false when that fails, for example because another program holds it.
    virtual bool registerKey(int id, Shortcut shortcut) = 0;
    // Gives the key registered under id back to the system.
    virtual void unregisterKey(int id) = 0;
    // Sets what is called, with the key's id, each time a registered key is pressed.
    virtual void setPressedHandler(PressedHandler handler) = 0;
};

} // namespace murivo::platform
