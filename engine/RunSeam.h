#pragma once

#include "platform/Pointer.h"

#include <QImage>
#include <QString>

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

class ClickPacing;

// Everything a run needs from the system around it.
struct RunSeam {
    platform::Pointer& pointer;
    Delay& delay;
    EventPump& pump;
    Notifier& notifier;
    // Where the next click's wait counts from; shared with the runs started inside this one's event pump.
    ClickPacing& pacing;
};

} // namespace murivo
