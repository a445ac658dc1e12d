#include "DbusSession.h"

#include <QByteArray>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murivo::test {

DbusSession::DbusSession() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return;
    }
    const QByteArray printAddress = "--print-address=" + QByteArray::number(pipeFds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", printAddress.constData(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return;
    }
    QByteArray address;
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    while (!address.endsWith('\n') && poll(&waitFor, 1, 10000) > 0) {
        char c = 0;
        if (read(pipeFds[0], &c, 1) != 1) {
            break;
        }
        address.append(c);
    }
    close(pipeFds[0]);
    m_pid = pid;
    if (!address.endsWith('\n')) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_address = QString::fromLatin1(address.trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
}

DbusSession::~DbusSession() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace murivo::test
