#pragma once

#include "platform/System.h"

#include <memory>
#include <utility>

namespace murivo::platform {

// Another desktop, each of its parts passed on: a desktop that changes some of them overrides those alone.
class ForwardingSystem : public System {
public:
    explicit ForwardingSystem(System& system)
        : m_system(system) {}
    // Passes on to a desktop it owns.
    explicit ForwardingSystem(std::unique_ptr<System> system)
        : m_owned(std::move(system))
        , m_system(*m_owned) {}

    Pointer& pointer() override { return m_system.pointer(); }
    Hotkeys& hotkeys() override { return m_system.hotkeys(); }
    Screen& screen() override { return m_system.screen(); }
    MouseBrake& mouseBrake() override { return m_system.mouseBrake(); }
    TargetWatch& targetWatch() override { return m_system.targetWatch(); }
    Keyboard& keyboard() override { return m_system.keyboard(); }
    Notifications* notifications() override { return m_system.notifications(); }
    std::optional<Notice> startupNotice() const override { return m_system.startupNotice(); }
    std::optional<std::string> startupProblem() const override { return m_system.startupProblem(); }
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    void watchWindow(std::uintptr_t window, std::function<void()> destroyed) override {
        m_system.watchWindow(window, std::move(destroyed));
    }

protected:
    System& forwarded() const { return m_system; }

private:
    std::unique_ptr<System> m_owned;
    System& m_system;
};

} // namespace murivo::platform
