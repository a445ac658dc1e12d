#pragma once

#include <cstdint>

namespace murivo::platform {

// The keys that change what a click does while they are held. Lock keys (Caps Lock, Num Lock) are not
// among them: they are states, not keys a hand holds down.
enum class HeldKey : std::uint8_t {
    Shift = 1,
    Control = 2,
    Alt = 4,
    Super = 8,
    AltGr = 16,
};

// A set of held keys, as bits of HeldKey.
struct HeldKeys {
    std::uint8_t bits = 0;
    bool empty() const { return bits == 0; }
    bool has(HeldKey key) const { return (bits & std::uint8_t(key)) != 0; }
    HeldKeys& operator|=(HeldKey key) {
        bits |= std::uint8_t(key);
        return *this;
    }
    friend bool operator==(const HeldKeys&, const HeldKeys&) = default;
};

// The keyboard as the system sees it now.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // The modifier keys the user holds at this moment, asked of the system.
    virtual HeldKeys heldKeys() = 0;
};

// A keyboard whose keys are never held, for runs that do not ask.
class NoKeyboard final : public Keyboard {
public:
    HeldKeys heldKeys() override { return {}; }
};

inline Keyboard& noKeyboard() {
    static NoKeyboard none;
    return none;
}

} // namespace murivo::platform
