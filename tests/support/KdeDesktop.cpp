#include "tests/support/KdeDesktop.h"

#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murivo::test {

namespace {

const QByteArray socketName = "murivo-kde";

} // namespace

KdeDesktop::KdeDesktop() {
    if (!m_session.running()) {
        m_error = m_session.error();
        return;
    }
    // Plasma gives Ctrl+F10 and Ctrl+F7 to KWin's Present Windows; a user who wants them for Murivo gives
    // them up in System Settings (Shortcuts, KWin), which writes this.
    if (!m_session.writeHomeFile(QStringLiteral(".config/kglobalshortcutsrc"),
                                 "[kwin]\n"
                                 "ExposeAll=none,Ctrl+F10\tLaunch (C),Toggle Present Windows (All desktops)\n"
                                 "ExposeClass=none,Ctrl+F7,Toggle Present Windows (Window class)\n")) {
        m_error = QStringLiteral("cannot write KDE's shortcut settings");
        return;
    }
    // KWin from a copy of its own: the installed one carries a file capability (CAP_SYS_RESOURCE), and
    // where the bounding set lacks it (a container) the kernel refuses to start it at all.
    const QString kwin = m_session.folder() + QStringLiteral("/kwin_wayland");
    if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), kwin)) {
        m_error = QStringLiteral("kwin_wayland is not installed");
        return;
    }
    chmod(QFile::encodeName(kwin).constData(), 0755);
    // The key presser runs as nobody too (KWin offers its fake input to its own user only), from a folder
    // nobody may enter: the build's may be closed to other users.
    if (!QFile::copy(QStringLiteral(MURIVO_TEST_TOOLS "/kde_keys"), keyPresser())) {
        m_error = QStringLiteral("the key presser (tests/tools/kde_keys) is not built");
        return;
    }
    chmod(QFile::encodeName(keyPresser()).constData(), 0755);
    // Started once XWayland is up, with its DISPLAY: says which display that is.
    m_kwin = m_session.asNobody({QFile::encodeName(kwin), "--virtual", "--output-count", "2", "--width",
                                 "1600", "--height", "1000", "--xwayland", "--socket", socketName,
                                 "--no-lockscreen", "bash -c 'echo \"$DISPLAY\" >&%fd'"},
                                {"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"});
    if (!m_kwin->running() || m_kwin->readyLine().isEmpty()) {
        m_error = QStringLiteral("kwin_wayland did not start");
        return;
    }
    const QByteArray display = m_kwin->readyLine();
    // XWayland lets in KWin's user only: this process's user too.
    if (!DesktopSession::runAsNobody(
            {QStringLiteral("env"), QStringLiteral("DISPLAY=") + QString::fromLatin1(display),
             QStringLiteral("xhost"),
             QStringLiteral("+si:localuser:") + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name)})) {
        m_error = QStringLiteral("XWayland would not let this user in (xhost)");
        return;
    }
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", socketName);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_session.runtime()));
    qputenv("XDG_SESSION_TYPE", "wayland");
}

KdeDesktop::~KdeDesktop() {
    // The portal and its backend first, KWin last: each needs what comes after it.
    m_session.stopFront();
    m_backend.reset();
    m_kwin.reset();
}

bool KdeDesktop::startPortal() {
    if (!running()) {
        return false;
    }
    if (m_session.startPipeWire()) {
        m_backend = m_session.startedAsNobody({"/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"},
                                              {"WAYLAND_DISPLAY=" + socketName, "QT_QPA_PLATFORM=wayland"});
        if (m_session.startPortalFrontend(QStringLiteral("org.freedesktop.impl.portal.desktop.kde"))) {
            return true;
        }
    }
    m_error = m_session.error();
    return false;
}

QString KdeDesktop::keyPresser() const {
    return m_session.folder() + QStringLiteral("/kde_keys");
}

bool KdeDesktop::pressKeys(const QStringList& keys) const {
    return DesktopSession::runAsNobody(QStringList{keyPresser()} + keys);
}

} // namespace murivo::test
