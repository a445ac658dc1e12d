/*
 * Drives a real program through its X windows. xdotool, run as a child process for each question,
 * lists a process's visible windows and tells their place, while clicks and the close request go
 * over the XClient connection. RunningProgram's constructor finds the main window and its origin,
 * and clickAt and loadPicture build on both, so mainWindow() must be non-empty before they are
 * used. Dialogs are recognised by the number of visible windows: one is the main window alone, two
 * means a dialog is open.
 */
#include "tests/support/ProgramWindows.h"

#include <QRegularExpression>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace murivo::test {

QString outputOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A program that fails to start or overruns still yields whatever it printed, perhaps an empty
    // string, so callers see no separate error.
    process.waitForFinished(20000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QStringList windowsOf(qint64 pid) {
    return outputOf(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QPoint originOf(const QString& window) {
    const QString shell = outputOf(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("X=(-?\\d+)")).match(shell);
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("Y=(-?\\d+)")).match(shell);
    // Without a match the captured text is empty and toInt() gives 0, so an unknown window reads
    // as (0, 0).
    return {x.captured(1).toInt(), y.captured(1).toInt()};
}

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet. The reply belongs to the
    // caller, hence the free().
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

} // namespace

void askToClose(const XClient& client, xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(client.connection(), "WM_PROTOCOLS");
    message.data.data32[0] = atom(client.connection(), "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(client.connection(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    client.sync();
}

RunningProgram::RunningProgram(const QString& executable, const QString& folder,
                               const QProcessEnvironment& environment) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(folder);
    m_process.start(executable, {});
    if (!m_process.waitForStarted()) {
        return;
    }
    QStringList windows;
    // The predicate refreshes the list at each poll, so after success it holds the one window
    // found.
    if (QTest::qWaitFor([&] { return (windows = windowsOf(m_process.processId())).size() == 1; },
                        60000)) { // slow under the sanitizers
        m_main = windows.constFirst();
        m_origin = originOf(m_main);
    }
}

void RunningProgram::clickAt(XClient& hand, QPoint at) const {
    // The origin was read once at start: with it at (100, 50), the point (48, 506) is clicked at
    // (148, 556), and a window moved since would be missed.
    hand.movePointer(m_origin.x() + at.x(), m_origin.y() + at.y());
    hand.clickButton(1);
}

bool RunningProgram::loadPicture(XClient& hand, const QString& name) {
    clickAt(hand, {8 + 40, 478 + 16 + 12}); // Load Picture, in the panel at (0, 478)
    QStringList windows;
    if (!QTest::qWaitFor([&] { return (windows = windowsOf(m_process.processId())).size() == 2; }, 20000)) {
        return false;
    }
    const QString dialog = windows.constFirst() == m_main ? windows.constLast() : windows.constFirst();
    // The name is typed only once the dialog has the keyboard: on a busy machine it takes it late.
    if (!QTest::qWaitFor([&] { return outputOf(QStringLiteral("xdotool"), {"getwindowfocus"}) == dialog; },
                         20000)) {
        return false;
    }
    QTest::qWait(100);
    QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "5", name});
    // Return opens it; a Return the name's completion list took first is pressed again.
    for (int tries = 0; tries < 4; ++tries) {
        QProcess::execute(QStringLiteral("xdotool"), {"key", "Return"});
        if (QTest::qWaitFor([&] { return windowsOf(m_process.processId()).size() == 1; }, 5000)) {
            return true;
        }
    }
    return false;
}

} // namespace murivo::test
