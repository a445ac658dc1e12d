#pragma once

#include "tests/support/XClient.h"

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace murivo::test {

// Runs a program to its end (20 s at most): its standard output, trimmed.
QString outputOf(const QString& program, const QStringList& arguments);
// The visible top-level windows of a process, by xdotool, as window ids in decimal.
QStringList windowsOf(qint64 pid);
// Where a window's client area lies on the screen, by xdotool.
QPoint originOf(const QString& window);
// What a window manager sends when the user closes a window (Alt+F4, the close button).
void askToClose(const XClient& client, xcb_window_t window);

// The real program started in a folder (where its open dialog opens), its main window and the way to
// load a picture from that folder through the dialog, as a user does with the mouse and keyboard.
class RunningProgram {
public:
    RunningProgram(const QString& executable, const QString& folder,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    QProcess& process() { return m_process; }
    // Empty when no main window came up.
    QString mainWindow() const { return m_main; }
    QPoint origin() const { return m_origin; }
    // Moves the pointer to a point of the main window's client area and clicks there.
    void clickAt(XClient& hand, QPoint at) const;
    // Load Picture, the file's name typed into the dialog, Return; true once the dialog has closed.
    bool loadPicture(XClient& hand, const QString& name);

private:
    QProcess m_process;
    QString m_main;
    QPoint m_origin;
};

} // namespace murivo::test
