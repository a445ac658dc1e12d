#include "XvfbServer.h"

#include <QByteArray>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murivo::test {

XvfbServer::XvfbServer(int width, int height) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        m_error = QStringLiteral("pipe failed");
        return;
    }
    const QByteArray screen = QByteArray::number(width) + 'x' + QByteArray::number(height) + "x24";
    const QByteArray fd = QByteArray::number(pipeFds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            if (qEnvironmentVariableIsEmpty("MURIVO_XVFB_VERBOSE")) {
                dup2(devnull, STDERR_FILENO);
            }
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen.constData(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        m_error = QStringLiteral("fork failed");
        return;
    }
    m_pid = pid;
    // Xvfb writes the display number it chose, then a newline, once it accepts connections.
    QByteArray number;
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    while (!number.endsWith('\n') && poll(&waitFor, 1, 20000) > 0) {
        char c = 0;
        if (read(pipeFds[0], &c, 1) != 1) {
            break;
        }
        number.append(c);
    }
    close(pipeFds[0]);
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb did not start (is it installed?)");
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", m_display.toLatin1());
    // Nothing of the user's desktop may leak in: no session bus, no Wayland.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
}

XvfbServer::~XvfbServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                return;
            }
            QThread::msleep(20);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace murivo::test
