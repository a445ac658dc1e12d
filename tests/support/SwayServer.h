#pragma once

#include "tests/support/ChildProcess.h"

#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace murivo::test {

// A private Wayland compositor for one test process: sway on the headless backend with the given
// outputs (desktop rectangles, named HEADLESS-1, HEADLESS-2, ... in order), in a runtime folder of its
// own, stopped when this goes out of scope. sway will not run as root: a root test process runs it as
// the user nobody. XDG_RUNTIME_DIR and WAYLAND_DISPLAY point at it while it runs.
class SwayServer {
public:
    explicit SwayServer(const std::vector<QRect>& outputs = {QRect(0, 0, 1600, 1000)});

    bool running() const { return m_server && m_server->running() && !m_socket.isEmpty(); }
    QString error() const { return m_error; }
    // The Wayland socket's name in the runtime folder.
    QString socket() const { return m_socket; }
    QString runtimeDir() const { return m_runtime.path(); }
    // Runs a sway command through its IPC socket (swaymsg); true when sway accepted it.
    bool command(const QString& command) const;

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<ChildProcess> m_server;
    QString m_socket;
    QString m_error;
};

} // namespace murivo::test
