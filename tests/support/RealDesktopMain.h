#pragma once

#include <QApplication>
#include <QTest>

namespace murivo::test {

// The main() of a test on a real desktop (KdeDesktop, GnomeDesktop): the desktop first, before the
// application object that connects to it, then the test object's slots.
template <class Desktop, class Test>
int runOnRealDesktop(int argc, char** argv, Desktop*& desktop, const char* name) {
    Desktop started;
    if (!started.running()) {
        qCritical("%s did not start: %s", name, qPrintable(started.error()));
        return 1;
    }
    desktop = &started;
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt 6.4 never frees the touch devices XWayland announces (QXcbConnection::xi2SetupSlavePointerDevice),
    // which the sanitizer build reports as leaks; nothing here goes through Qt's own pointer input.
    qputenv("QT_XCB_NO_XI2", "1");
    QApplication app(argc, argv);
    Test test;
    const int failed = QTest::qExec(&test, argc, argv);
    desktop = nullptr;
    return failed;
}

} // namespace murivo::test
