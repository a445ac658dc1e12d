#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

namespace murivo {

// A failure the user is told about; its message is the final text for the error box.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message);
    // The message as it was given, every character kept (what() is its UTF-8 text, cut at a NUL).
    QString message() const;

private:
    QString m_message;
};

// The text of the error box for a message: "." is added when the last character sorts after ".".
QString errorBoxText(const QString& message);

// The message the user sees for any exception.
QString messageOf(const std::exception& error);

// Where failures that escape an event handler end; the application sets the error box here.
using ErrorSink = std::function<void(const QString& message)>;
void setErrorSink(ErrorSink sink);

// Hands an exception's message to the error sink; never throws.
void reportError(const std::exception& error) noexcept;

// The error box of a handler that comes back by itself (a timer): while the box of one of its failures is
// open, its next failures are not shown, so that boxes arriving again and again cannot pile up and lock
// the user out of the fields that would mend the cause.
class OneErrorBox {
public:
    // Hands the message to the error sink unless this box is open already; never throws.
    void report(const std::exception& error) noexcept;

private:
    bool m_open = false;
};

// Runs an event handler; whatever it throws ends in the error box (one at a time, when the handler has
// a box of its own) and the program goes on.
template <class Handler> void guarded(Handler&& handler, OneErrorBox* box = nullptr) noexcept {
    const auto report = [box](const std::exception& error) noexcept {
        if (box != nullptr) {
            box->report(error);
        } else {
            reportError(error);
        }
    };
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        report(error);
    } catch (...) {
        report(std::runtime_error("Unexpected error"));
    }
}

} // namespace murivo
