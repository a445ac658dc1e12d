/*
 * Joins the separate fakes into one System, so that a test can drive the code under test and then
 * check what it asked for. The pointer, hotkeys and screen write to the same log, which keeps
 * their calls in order relative to each other.
 */
#pragma once

#include "platform/System.h"
#include "platform/fake/FakeHotkeys.h"
#include "platform/fake/FakeKeyboard.h"
#include "platform/fake/FakeMouseBrake.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"
#include "platform/fake/FakeTargetWatch.h"

namespace murivo::platform::fake {

// A whole desktop that only records what is asked of it, into one shared log.
class FakeSystem final : public System {
public:
    explicit FakeSystem(std::vector<Shortcut> takenKeys = {})
        : m_pointer(m_log)
        , m_hotkeys(m_log, std::move(takenKeys))
        , m_screen(m_log) {}
    FakePointer& pointer() override { return m_pointer; }
    FakeHotkeys& hotkeys() override { return m_hotkeys; }
    FakeScreen& screen() override { return m_screen; }
    FakeMouseBrake& mouseBrake() override { return m_brake; }
    FakeTargetWatch& targetWatch() override { return m_target; }
    FakeKeyboard& keyboard() override { return m_keyboard; }
    Notifications* notifications() override { return nullptr; }
    std::optional<Notice> startupNotice() const override { return {}; }
    std::optional<std::string> startupProblem() const override { return {}; }
    std::vector<std::string>& log() { return m_log; }

private:
    // Declared before the fakes that hold a reference to it, so it is built first and destroyed
    // last.
    std::vector<std::string> m_log;
    FakePointer m_pointer;
    FakeHotkeys m_hotkeys;
    FakeScreen m_screen;
    FakeMouseBrake m_brake;
    // Built without a log, so its inputs and waits do not appear in log().
    FakeTargetWatch m_target;
    FakeKeyboard m_keyboard;
};

} // namespace murivo::platform::fake
