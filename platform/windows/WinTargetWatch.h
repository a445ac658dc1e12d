#pragma once

#include "platform/Keyboard.h"
#include "platform/TargetWatch.h"

#include <windows.h>

#include <map>

namespace murivo::platform::windows {

// The program under the pointer as another Windows program sees it handle its input. A message sent to a
// window (SendMessage) is handled by its thread the next time that thread asks for a message, before the
// input waiting in its queue; each later one only after the thread has handled the message it took
// meanwhile. So once as many sent messages have come back as the input put messages into the thread's
// queue (a move, a press, a release), and one more, the thread has taken and handled each of them. Windows
// of Murivo's own process are not waited for; a thread that answers nothing for a second is waited for no
// longer in this run (it is hung, or busy for longer than a click may wait).
class WinTargetWatch final : public TargetWatch {
public:
    static constexpr UINT answerBoundMs = 1000;

    void begin() override;
    void end() override;
    void sent(Input input, Point where) override;
    Answer waitHandled() override;

private:
    int m_depth = 0;
    bool m_pending = false;
    Input m_input = Input::Click;
    POINT m_where{};
    std::map<DWORD, int> m_unanswered; // threads that did not answer, how often in a row
};

// The modifier keys held now, as the system's key state has them (injected keys too).
class WinKeyboard final : public Keyboard {
public:
    HeldKeys heldKeys() override;
};

} // namespace murivo::platform::windows
