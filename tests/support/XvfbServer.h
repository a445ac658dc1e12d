#pragma once

#include "tests/support/ChildProcess.h"

#include <QString>

namespace murivo::test {

// A private X server for one test process: Xvfb on a display number it picks itself (-displayfd),
// stopped when this goes out of scope. DISPLAY points at it while it runs.
class XvfbServer {
public:
    // How the server behaves when its last client leaves: it goes on as it is, or it resets (as an X
    // server started without -noreset does, closing down and starting over).
    enum class LastClientGone { GoOn, Reset };
    explicit XvfbServer(int width = 1600, int height = 1000,
                        LastClientGone lastClientGone = LastClientGone::GoOn);

    bool running() const { return m_server.running() && !m_display.isEmpty(); }
    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    ChildProcess m_server;
    QString m_display;
    QString m_error;
};

} // namespace murivo::test

// A Qt Test main that starts a private Xvfb before the QApplication, so that tests run against a real
// X server without touching the user's desktop.
#define MURIVO_X11_TEST_MAIN(TestObject)                                                                     \
    int main(int argc, char** argv) {                                                                        \
        murivo::test::XvfbServer xvfb;                                                                       \
        if (!xvfb.running()) {                                                                               \
            qCritical("cannot start Xvfb: %s", qPrintable(xvfb.error()));                                    \
            return 1;                                                                                        \
        }                                                                                                    \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                   \
        QApplication app(argc, argv);                                                                        \
        app.setApplicationName(QStringLiteral("Murivo"));                                                    \
        app.setQuitOnLastWindowClosed(false);                                                                \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
