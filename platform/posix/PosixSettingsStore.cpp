#include "platform/SettingsStore.h"

namespace murivo::platform {

// Qt's settings files are pointed into a folder that cannot be made (see keepNoSettings): nothing is
// written, so nothing is left to remove.
KeysMadeMeanwhile::KeysMadeMeanwhile(const std::string&) {}

KeysMadeMeanwhile::~KeysMadeMeanwhile() = default;

} // namespace murivo::platform
