#pragma once

#include "platform/ButtonGuardian.h"
#include "platform/System.h"

#include <memory>
#include <utility>

namespace murivo::platform {

// A desktop whose pointer tells a guardian when its button is held; everything else is the desktop's own.
class GuardedSystem final : public System {
public:
    GuardedSystem(std::unique_ptr<System> system, std::unique_ptr<ButtonGuardian> guardian)
        : m_system(std::move(system))
        , m_guardian(std::move(guardian))
        , m_pointer(m_system->pointer(), *m_guardian) {}

    Pointer& pointer() override { return m_pointer; }
    Hotkeys& hotkeys() override { return m_system->hotkeys(); }
    Screen& screen() override { return m_system->screen(); }
    MouseBrake& mouseBrake() override { return m_system->mouseBrake(); }
    TargetWatch& targetWatch() override { return m_system->targetWatch(); }
    Keyboard& keyboard() override { return m_system->keyboard(); }
    Notifications* notifications() override { return m_system->notifications(); }
    std::optional<Notice> startupNotice() const override { return m_system->startupNotice(); }
    std::optional<std::string> startupProblem() const override { return m_system->startupProblem(); }
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    void watchWindow(std::uintptr_t window, std::function<void()> destroyed) override {
        m_system->watchWindow(window, std::move(destroyed));
    }

private:
    std::unique_ptr<System> m_system;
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
