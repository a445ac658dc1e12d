#pragma once

#include "platform/Keyboard.h"

#include <functional>

namespace murivo::platform::fake {

// A keyboard whose user is the test: it holds what the test says, question by question.
class FakeKeyboard final : public Keyboard {
public:
    HeldKeys heldKeys() override { return m_held(m_questions++); }

    // The keys held at the n-th question (from 0).
    void setHeld(std::function<HeldKeys(int question)> held) { m_held = std::move(held); }
    int questions() const { return m_questions; }

private:
    std::function<HeldKeys(int)> m_held = [](int) { return HeldKeys{}; };
    int m_questions = 0;
};

} // namespace murivo::platform::fake
