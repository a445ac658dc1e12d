#pragma once

#include "platform/PlatformTypes.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace murivo::platform {

// The function keys Murivo takes, by the names the user reads and types; a shortcut with Ctrl is its key's
// name after "Ctrl+" ("Ctrl+F10"). The one table of these names: the main window's messages, the D-Bus
// Press method, the portal's triggers ("CTRL+F10") and the recording fakes read it.
struct KeyName {
    Key key;
    const char* name;
};
inline constexpr std::array<KeyName, 6> keyNames{{
    {Key::F10, "F10"},
    {Key::F11, "F11"},
    {Key::F9, "F9"},
    {Key::F7, "F7"},
    {Key::F6, "F6"},
    {Key::F4, "F4"},
}};

// The name of a key alone ("F10").
constexpr std::string_view keyName(Key key) {
    for (const KeyName& entry : keyNames) {
        if (entry.key == key) {
            return entry.name;
        }
    }
    return "?";
}

// "F10", or "Ctrl+F10" with Ctrl held.
inline std::string shortcutName(Shortcut shortcut) {
    return std::string(shortcut.modifiers == Modifiers::Control ? "Ctrl+" : "") +
           std::string(keyName(shortcut.key));
}

// The key of that name, alone or after "Ctrl+", in any case ("f10", "CTRL+F10"); nothing for a name that
// is none of them.
constexpr std::optional<Shortcut> shortcutNamed(std::string_view name) {
    const auto same = [](std::string_view a, std::string_view b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (lower(a[i]) != lower(b[i])) {
                return false;
            }
        }
        return true;
    };
    constexpr std::string_view ctrl = "Ctrl+";
    const bool withCtrl = name.size() > ctrl.size() && same(name.substr(0, ctrl.size()), ctrl);
    const std::string_view bare = withCtrl ? name.substr(ctrl.size()) : name;
    for (const KeyName& entry : keyNames) {
        if (same(bare, entry.name)) {
            return Shortcut(entry.key, withCtrl ? Modifiers::Control : Modifiers::None);
        }
    }
    return std::nullopt;
}

} // namespace murivo::platform
