#pragma once

#include "platform/ButtonGuardian.h"
#include "platform/ForwardingSystem.h"
#include "platform/System.h"

#include <memory>
#include <utility>

namespace murivo::platform {

// A desktop whose pointer tells a guardian when its button is held; everything else is the desktop's own.
class GuardedSystem final : public ForwardingSystem {
public:
    GuardedSystem(std::unique_ptr<System> system, std::unique_ptr<ButtonGuardian> guardian)
        : ForwardingSystem(std::move(system))
        , m_guardian(std::move(guardian))
        , m_pointer(forwarded().pointer(), *m_guardian) {}

    Pointer& pointer() override { return m_pointer; }

private:
    std::unique_ptr<ButtonGuardian> m_guardian;
    GuardedPointer m_pointer;
};

// The desktop with its pointer guarded, or the desktop as it is when there is no guardian.
inline std::unique_ptr<System> guardedSystem(std::unique_ptr<System> system,
                                             std::unique_ptr<ButtonGuardian> guardian) {
    if (!guardian) {
        return system;
    }
    return std::make_unique<GuardedSystem>(std::move(system), std::move(guardian));
}

} // namespace murivo::platform
