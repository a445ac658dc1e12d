// scripts/install-deps.sh, which run.sh, test.sh and CI call before building: it asks apt for nothing when
// every package of its lists is installed, installs only what is missing, and waits while another
// program holds apt's lock. The package manager here is a stand-in on PATH (dpkg-query, apt-get, sudo,
// id) that answers from a table of installed packages and notes every call; the lists are the real ones.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QStringList packagesIn(const QString& list) {
    QFile file(QStringLiteral(MURIVO_SOURCE_DIR "/scripts/") + list);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray name = line.trimmed().split(' ').constFirst();
        if (!name.isEmpty() && !name.startsWith('#')) {
            names << QString::fromLatin1(name);
        }
    }
    return names;
}

void writeProgram(const QString& path, const QByteArray& script) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + script);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class TestInstallDeps : public QObject {
    Q_OBJECT
private slots:
    void init();
    void installsOnlyWhatIsMissing_data();
    void installsOnlyWhatIsMissing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestInstallDeps::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QByteArray state = m_dir->path().toLocal8Bit();
    // Every call to the package manager, one line each.
    const QByteArray note = "echo \"$(basename \"$0\") $*\" >> '" + state + "/calls'\n";
    // dpkg-query -W -f='${Package} ${Status}\n' names...: the table's state of each name it knows.
    writeProgram(bin + QStringLiteral("/dpkg-query"),
                 "shift 2\nfor name in \"$@\"; do\n"
                 "  state=$(sed -n \"s/^$name //p\" '" +
                     state +
                     "/installed')\n"
                     "  [ -n \"$state\" ] && echo \"$name $state\"\ndone\nexit 0\n");
    // apt-get: refused while the lock is held (as many times as 'held' says, or for good), else done.
    writeProgram(bin + QStringLiteral("/apt-get"),
                 note + "held=$(cat '" + state +
                     "/held' 2>/dev/null || echo 0)\n"
                     "if [ \"$held\" = forever ] || [ \"$held\" -gt 0 ]; then\n"
                     "  [ \"$held\" = forever ] || echo $((held - 1)) > '" +
                     state +
                     "/held'\n"
                     "  echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 "
                     "(unattended-upgr)' >&2\n  exit 100\nfi\n"
                     "if [ \"$1\" = install ] && [ -e '" +
                     state +
                     "/unknown' ]; then echo \"E: Unable to locate package $4\" >&2; exit 100; fi\n"
                     "exit 0\n");
    writeProgram(bin + QStringLiteral("/sudo"), note + "exec \"$@\"\n");
    writeProgram(bin + QStringLiteral("/id"), "cat '" + state + "/uid'\n");
}

void TestInstallDeps::installsOnlyWhatIsMissing_data() {
    QTest::addColumn<QStringList>("lists");        // given to the script after scripts/packages.txt
    QTest::addColumn<QStringList>("notInstalled"); // "name" missing, "name=state" in another state
    QTest::addColumn<QString>("held"); // how often apt's lock is found held: a number or "forever"
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("unknown");      // apt does not know the package
    QTest::addColumn<QStringList>("calls"); // to the package manager, in order
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");

    const QStringList test{QStringLiteral("packages-test.txt")};
    const QStringList install{"apt-get update", "apt-get install -y --no-install-recommends xdotool"};
    QTest::newRow("run: all it needs installed, a test package half-configured")
        << QStringList{} << QStringList{"xdotool=install ok half-configured"} << "0"
        << "0" << false << QStringList{} << 0 << "apt is not needed";
    QTest::newRow("run: all it needs installed, no test package at all")
        << QStringList{} << packagesIn(QStringLiteral("packages-test.txt")) << "0"
        << "0" << false << QStringList{} << 0 << "apt is not needed";
    QTest::newRow("test: a half-configured test package is installed again")
        << test << QStringList{"xdotool=install ok half-configured"} << "0"
        << "0" << false << install << 0 << "installing xdotool";
    QTest::newRow("test: a removed package whose settings are left")
        << test << QStringList{"xdotool=deinstall ok config-files"} << "0"
        << "0" << false << install << 0 << "installing xdotool";
    QTest::newRow("run: a missing package, as a user: through sudo")
        << QStringList{} << QStringList{"cmake"} << "0"
        << "1000" << false
        << QStringList{"sudo env DEBIAN_FRONTEND=noninteractive apt-get update", "apt-get update",
                       "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "
                       "cmake",
                       "apt-get install -y --no-install-recommends cmake"}
        << 0 << "installing cmake";
    QTest::newRow("the lock held twice: waits, then installs")
        << test << QStringList{"xdotool"} << "2"
        << "0" << false << QStringList{"apt-get update", "apt-get update", install[0], install[1]} << 0
        << "another program holds apt's lock (process 4242 (unattended-upgr)); waiting for it";
    QTest::newRow("the lock held for good: gives up with a clear message")
        << test << QStringList{"xdotool"} << "forever"
        << "0" << false << QStringList{} << 100 << "packages-test.txt again";
    QTest::newRow("another failure: no waiting") << test << QStringList{"xdotool"} << "0"
                                                 << "0" << true << QStringList{"apt-get update", install[1]}
                                                 << 100 << "Unable to locate package xdotool";
}

void TestInstallDeps::installsOnlyWhatIsMissing() {
    QFETCH(QStringList, lists);
    QFETCH(QStringList, notInstalled);
    QFETCH(QString, held);
    QFETCH(QString, uid);
    QFETCH(bool, unknown);
    QFETCH(QStringList, calls);
    QFETCH(int, exitCode);
    QFETCH(QString, says);

    // Every package of every list installed, but those the row names.
    QStringList names = packagesIn(QStringLiteral("packages.txt"));
    QVERIFY(names.contains(QStringLiteral("cmake")));
    for (const QString& list : lists) {
        names += packagesIn(list);
    }
    QByteArray table;
    for (const QString& name : names) {
        QString state = QStringLiteral("install ok installed");
        for (const QString& entry : notInstalled) {
            if (entry == name) {
                state.clear();
            } else if (entry.startsWith(name + QLatin1Char('='))) {
                state = entry.mid(name.size() + 1);
            }
        }
        if (!state.isEmpty()) {
            table += name.toLatin1() + ' ' + state.toLatin1() + '\n';
        }
    }
    const auto put = [&](const char* name, const QByteArray& text) {
        QFile file(m_dir->filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    put("installed", table);
    put("held", held.toLatin1());
    put("uid", uid.toLatin1() + '\n');
    if (unknown) {
        put("unknown", "");
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), m_dir->filePath(QStringLiteral("bin")) + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    // Whole seconds: 2 lets it try again for more than one second.
    environment.insert(QStringLiteral("MURIVO_APT_LOCK_WAIT"), QStringLiteral("2"));
    environment.insert(QStringLiteral("MURIVO_APT_RETRY_SECONDS"), QStringLiteral("0.2"));
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
    for (const QString& list : lists) {
        arguments << QStringLiteral(MURIVO_SOURCE_DIR "/scripts/") + list;
    }
    script.start(QStringLiteral(MURIVO_SOURCE_DIR "/scripts/install-deps.sh"), arguments);
    QVERIFY(script.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(script.readAll());
    QCOMPARE(script.exitCode(), exitCode);
    QVERIFY2(output.contains(says), qPrintable(output));

    QFile callLog(m_dir->filePath(QStringLiteral("calls")));
    QStringList made;
    if (callLog.open(QIODevice::ReadOnly)) {
        made = QString::fromLocal8Bit(callLog.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    if (held == QLatin1String("forever")) {
        // Tried again and again for the seconds it may wait, never got as far as installing.
        QVERIFY2(made.size() >= 2, qPrintable(made.join(QLatin1Char('\n'))));
        QCOMPARE(made.filter(QStringLiteral("install")), QStringList());
    } else {
        QCOMPARE(made, calls);
    }
}

QTEST_GUILESS_MAIN(TestInstallDeps)
#include "test_install_deps.moc"
