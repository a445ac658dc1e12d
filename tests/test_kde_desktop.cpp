// KDE's own desktop, headless: KWin with two outputs side by side and XWayland, the desktop portal with
// KDE's backend (tests/support/KdeDesktop.h). Murivo as a user starts it there: its window on XWayland,
// its keys through KDE's global shortcuts (pressed as a keyboard would, through KWin's fake input), its
// clicks through the RemoteDesktop portal into another program's native Wayland window on each output,
// which records what it receives.
#include "frm_Main/ApplicationHotKey.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "platform/System.h"
#include "tests/support/KdeDesktop.h"
#include "tests/support/Notes.h"
#include "tests/support/Pictures.h"
#include "tests/support/RealDesktopMain.h"
#include "tests/support/TopLevels.h"
#include "tests/support/WaylandWitness.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <linux/input-event-codes.h>

#include <memory>

using namespace murivo;
using namespace murivo::test;

namespace {

KdeDesktop* desktop = nullptr;

const QString ctrlDown = QString::number(KEY_LEFTCTRL).prepend(QLatin1Char('+'));
const QString ctrlUp = QString::number(KEY_LEFTCTRL).prepend(QLatin1Char('-'));
const QString f10 = QString::number(KEY_F10);
const QString f7 = QString::number(KEY_F7);

// The strokes of the picture: a press at the start of each run of red and its release at the end.
QStringList strokesOf(const QStringList& rows, int x, int y) {
    QStringList events;
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < rows[row].size(); ++column) {
            if (rows[row][column] != QLatin1Char('R')) {
                continue;
            }
            int last = column;
            while (last + 1 < rows[row].size() && rows[row][last + 1] == QLatin1Char('R')) {
                ++last;
            }
            events << QStringLiteral("press %1,%2").arg(x + column).arg(y + row)
                   << QStringLiteral("release %1,%2").arg(x + last).arg(y + row);
            column = last;
        }
    }
    return events;
}

} // namespace

class KdeDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void f10DrawsIntoAWindowOnEachOutput_data();
    void f10DrawsIntoAWindowOnEachOutput();
    void ctrlF10DrawsInStrokes();
    void ctrlF7ShowsWhereTheDrawingLandsAndClicksNothing();

private:
    std::unique_ptr<TMain> makeMain(int x, int y);
    // Presses the keys and waits for the run's "Started" balloon and then for the run's end.
    void startWith(const QStringList& keys, QSignalSpy& notes);

    std::unique_ptr<platform::System> m_system;
};

void KdeDesktopTest::initTestCase() {
    QVERIFY2(desktop->startPortal(), qPrintable(desktop->error()));
    m_system = platform::connectToDesktop();
    // KDE asks nothing of an unsandboxed program, and binds its keys.
    QVERIFY2(!m_system->startupProblem(), m_system->startupProblem().value_or("").c_str());
    QVERIFY2(!m_system->startupNotice(),
             m_system->startupNotice() ? m_system->startupNotice()->text.c_str() : "");
}

void KdeDesktopTest::cleanupTestCase() {
    m_system.reset();
}

std::unique_ptr<TMain> KdeDesktopTest::makeMain(int x, int y) {
    auto main = std::make_unique<TMain>(*m_system);
    main->off_X->setText(QString::number(x));
    main->off_Y->setText(QString::number(y));
    main->Edit1->setText(QStringLiteral("255"));
    // On the left output, above where the drawings land.
    main->move(0, 0);
    main->show();
    return main;
}

void KdeDesktopTest::startWith(const QStringList& keys, QSignalSpy& notes) {
    const qsizetype before = notes.size();
    QVERIFY(desktop->pressKeys(keys));
    QTRY_VERIFY_WITH_TIMEOUT(titles(notes).mid(before).contains(QStringLiteral("Started")), 10000);
}

void KdeDesktopTest::f10DrawsIntoAWindowOnEachOutput_data() {
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("x"); // the offset, on the desktop
    QTest::addColumn<int>("y");
    // The right output first: before, every click went to its far edge (x = 3199).
    QTest::newRow("the right output") << 1 << 1701 << 310;
    QTest::newRow("the left output") << 0 << 900 << 700;
}

void KdeDesktopTest::f10DrawsIntoAWindowOnEachOutput() {
    QFETCH(int, output);
    QFETCH(int, x);
    QFETCH(int, y);
    WaylandWitness witness(output);
    QVERIFY2(witness.ready(), qPrintable(witness.error()));
    auto main = makeMain(x, y);
    QVERIFY(main->JvApplicationHotKey1->isActive());
    main->setLoadedPicture(bitmapOf(spreadRows));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    startWith({f10}, notes);
    const QStringList expected = redClicksOf(spreadRows, x - output * 1600, y);
    QVERIFY2(witness.waitForPresses(expected.size()), qPrintable(witness.events().join(QLatin1Char(' '))));
    QTest::qWait(300); // nothing more comes
    witness.collect();
    QCOMPARE(witness.pressPositions(), expected);
    QVERIFY(witness.pairedPressRelease());
}

void KdeDesktopTest::ctrlF10DrawsInStrokes() {
    WaylandWitness witness(1);
    QVERIFY2(witness.ready(), qPrintable(witness.error()));
    auto main = makeMain(2000, 120);
    QVERIFY(main->JvApplicationHotKey6->isActive());
    main->setLoadedPicture(bitmapOf(spreadRows));
    QSignalSpy notes(main->JvTrayIcon1, &TrayIcon::notified);
    startWith({ctrlDown, f10, ctrlUp}, notes);
    const QStringList expected = strokesOf(spreadRows, 400, 120);
    QVERIFY(witness.waitForPresses(expected.size() / 2));
    QTest::qWait(300);
    witness.collect();
    QCOMPARE(witness.events(), expected);
}

void KdeDesktopTest::ctrlF7ShowsWhereTheDrawingLandsAndClicksNothing() {
    WaylandWitness witness(0);
    QVERIFY2(witness.ready(), qPrintable(witness.error()));
    auto main = makeMain(300, 400);
    QVERIFY(main->JvApplicationHotKey8->isActive());
    main->setLoadedPicture(bitmapOf(spreadRows));
    QVERIFY(desktop->pressKeys({ctrlDown, f7, ctrlUp}));
    QTRY_VERIFY_WITH_TIMEOUT(landingWindow() != nullptr && landingWindow()->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!landingWindow()->isVisible(), 10000);
    witness.collect();
    QCOMPARE(witness.events(), QStringList());
}

int main(int argc, char** argv) {
    return runOnRealDesktop<KdeDesktop, KdeDesktopTest>(argc, argv, desktop, "KDE's desktop");
}

#include "test_kde_desktop.moc"
