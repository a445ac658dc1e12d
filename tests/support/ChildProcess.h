#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

namespace murivo::test {

// A helper program started for the whole test process (an X server, a message bus), stopped when this
// goes out of scope. It is handed the write end of a pipe as the number in place of "%fd" among its
// arguments, and says it is ready by writing one line there.
class ChildProcess {
public:
    // Starts the program and waits (up to 20 s) for its line; quiet keeps its output off the terminal.
    ChildProcess(const QList<QByteArray>& arguments, bool quiet = true);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The line it wrote, without the line end.
    QByteArray readyLine() const { return m_line; }

private:
    pid_t m_pid = -1;
    QByteArray m_line;
};

} // namespace murivo::test
