/*
 * Turns exceptions into the text the user sees and hands it to one replaceable sink shared by the
 * whole program. reportError() passes on what messageOf() returns, without a closing full stop;
 * the default sink adds that through errorBoxText() before it writes to stderr.
 */
#include "failure/Failure.h"

#include <cstdio>
#include <new>

namespace murivo {

namespace {

ErrorSink& errorSink() {
    static ErrorSink sink = [](const QString& message) {
        std::fprintf(stderr, "murivo: %s\n", qUtf8Printable(errorBoxText(message)));
    };
    return sink;
}

} // namespace

Failure::Failure(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message) {}

QString Failure::message() const {
    return m_message;
}

QString errorBoxText(const QString& message) {
    // The empty check comes first because back() needs a character. "Disk full" gains a stop, as
    // "l" sorts after "."; "Stop!" stays as it is, as "!" sorts before it.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

QString messageOf(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return QStringLiteral("Out of memory");
    }
    if (const auto* failure = dynamic_cast<const Failure*>(&error)) {
        return failure->message();
    }
    return QString::fromStdString(error.what());
}

void setErrorSink(ErrorSink sink) {
    errorSink() = std::move(sink);
}

void reportError(const std::exception& error) noexcept {
    try {
        const ErrorSink sink = errorSink(); // a copy: the sink may replace itself while its box is open
        if (sink) {
            sink(messageOf(error));
        }
    } catch (...) {
        // Reached when the sink, or building its message, throws; a fixed string needs no QString
        // here.
        std::fputs("murivo: an error could not be shown\n", stderr);
    }
}

void OneErrorBox::report(const std::exception& error) noexcept {
    if (m_open) {
        return;
    }
    m_open = true;
    reportError(error); // the box's own event loop may bring the next failure here
    m_open = false;
}

} // namespace murivo
