// Starting the program where there is no desktop to reach: a clear message and exit code 1, never
// Qt's abort. And starting it while the X server resets, as one without -noreset does when its last
// client has just left: the program starts.
#include "tests/support/XvfbServer.h"

#include <QProcess>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void noDesktopGivesAClearMessage_data();
    void noDesktopGivesAClearMessage();
    void startsWhileTheServerResets();
};

void TestStartup::noDesktopGivesAClearMessage_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("message");
    QTest::newRow("DISPLAY empty") << ""
                                   << "no X display is set (DISPLAY is empty)";
    QTest::newRow("a display that does not answer") << ":987"
                                                    << "cannot reach the X display \":987\"";
}

void TestStartup::noDesktopGivesAClearMessage() {
    QFETCH(QString, display);
    QFETCH(QString, message);
    QProcess murivo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    murivo.setProcessEnvironment(environment);
    murivo.start(QStringLiteral(MURIVO_EXECUTABLE), {});
    QVERIFY(murivo.waitForFinished(20000));
    QCOMPARE(murivo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(murivo.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(murivo.readAllStandardError());
    QVERIFY2(said.contains(message), qPrintable(said));
}

void TestStartup::startsWhileTheServerResets() {
    murivo::test::XvfbServer server(640, 480, murivo::test::XvfbServer::LastClientGone::Reset);
    QVERIFY2(server.running(), qPrintable(server.error()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QStringList failed;
    // Each start comes right after the program before it was killed: it was the server's only client,
    // so the server is resetting as the next one starts.
    for (int start = 0; start < 16; ++start) {
        QProcess murivo;
        murivo.setProcessEnvironment(environment);
        murivo.start(QStringLiteral(MURIVO_EXECUTABLE), {});
        QVERIFY(murivo.waitForStarted());
        if (murivo.waitForFinished(1000)) {
            failed << QStringLiteral("start %1 ended (%2 %3): %4")
                          .arg(start)
                          .arg(murivo.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                          : QStringLiteral("exit"))
                          .arg(murivo.exitCode())
                          .arg(QString::fromLocal8Bit(murivo.readAllStandardError()).trimmed());
        } else {
            murivo.kill();
            murivo.waitForFinished();
        }
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

QTEST_APPLESS_MAIN(TestStartup)
#include "test_startup.moc"
