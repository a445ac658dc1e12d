#pragma once

#include "tests/support/XClient.h"

#include <QSignalSpy>
#include <QStringList>

#include <cstdint>

namespace murivo::test {

// The titles of the notifications a spy on TrayIcon::notified (title, text, milliseconds) has seen.
QStringList titles(const QSignalSpy& spy);

// Taps the key on the keyboard client (with Ctrl held when asked) and waits until one more notification
// with the title has come. Keys are handled while events are processed, so a run the key starts is over
// when this returns.
void tapAndWaitFor(XClient& keyboard, std::uint32_t keysym, bool withControl, QSignalSpy& spy,
                   const QString& title);

} // namespace murivo::test
