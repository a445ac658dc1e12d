// Starting the program where there is no desktop to reach: a clear message and exit code 1, never
// Qt's abort.
#include <QProcess>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void noDesktopGivesAClearMessage_data();
    void noDesktopGivesAClearMessage();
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

QTEST_APPLESS_MAIN(TestStartup)
#include "test_startup.moc"
