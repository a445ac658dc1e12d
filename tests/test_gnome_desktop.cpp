// GNOME's own desktop, headless: GNOME Shell with two monitors side by side and Xwayland, the desktop
// portal with GNOME's backend (tests/support/GnomeDesktop.h). Murivo as a user starts it there: the
// consent dialog answered as a user does (every monitor, remote interaction on), its window on Xwayland,
// F10 through its X11 grab while its window has the focus and through its D-Bus method, its clicks
// through the RemoteDesktop portal into another program's native Wayland window on each monitor, which
// records what it receives. The first drawing of the session as exact as every other.
#include "frm_Main/ApplicationHotKey.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "platform/System.h"
#include "tests/support/GnomeDesktop.h"
#include "tests/support/Notes.h"
#include "tests/support/Pictures.h"
#include "tests/support/RealDesktopMain.h"
#include "tests/support/WaylandWitness.h"
#include "tests/support/XClient.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace murivo;
using namespace murivo::test;

namespace {

GnomeDesktop* desktop = nullptr;

constexpr std::uint32_t XK_F10 = 0xffc7;

// What a desktop key binding runs: another program calling Murivo's method.
void pressThroughDbus(const QString& key) {
    QProcess::startDetached(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                             QStringLiteral("--dest=org.murivo.Murivo"), QStringLiteral("/org/murivo/Murivo"),
                             QStringLiteral("org.murivo.Murivo.Press"), QStringLiteral("string:") + key});
}

} // namespace

class GnomeDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void drawingsIntoAWindowOnEachMonitor_data();
    void drawingsIntoAWindowOnEachMonitor();

private:
    std::unique_ptr<platform::System> m_system;
};

void GnomeDesktopTest::initTestCase() {
    QVERIFY2(desktop->startPortal(), qPrintable(desktop->error()));
    desktop->answerConsent();
    m_system = platform::connectToDesktop();
    QString said;
    QVERIFY2(desktop->consentAnswered(&said), qPrintable(said));
    QVERIFY2(!m_system->startupProblem(), m_system->startupProblem().value_or("").c_str());
}

void GnomeDesktopTest::cleanupTestCase() {
    m_system.reset();
}

void GnomeDesktopTest::drawingsIntoAWindowOnEachMonitor_data() {
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("x"); // the offset, on the desktop
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("byDbus"); // F10 through the D-Bus method, else through the X11 grab
    // The session's first drawing: its first clicks were lost once.
    QTest::newRow("the right monitor, F10 in Murivo's window") << 1 << 1701 << 310 << false;
    QTest::newRow("the left monitor, F10 by the D-Bus method") << 0 << 900 << 700 << true;
    QTest::newRow("the right monitor again, by the D-Bus method") << 1 << 2500 << 20 << true;
}

void GnomeDesktopTest::drawingsIntoAWindowOnEachMonitor() {
    QFETCH(int, output);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, byDbus);
    WaylandWitness witness(output);
    QVERIFY2(witness.ready(), qPrintable(witness.error()));
    auto main = std::make_unique<TMain>(*m_system);
    main->off_X->setText(QString::number(x));
    main->off_Y->setText(QString::number(y));
    main->Edit1->setText(QStringLiteral("255"));
    main->setLoadedPicture(bitmapOf(spreadRows));
    main->move(0, 0); // on the left monitor, above where the drawings land
    main->show();
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    if (byDbus) {
        pressThroughDbus(QStringLiteral("F10"));
    } else {
        XClient keyboard;
        keyboard.tapKey(XK_F10);
    }
    QTRY_VERIFY_WITH_TIMEOUT(titles(notes).contains(QStringLiteral("Started")), 10000);
    const QStringList expected = redClicksOf(spreadRows, x - output * 1600, y);
    QVERIFY2(witness.waitForPresses(expected.size()), qPrintable(witness.events().join(QLatin1Char(' '))));
    QTest::qWait(300); // nothing more comes
    witness.collect();
    QCOMPARE(witness.pressPositions(), expected);
    QVERIFY(witness.pairedPressRelease());
}

int main(int argc, char** argv) {
    return runOnRealDesktop<GnomeDesktop, GnomeDesktopTest>(argc, argv, desktop, "GNOME's desktop");
}

#include "test_gnome_desktop.moc"
