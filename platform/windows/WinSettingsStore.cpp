/*
 * Removes registry keys that appeared under HKEY_CURRENT_USER during an object's lifetime, if they
 * are empty. The constructor notes which keys along a path are missing; the destructor goes
 * through them from the deepest up and stops at the first that empty() or the deletion turns down.
 */
#include "platform/SettingsStore.h"

#include <windows.h>

namespace murivo::platform {

namespace {

std::wstring wide(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

bool exists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

bool empty(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false; // gone already, or not ours to look into
    }
    DWORD keys = 0;
    DWORD values = 0;
    const LSTATUS asked = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                                           nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return asked == ERROR_SUCCESS && keys == 0 && values == 0;
}

} // namespace

KeysMadeMeanwhile::KeysMadeMeanwhile(const std::string& path) {
    // For a\b\c this tries a, a\b and a\b\c. The last round has end at npos, so it must break
    // before end + 1 wraps to 0.
    for (std::size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && !exists(part)) {
            m_missing.push_back(part);
        }
        if (end == std::string::npos) {
            break;
        }
    }
}

KeysMadeMeanwhile::~KeysMadeMeanwhile() {
    // Parents were noted first, and RegDeleteKeyW refuses a key with subkeys, hence the reverse
    // order.
    for (auto part = m_missing.rbegin(); part != m_missing.rend(); ++part) {
        if (!empty(*part) || RegDeleteKeyW(HKEY_CURRENT_USER, wide(*part).c_str()) != ERROR_SUCCESS) {
            break; // filled meanwhile: what holds it stays too
        }
    }
}

} // namespace murivo::platform
