#pragma once

#include <string>
#include <vector>

namespace murivo::platform {

// Murivo stores nothing, yet code of others may make keys in the user's settings store as it opens its
// settings for writing (under Windows, Qt's file dialog makes HKCU\Software\QtProject\OrganizationDefaults
// when it is made, empty, for as long as nothing is saved). While an object of this kind lives it notes
// which parts of a key's path were missing; at its end, those of them that are still empty (no values, no
// keys inside) are removed again, the deepest first. What was there before, or was filled meanwhile, is
// left as it is. Where the settings are files that cannot be written (Linux), it has nothing to do.
class KeysMadeMeanwhile {
public:
    // path: a key of the current user's store, its parts separated by backslashes (ASCII).
    explicit KeysMadeMeanwhile(const std::string& path);
    ~KeysMadeMeanwhile();
    KeysMadeMeanwhile(const KeysMadeMeanwhile&) = delete;
    KeysMadeMeanwhile& operator=(const KeysMadeMeanwhile&) = delete;

private:
    std::vector<std::string> m_missing; // the parts of the path that were missing, shallowest first
};

} // namespace murivo::platform
