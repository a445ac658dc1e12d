#pragma once

#include <functional>
#include <string>

namespace murivo::platform {

// The desktop's own notification service, for the balloons of a tray icon that the desktop shows through
// it. Each balloon replaces the one before it, so that a run's progress never piles up in the desktop's
// history.
class Notifications {
public:
    // One balloon: title and text in UTF-8, shown for ms milliseconds.
    struct Note {
        std::string title;
        std::string text;
        int ms = 0;
    };
    using FailedHandler = std::function<void(const Note& note)>;

    virtual ~Notifications() = default;
    // True when a tray icon made now lives in a host that turns its balloons into desktop notifications
    // (a StatusNotifier host), and the service is there to take Murivo's own in their place.
    virtual bool takesTrayBalloons() = 0;
    // True when a StatusNotifier host is on the bus but does not answer: a tray icon made now would wait
    // for it without end (Qt's own calls to it have no time limit), so none is made.
    virtual bool trayHostSilent() { return false; }
    // Shows the note in place of the one shown before. Notes of less than 10000 ms are withdrawn after
    // that time; longer ones are left for the desktop to withdraw.
    virtual void show(const Note& note) = 0;
    // Withdraws the note shown last.
    virtual void close() = 0;
    // Sets what is called with a note the service refused or did not answer, so that it can be shown
    // another way.
    virtual void setFailedHandler(FailedHandler handler) = 0;
};

} // namespace murivo::platform
