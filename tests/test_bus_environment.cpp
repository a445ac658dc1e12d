// What a test program reaches of the machine it runs on: no bus but its own. A small test program
// (tools/bus_probe.cpp) runs in the situations a machine can be in: no bus address and a dbus-launch that
// fails (no dbus-x11) or that starts a bus (dbus-x11 installed), a user session bus in
// DBUS_SESSION_BUS_ADDRESS or in XDG_RUNTIME_DIR. The buses here stand in for the machine's: each is a
// dbus-daemon of this test, which counts who connected to it, and dbus-launch is a script that notes
// each start. The same program built without leaving the desktop session shows that each situation is
// one where a test program did reach the machine's bus.
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace murivo::test;

namespace {

// A bus of the machine's, standing in for the user's session bus.
class MachineBus {
public:
    explicit MachineBus(const QByteArray& address = "unix:tmpdir=/tmp")
        : m_daemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address,
                    "--print-address=%fd"}) {}

    bool running() const { return m_daemon.running(); }
    QString address() const { return QString::fromLatin1(m_daemon.readyLine()); }

    // How many connections the bus has taken so far, this one included: dbus-daemon gives each
    // connection the unique name ":1.<n>", counting up from 0. -1 when the bus cannot be reached.
    int connectionsSoFar() const {
        const QString name = QStringLiteral("count-%1").arg(++m_asked);
        int count = -1;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address(), name);
            const QString unique = bus.baseService();
            if (bus.isConnected() && unique.startsWith(QLatin1String(":1."))) {
                count = unique.mid(3).toInt() + 1;
            }
        }
        QDBusConnection::disconnectFromBus(name);
        return count;
    }

private:
    ChildProcess m_daemon;
    mutable int m_asked = 0;
};

// How many processes still run with this variable in their environment: those a probe left behind.
int processesWith(const QByteArray& variable) {
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (entry.front().isDigit() && environ.open(QIODevice::ReadOnly) &&
            environ.readAll().split('\0').contains(variable)) {
            ++count;
        }
    }
    return count;
}

enum class Machine {
    NoBusNoDbusX11,   // no bus address, and dbus-launch fails
    NoBusWithDbusX11, // no bus address, and dbus-launch starts a session bus
    SessionBusInEnvironment,
    UserBusInRuntimeDir,
};

struct Outcome {
    bool ran = false;
    int exitCode = -1;
    QString output;
    bool launched = false;
    int machineBusClients = 0;
    int leftRunning = 0; // processes it started that outlive it (a bus dbus-launch started)
};

} // namespace

Q_DECLARE_METATYPE(Machine)

class TestBusEnvironment : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aTestProgramReachesNoBusButItsOwn_data();
    void aTestProgramReachesNoBusButItsOwn();

private:
    Outcome runProbe(Machine machine, const QString& program, const QStringList& arguments);
    QTemporaryDir m_dir;
    const char* m_noAutolaunchWitness = nullptr; // why the unconfined autolaunch rows cannot run here
    int m_runs = 0;
};

void TestBusEnvironment::initTestCase() {
    QVERIFY(m_dir.isValid());
    // What an unconfined program's autolaunch does can be seen only where libdbus starts the stand-in:
    // on a machine with an id (none, no autolaunch) and without dbus-x11 (else it starts its own).
    if (!QFile::exists(QStringLiteral("/etc/machine-id")) &&
        !QFile::exists(QStringLiteral("/var/lib/dbus/machine-id"))) {
        m_noAutolaunchWitness = "this machine has no machine id, so libdbus never starts dbus-launch";
    } else if (QFile::exists(QStringLiteral("/usr/bin/dbus-launch"))) {
        m_noAutolaunchWitness =
            "dbus-x11 is installed here: libdbus would start its own dbus-launch, not the "
            "stand-in, and leave a bus running";
    }
}

Outcome TestBusEnvironment::runProbe(Machine machine, const QString& program, const QStringList& arguments) {
    Outcome outcome;
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir(runtime).removeRecursively();
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString launches = m_dir.filePath(QStringLiteral("launches"));
    QFile::remove(launches);

    std::unique_ptr<MachineBus> bus;
    if (machine == Machine::UserBusInRuntimeDir) {
        bus = std::make_unique<MachineBus>(("unix:path=" + runtime + "/bus").toLocal8Bit());
    } else if (machine != Machine::NoBusNoDbusX11) {
        bus = std::make_unique<MachineBus>();
    }
    if (bus && !bus->running()) {
        return outcome;
    }

    // dbus-launch as libdbus finds it where dbus-x11 is not installed: on PATH. It notes each start,
    // and answers as the real one does with the address of the bus it started, or fails.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile launcher(bin + QStringLiteral("/dbus-launch"));
    if (!launcher.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return outcome;
    }
    QByteArray script = "#!/bin/sh\necho \"$*\" >> '" + launches.toLocal8Bit() + "'\n";
    script += machine == Machine::NoBusWithDbusX11 ? "printf '%s\\0' '" + bus->address().toLocal8Bit() + "'\n"
                                                   : QByteArray("exit 1\n");
    launcher.write(script);
    launcher.close();
    launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The machine's environment, as a test program finds it when started from a desktop or from CI.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
    if (machine == Machine::SessionBusInEnvironment) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    }
    // The unconfined program leaks the buffer of a failed autolaunch; that is not what is looked at here.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           (program.endsWith(QLatin1String("_unconfined")) ? ":detect_leaks=0" : ""));

    const int before = bus ? bus->connectionsSoFar() : 0;
    // Everything the probe starts inherits this mark.
    const QString run = QStringLiteral("%1.%2").arg(++m_runs).arg(QCoreApplication::applicationPid());
    environment.insert(QStringLiteral("MURIVO_BUS_PROBE_RUN"), run);
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(program, arguments);
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return outcome;
    }
    outcome.ran = probe.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = probe.exitCode();
    outcome.output = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    outcome.launched = QFile::exists(launches);
    outcome.leftRunning = processesWith("MURIVO_BUS_PROBE_RUN=" + run.toLatin1());
    outcome.machineBusClients = bus ? bus->connectionsSoFar() - before - 1 : 0;
    return outcome;
}

void TestBusEnvironment::aTestProgramReachesNoBusButItsOwn_data() {
    QTest::addColumn<Machine>("machine");
    QTest::addColumn<bool>("confined");
    QTest::addColumn<bool>("privateBus");
    QTest::addColumn<bool>("launches");
    QTest::addColumn<bool>("reachesMachineBus");
    QTest::addColumn<bool>("sessionConnected");

    // A test program as built now: no bus but the one it starts itself.
    QTest::newRow("no bus address, without dbus-x11")
        << Machine::NoBusNoDbusX11 << true << false << false << false << false;
    QTest::newRow("no bus address, with dbus-x11")
        << Machine::NoBusWithDbusX11 << true << false << false << false << false;
    QTest::newRow("a session bus in the environment")
        << Machine::SessionBusInEnvironment << true << false << false << false << false;
    QTest::newRow("a user bus in XDG_RUNTIME_DIR")
        << Machine::UserBusInRuntimeDir << true << false << false << false << false;
    QTest::newRow("its own bus, without dbus-x11")
        << Machine::NoBusNoDbusX11 << true << true << false << false << true;
    QTest::newRow("its own bus, with dbus-x11")
        << Machine::NoBusWithDbusX11 << true << true << false << false << true;
    QTest::newRow("its own bus, a session bus in the environment")
        << Machine::SessionBusInEnvironment << true << true << false << false << true;

    // The same program without leaving the desktop session: each situation is a real one.
    QTest::newRow("unconfined: no bus address, without dbus-x11")
        << Machine::NoBusNoDbusX11 << false << false << true << false << false;
    QTest::newRow("unconfined: no bus address, with dbus-x11")
        << Machine::NoBusWithDbusX11 << false << false << true << true << true;
    QTest::newRow("unconfined: a session bus in the environment")
        << Machine::SessionBusInEnvironment << false << false << false << true << true;
    QTest::newRow("unconfined: a user bus in XDG_RUNTIME_DIR")
        << Machine::UserBusInRuntimeDir << false << false << false << true << true;
}

void TestBusEnvironment::aTestProgramReachesNoBusButItsOwn() {
    QFETCH(Machine, machine);
    QFETCH(bool, confined);
    QFETCH(bool, privateBus);
    QFETCH(bool, launches);
    QFETCH(bool, reachesMachineBus);
    QFETCH(bool, sessionConnected);

    const bool autolaunches = machine == Machine::NoBusNoDbusX11 || machine == Machine::NoBusWithDbusX11;
    if (!confined && autolaunches && m_noAutolaunchWitness != nullptr) {
        QSKIP(m_noAutolaunchWitness);
    }
    const Outcome outcome = runProbe(
        machine, confined ? QStringLiteral(MURIVO_BUS_PROBE) : QStringLiteral(MURIVO_BUS_PROBE_UNCONFINED),
        privateBus ? QStringList{QStringLiteral("--private-bus")} : QStringList{});
    QVERIFY2(outcome.ran, "the probe or a bus of its machine did not run");
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.launched, launches);
    QCOMPARE(outcome.leftRunning, 0);
    QCOMPARE(outcome.machineBusClients > 0, reachesMachineBus);
    QVERIFY2(outcome.output.startsWith(QStringLiteral("session %1").arg(sessionConnected ? 1 : 0)),
             qPrintable(outcome.output));
}

QTEST_GUILESS_MAIN(TestBusEnvironment)
#include "test_bus_environment.moc"
