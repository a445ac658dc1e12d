// The tray icon with a real tray host (Debian's trayer, an XEmbed tray) and with none: its menu on
// either button, hiding into the tray on minimise, balloons replacing each other, and the icon coming
// back when the tray is re-created. Without a tray, balloons show in Murivo's own window at the
// screen's corner and minimise stays an ordinary minimise.
#include "frm_Main/BalloonWindow.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "platform/fake/FakeSystem.h"
#include "tests/support/FixedDelay.h"
#include "tests/support/Pictures.h"
#include "tests/support/TopLevels.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

using namespace murivo;
using namespace murivo::test;

namespace {} // namespace

class TestTray : public QObject {
    Q_OBJECT
private slots:
    void withoutATray();
    void withATray();
    void theTrayGoingAwayBringsTheHiddenWindowBack();
    void cleanupTestCase();

private:
    void startTray();
    void stopTray();
    void clickIcon(TMain& main, int button);

    QProcess m_tray;
    platform::fake::FakeSystem m_system;
};

void TestTray::startTray() {
    m_tray.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request",
                                            "--height", "24", "--SetDockType", "false"});
    QVERIFY2(m_tray.waitForStarted(), "trayer is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestTray::stopTray() {
    m_tray.terminate();
    m_tray.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestTray::cleanupTestCase() {
    if (m_tray.state() != QProcess::NotRunning) {
        m_tray.kill();
        m_tray.waitForFinished();
    }
}

void TestTray::clickIcon(TMain& main, int button) {
    // The tray docks the icon asynchronously, at the top of the screen where the tray host sits.
    const auto docked = [&main] {
        const QRect icon = main.JvTrayIcon1->icon()->geometry();
        return icon.isValid() && icon.top() < 24 && icon.left() > 800;
    };
    QTRY_VERIFY_WITH_TIMEOUT(docked(), 10000);
    XClient hand;
    // A click that lands while the tray is still placing the icon is lost, as it would be for a user,
    // who clicks again: up to three times.
    for (int attempt = 0; attempt < 3 && !main.PopupMenu1->isVisible(); ++attempt) {
        QTest::qWait(200);
        const QPoint centre = main.JvTrayIcon1->icon()->geometry().center();
        hand.movePointer(centre.x(), centre.y());
        hand.clickButton(button);
        (void)QTest::qWaitFor([&main] { return main.PopupMenu1->isVisible(); }, 3000);
    }
    QVERIFY(main.PopupMenu1->isVisible());
    main.PopupMenu1->hide();
    QTRY_VERIFY(!main.PopupMenu1->isVisible());
}

void TestTray::withoutATray() {
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    TMain main(m_system);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(!main.JvTrayIcon1->trayAvailable());

    // No notification is lost: it shows at the screen's corner.
    main.JvTrayIcon1->notify(QStringLiteral("Started"), QStringLiteral("Drawing started"), 5000);
    QTRY_COMPARE(visibleTopLevels<BalloonWindow>().size(), 1);
    BalloonWindow* balloon = visibleTopLevels<BalloonWindow>().constFirst();
    QCOMPARE(balloon->title(), QStringLiteral("Started"));
    QCOMPARE(balloon->text(), QStringLiteral("Drawing started"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(balloon->geometry().right() > screen.right() - 40);
    QVERIFY(balloon->geometry().bottom() > screen.bottom() - 40);

    // Minimise stays an ordinary minimise: the window is not hidden away.
    main.showMinimized();
    QTest::qWait(200);
    QVERIFY(main.isMinimized());
    QVERIFY(main.isVisible());
    main.Restore1Click();
    QTRY_VERIFY(!main.isMinimized());
}

void TestTray::withATray() {
    startTray();
    TMain main(m_system);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTRY_VERIFY(main.JvTrayIcon1->trayAvailable());

    // The same menu opens on a left and on a right click.
    clickIcon(main, 1);
    clickIcon(main, 3);

    // Minimised, the window and its taskbar entry go; the icon stays; Restore brings them back.
    main.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(!main.isVisible(), 5000);
    QVERIFY(main.JvTrayIcon1->icon()->isVisible());
    main.Restore1->trigger();
    QTRY_VERIFY(main.isVisible());
    QVERIFY(!main.isMinimized());

    // A run's progress replaces the balloon before it: one balloon, beside the icon, showing the last row.
    main.setLoadedPicture(bitmapOf(QStringList(5, QStringLiteral("R."))));
    main.Edit1->setText(QStringLiteral("255"));
    FixedDelay noWait(0);
    main.setDelay(&noWait);
    main.JvApplicationHotKey1HotKey();
    QCOMPARE(visibleTopLevels<BalloonWindow>().size(), 1);
    BalloonWindow* balloon = visibleTopLevels<BalloonWindow>().constFirst();
    QCOMPARE(balloon->title(), QStringLiteral("Progress"));
    QCOMPARE(balloon->text(), QStringLiteral("4/4"));
    const QRect icon = main.JvTrayIcon1->icon()->geometry();
    QVERIFY2(balloon->geometry().top() <= icon.bottom() + 10 &&
                 balloon->geometry().right() >= icon.left() - 10,
             "the balloon shows beside the tray icon");
    // A progress balloon of 100 ms is withdrawn when its time has passed.
    QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevels<BalloonWindow>().isEmpty(), 2000);

    // The tray is re-created (its host restarts): the icon comes back and works.
    stopTray();
    startTray();
    clickIcon(main, 1);
}

void TestTray::theTrayGoingAwayBringsTheHiddenWindowBack() {
    startTray();
    TMain main(m_system);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTRY_VERIFY(main.JvTrayIcon1->trayAvailable());
    main.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(!main.isVisible(), 5000); // hidden into the tray

    // The tray host ends (it crashed, or the panel was taken away): the window comes back.
    stopTray();
    QTRY_VERIFY_WITH_TIMEOUT(main.isVisible(), 5000);
    QVERIFY(!main.isMinimized());
    // From then on minimise is an ordinary minimise: the window stays where the user can reach it.
    main.showMinimized();
    QTest::qWait(700);
    QVERIFY(main.isMinimized());
    QVERIFY(main.isVisible());

    // A tray again: minimise hides into it again.
    main.Restore1Click();
    QTRY_VERIFY(!main.isMinimized());
    startTray();
    QTRY_VERIFY_WITH_TIMEOUT(main.JvTrayIcon1->trayAvailable(), 10000);
    main.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(!main.isVisible(), 5000);
    stopTray();
    QTRY_VERIFY_WITH_TIMEOUT(main.isVisible(), 5000);
}

MURIVO_X11_TEST_MAIN(TestTray)
#include "test_tray.moc"
