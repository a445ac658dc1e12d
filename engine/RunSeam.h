#pragma once

#include "platform/Keyboard.h"
#include "platform/MouseBrake.h"
#include "platform/Pointer.h"
#include "platform/TargetWatch.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>

namespace murivo {

// Balloon notifications from the tray icon.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows a balloon with the information icon for ms milliseconds, withdrawing the one shown before.
    virtual void notify(const QString& title, const QString& text, int ms) = 0;
};

// The application's message queue.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles every pending event (hotkeys, timers, buttons, the tray menu), then returns.
    virtual void processPendingEvents() = 0;
};

// The random wait before each click, and the clock it is measured on.
class Delay {
public:
    using Moment = std::chrono::steady_clock::time_point;

    virtual ~Delay() = default;
    // Seeds the generator afresh from a high-resolution clock.
    virtual void reseed() = 0;
    // Draws a whole number of milliseconds from 0 to 9.
    virtual int draw() = 0;
    // The clock's time now.
    virtual Moment now() = 0;
    // Waits until the clock reaches the moment; returns at once when it has passed.
    virtual void sleepUntil(Moment moment) = 0;
};

// What a run reads from the main window while it goes.
class RunFields {
public:
    virtual ~RunFields() = default;
    // The colour index field's text.
    virtual QString colourIndexText() const = 0;
    // The offset fields' texts.
    virtual QString offsetXText() const = 0;
    virtual QString offsetYText() const = 0;
    // A new 24-bit white bitmap with the loaded picture drawn on it at (0, 0); throws when it can't be made.
    virtual QImage makeWorkingCopy() const = 0;
};

enum class RunStyle {
    Clicks,  // one click at every pixel of the colour
    Strokes, // one drag along each run of consecutive pixels of the colour in a row
};

// How far a run has come.
struct RunProgress {
    int row = 0;               // the row being drawn, or the one the run stopped at
    int lastRow = -1;          // the picture's last row
    qint64 clicksDone = 0;     // clicks made so far (in strokes: pixels drawn)
    qint64 clicksExpected = 0; // those and the ones still to come in the colour, in the rows still to come
    qint64 waitsLeft = 0;      // waits still to come: one a click, in strokes one a stroke
    RunStyle style = RunStyle::Clicks;
    qint64 unanswered = 0; // clicks and moves that went out before the program had shown it took the last
    platform::HeldKeys heldKeys = {}; // at a stop because the user held them, the keys held
    friend bool operator==(const RunProgress&, const RunProgress&) = default;
};

// How a run ended.
enum class RunEnd {
    Finished,   // every row drawn
    Cancelled,  // stopped by the cancel flag
    Paused,     // stopped by the pause flag; RestoreY is where it goes on
    MouseMoved, // stopped before a click because the user moved the mouse; RestoreY is the row it was in
    Failed,     // ended by an error
    KeysHeld,   // stopped before a click because the user held Ctrl (or another modifier) too long
};

// A display that follows a run: told at each row's start and at the end.
class RunDisplay {
public:
    virtual ~RunDisplay() = default;
    // At the start of each row the run draws, before the row's events are handled.
    virtual void rowStarted(const RunProgress& progress) = 0;
    // When the run has stopped, however it stopped.
    virtual void runEnded(RunEnd end, const RunProgress& progress) = 0;
    // The run waits for the user to let go of these keys before it clicks (beforeFirst: it has not
    // clicked yet); called again with no keys once they are up.
    virtual void keysHeld(platform::HeldKeys /*keys*/, bool /*beforeFirst*/) {}
};

// A display that shows nothing, for runs that have none.
class NoRunDisplay final : public RunDisplay {
public:
    void rowStarted(const RunProgress& /*progress*/) override {}
    void runEnded(RunEnd /*end*/, const RunProgress& /*progress*/) override {}
};

inline RunDisplay& noRunDisplay() {
    static NoRunDisplay none;
    return none;
}

// The flag of a run that nothing ends early.
inline const std::atomic<bool>& neverEnding() {
    static const std::atomic<bool> never{false};
    return never;
}

struct RunRecorder;
class ClickPacing;
// The pacing of the runs whose seam names none (one thread's runs, one after another or one inside the
// other's event pump, which then share it as they should).
ClickPacing& sharedClickPacing();

// Everything a run needs from the system around it. The brake, the display, the pacing, the watch of the
// program drawn in, the keyboard and the ending flag may be left out.
struct RunSeam {
    platform::Pointer& pointer;
    Delay& delay;
    EventPump& pump;
    Notifier& notifier;
    platform::MouseBrake& brake = platform::noMouseBrake();
    RunDisplay& display = noRunDisplay();
    // Where the next click's wait counts from; shared with the runs started inside this one's event pump.
    ClickPacing& pacing = sharedClickPacing();
    // The program under the pointer: nothing is sent before it has handled what was sent before.
    platform::TargetWatch& target = platform::noTargetWatch();
    // No click goes out while the user holds a modifier key.
    platform::Keyboard& keyboard = platform::noKeyboard();
    // Where the run keeps what it drew, for a check afterwards; none keeps nothing.
    RunRecorder* recorder = nullptr;
    // Set when the program is ending (closed, Exit, asked to end by the system, even from outside the
    // event loop): the run stops before its next click or move, as it does for the brake.
    const std::atomic<bool>& ending = neverEnding();
};

} // namespace murivo
