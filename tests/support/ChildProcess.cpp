/*
 * Forks and runs one program, then blocks in the constructor until it writes a full line on the
 * pipe or fails to. m_pid carries the outcome: it is positive after success and -1 after a failed
 * start, which also tells the destructor whether there is a process to stop and reap.
 */
#include "tests/support/ChildProcess.h"

#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace murivo::test {

ChildProcess::ChildProcess(const QList<QByteArray>& arguments, bool quiet) {
    int pipeFds[2];
    if (arguments.isEmpty() || pipe(pipeFds) != 0) {
        return;
    }
    QList<QByteArray> args = arguments;
    for (QByteArray& arg : args) {
        arg.replace("%fd", QByteArray::number(pipeFds[1]));
    }
    // The pointers lead into args, so args must stay alive and unchanged until execvp has used
    // them.
    std::vector<char*> argv;
    for (QByteArray& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            if (quiet) {
                dup2(devnull, STDERR_FILENO);
            }
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Without this close the parent would hold a write end itself, and a child that exits early
    // would not end the read.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return;
    }
    m_pid = pid;
    QByteArray line;
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    while (!line.endsWith('\n') && poll(&waitFor, 1, 20000) > 0) {
        char c = 0;
        if (read(pipeFds[0], &c, 1) != 1) {
            break;
        }
        line.append(c);
    }
    close(pipeFds[0]);
    if (!line.endsWith('\n')) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_line = line.trimmed();
}

ChildProcess::~ChildProcess() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            return;
        }
        QThread::msleep(20);
    }
    // Reached after about 2 s (100 waits of 20 ms) without an exit.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

} // namespace murivo::test
