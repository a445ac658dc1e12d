/*
 * Writes a sway configuration into a private runtime folder, starts sway there through
 * ChildProcess, and then points this process's environment at the new socket. The constructor
 * takes these steps in order and returns at the first failure with the reason in m_error and
 * m_socket still empty, so running() stays false. command() depends on the same folder: it looks
 * up sway's IPC socket there and hands it to swaymsg.
 */
#include "tests/support/SwayServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murivo::test {

SwayServer::SwayServer(const std::vector<QRect>& outputs) {
    if (!m_runtime.isValid()) {
        m_error = QStringLiteral("no temporary folder for the compositor");
        return;
    }
    const QByteArray dir = QFile::encodeName(m_runtime.path());
    QList<QByteArray> asUser;
    // sway has to create its sockets in this folder under its own user, so root gives the folder
    // away before the start.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        const group* nogroup = getgrnam("nogroup");
        if (nobody == nullptr || nogroup == nullptr ||
            chown(dir.constData(), nobody->pw_uid, nogroup->gr_gid) != 0) {
            m_error = QStringLiteral("cannot hand the runtime folder to the user nobody");
            return;
        }
        asUser = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    chmod(dir.constData(), 0700);

    // The configuration: the outputs, no decorations, no X server; once it is up, sway's first command
    // writes the socket's name to the pipe ChildProcess waits on.
    QByteArray config = "default_border none\nxwayland disable\nfocus_follows_mouse no\n";
    // A second output QRect(1600, 0, 1600, 1000) becomes "output HEADLESS-2 mode 1600x1000
    // position 1600 0".
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const QRect& r = outputs[i];
        config += "output HEADLESS-" + QByteArray::number(qulonglong(i) + 1) + " mode " +
                  QByteArray::number(r.width()) + "x" + QByteArray::number(r.height()) + " position " +
                  QByteArray::number(r.x()) + " " + QByteArray::number(r.y()) + "\n";
    }
    // The shell fills in both variables first and eval then parses the result, for example echo
    // "wayland-1" >&5, so the descriptor number is plain text by the time the redirection is read.
    config += "exec sh -c 'eval \"echo \\\"$WAYLAND_DISPLAY\\\" >&$MURIVO_READY_FD\"'\n";
    const QString configPath = m_runtime.filePath(QStringLiteral("config"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        m_error = QStringLiteral("cannot write the compositor's configuration");
        return;
    }
    file.close();
    // When root wrote the file, nobody must still be able to read it.
    chmod(QFile::encodeName(configPath).constData(), 0644);

    // The order matters: env changes the environment of whatever follows it, so setpriv, when
    // used, and sway both inherit these values.
    QList<QByteArray> arguments{"env",
                                "-u",
                                "WAYLAND_DISPLAY",
                                "-u",
                                "DISPLAY",
                                "MURIVO_READY_FD=%fd",
                                "WLR_BACKENDS=headless",
                                "WLR_RENDERER=pixman",
                                "WLR_LIBINPUT_NO_DEVICES=1",
                                "WLR_HEADLESS_OUTPUTS=" + QByteArray::number(qulonglong(outputs.size())),
                                "XDG_RUNTIME_DIR=" + dir,
                                "HOME=" + dir};
    arguments += asUser;
    arguments += {"sway", "-c", QFile::encodeName(configPath)};
    m_server = std::make_unique<ChildProcess>(arguments, qEnvironmentVariableIsEmpty("MURIVO_SWAY_VERBOSE"));
    if (!m_server->running()) {
        m_error = QStringLiteral("sway did not start (is it installed?)");
        return;
    }
    m_socket = QString::fromLocal8Bit(m_server->readyLine());
    // Set only after a successful start, so a failed one leaves the process's environment as it
    // was.
    qputenv("XDG_RUNTIME_DIR", dir);
    qputenv("WAYLAND_DISPLAY", m_socket.toLocal8Bit());
}

bool SwayServer::command(const QString& command) const {
    // QDir::System is needed because a socket is not a regular file and QDir::Files alone would
    // pass it over.
    const QStringList sockets =
        QDir(m_runtime.path()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System | QDir::Files);
    if (sockets.isEmpty()) {
        return false;
    }
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"),
                  {QStringLiteral("-s"), m_runtime.filePath(sockets.first()), command});
    return swaymsg.waitForFinished(10000) && swaymsg.exitCode() == 0;
}

} // namespace murivo::test
