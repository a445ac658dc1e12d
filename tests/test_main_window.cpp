// The main window as the user meets it: its layout, start values, hints in the status panel under
// real pointer moves, the cursor readout, the error box, and ending the program during a run.
#include "app/Application.h"
#include "failure/Failure.h"
#include "frm_Main/ApplicationHotKey.h"
#include "frm_Main/BalloonWindow.h"
#include "frm_Main/FrameGate.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/StatusBar.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "picture/widgets/PictureArea.h"
#include "platform/System.h"
#include "platform/fake/FakeSystem.h"
#include "tests/support/FixedDelay.h"
#include "tests/support/Pictures.h"
#include "tests/support/QtX11.h"
#include "tests/support/TopLevels.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

using namespace murivo;
using namespace murivo::test;

namespace {

// The kind of control, as the layout table names it.
QString kindOf(const QWidget* widget) {
    // The first cast that succeeds decides, so a class that derives from one tested further down
    // has to be asked about before it.
    if (qobject_cast<const PictureArea*>(widget) != nullptr) {
        return QStringLiteral("picture");
    }
    if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
        return QStringLiteral("checkbox");
    }
    if (qobject_cast<const QPushButton*>(widget) != nullptr) {
        return QStringLiteral("button");
    }
    if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
        return QStringLiteral("edit");
    }
    if (qobject_cast<const QLabel*>(widget) != nullptr) {
        return QStringLiteral("label");
    }
    if (qobject_cast<const StatusBar*>(widget) != nullptr) {
        return QStringLiteral("statusbar");
    }
    // Whatever matches none of the classes above counts as a panel. A new kind of control
    // therefore needs its own branch here before the layout table can name it.
    return QStringLiteral("panel");
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase and cleanupTestCase once around the whole class, and init and
    // cleanup around each test function and each row of its data. A slot whose name ends in _data
    // supplies the rows for the slot of the same name without that ending.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void window();
    void layout_data();
    void layout();
    void layoutTableMatchesTheWidgets();
    void startValues();
    void aLargePictureStaysAboveThePanel();
    void statusPanelCountsAndFollowsARun();
    void everyRowOfALargePictureIsNotifiedAndTheLastShows();
    void panelAndBalloonShowTheSameRow();
    void hintsFollowThePointer_data();
    void hintsFollowThePointer();
    void readout_data();
    void readout();
    void readoutTimerFollowsTheCheckBox();
    void badOffsetGivesOneReadoutBoxNotAPile();
    void errorInsideARunsPumpEndsInTheErrorBox();
    void exitDuringARunStopsItBeforeTheNextClick_data();
    void exitDuringARunStopsItBeforeTheNextClick();
    void errorInsideAModalDialogEndsInTheErrorBox();
    void aPastedMegabyteGivesAnErrorBoxThatFitsTheScreen();
    void runsInsideRunsShareOneWorkingCopy();

private:
    // Declared before m_main, which is built on a reference to it: members are destroyed in
    // reverse order, so the window goes first even if cleanup did not run.
    std::unique_ptr<platform::System> m_system;
    std::unique_ptr<TMain> m_main;
};

void TestMainWindow::initTestCase() {
    m_system = platform::connectToDesktop();
    // Failures reported through the sink open the program's own error box, so tests that provoke
    // one need a timer that finds the box and closes it, or they would block in its modal loop.
    setErrorSink(showErrorBox);
}

void TestMainWindow::cleanupTestCase() {
    m_system.reset();
}

void TestMainWindow::init() {
    XClient().movePointer(0, 0); // away from where the window comes up
    m_main = std::make_unique<TMain>(*m_system);
    m_main->show();
    // Later steps turn widget positions into screen positions and read pixels back, which means
    // nothing until the window is really on the screen. If this check fails in init, Qt Test skips
    // the test function.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void TestMainWindow::cleanup() {
    // The window goes first. Then any box that a failed test left open is closed, because the next
    // test that counts visible message boxes would count it too.
    m_main.reset();
    for (QMessageBox* box : visibleTopLevels<QMessageBox>()) {
        box->close();
    }
}

void TestMainWindow::window() {
    QCOMPARE(m_main->windowTitle(), QStringLiteral("Murivo"));
    QCOMPARE(m_main->size(), QSize(761, 628));
    // The panel fills the bottom of the window: 478 + 150 is the window's height of 628, and both
    // are 761 wide.
    QCOMPARE(m_main->Panel1->geometry(), QRect(0, 478, 761, 150));
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of difference is allowed because QRect::center() works in whole pixels and rounds
    // halves, so two rectangles with the same true centre can report centres that are one apart.
    QVERIFY(qAbs(m_main->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(m_main->geometry().center().y() - screen.center().y()) <= 1);
    const QFontInfo font(m_main->font());
    QCOMPARE(font.family(), QStringLiteral("Tahoma")); // the metric-compatible stand-in the packages install
    QCOMPARE(font.pixelSize(), 11);
    QVERIFY(!m_main->windowIcon().isNull());
    QCOMPARE(m_main->windowIcon().availableSizes().size(), 4);
}

// Each row is compared with one widget, found by its object name. Positions are relative to the
// parent: the window's content for pic_Image, Panel1 for the others. Texts and hints are compared
// character for character, so a change of spelling in the window needs the same change here.
void TestMainWindow::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("hand");
    QTest::addColumn<int>("tab"); // place in the panel's tab order, -1 for none

    QTest::newRow("pic_Image") << "pic_Image" << QRect(80, 48, 161, 161) << ""
                               << "Click on a colour you want to simulate" << false << -1;
    QTest::newRow("Label1") << "Label1" << QRect(376, 13, 103, 13) << "selected Colour index"
                            << "" << false << -1;
    QTest::newRow("Label2") << "Label2" << QRect(632, 8, 118, 13) << "F10 to start F9 to cancel"
                            << "" << false << -1;
    QTest::newRow("Label3") << "Label3" << QRect(632, 27, 123, 13) << "F7 to pause F6 to resume"
                            << "" << false << -1;
    QTest::newRow("btn_loadImage") << "btn_loadImage" << QRect(8, 16, 81, 25) << "Load Picture"
                                   << "Load Picture" << true << 0;
    QTest::newRow("btn_Invert") << "btn_Invert" << QRect(8, 62, 81, 25) << "Invert Colours"
                                << "Invert Colours" << true << 1;
    QTest::newRow("Edit1") << "Edit1" << QRect(376, 32, 121, 21) << "0"
                           << "Coulour index click on image to change" << false << 2;
    QTest::newRow("off_X") << "off_X" << QRect(120, 28, 121, 21) << "200"
                           << "Off set value from left of the screen in pixels" << false << 3;
    QTest::newRow("off_Y") << "off_Y" << QRect(120, 76, 121, 21) << "200"
                           << "Off set value from top of the screen in pixels" << false << 4;
    // The width of -1 means that no width is planned for this label: layout() then accepts
    // whatever width the label's text gives it.
    QTest::newRow("off_X label") << "off_XLabel" << QRect(120, 12, -1, 13) << "Offset X"
                                 << "" << false << -1;
    QTest::newRow("off_Y label") << "off_YLabel" << QRect(120, 60, -1, 13) << "Offset Y"
                                 << "" << false << -1;
    // One pixel of the panel stays free around the bar at the left, right and bottom: 1 + 759 is
    // 760 of 761 across, and 129 + 20 is 149 of 150 down.
    QTest::newRow("statbar") << "statbar" << QRect(1, 129, 759, 20) << "Save All"
                             << "" << false << -1;
    QTest::newRow("btn_RestoreYpos") << "btn_RestoreYpos" << QRect(629, 58, 126, 25)
                                     << "Set Restore Y possition"
                                     << "F4 to activate this automatically" << true << 5;
    QTest::newRow("chk_Cursorpos") << "chk_Cursorpos" << QRect(376, 80, 137, 17) << "Get curser possiosion"
                                   << "" << false << 6;
    QTest::newRow("btn_Screenpaint") << "btn_Screenpaint" << QRect(8, 93, 89, 25) << "Draw on screen"
                                     << "" << true << 7;
    QTest::newRow("btn_About") << "btn_About" << QRect(685, 98, 70, 25) << "About"
                               << "" << true << 8;
}

void TestMainWindow::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(bool, hand);
    QFETCH(int, tab);

    auto* widget = m_main->findChild<QWidget*>(name);
    QVERIFY2(widget != nullptr, qPrintable(name));
    const QRect actual = widget->geometry();
    QCOMPARE(actual.topLeft(), geometry.topLeft());
    QCOMPARE(actual.height(), geometry.height());
    if (qobject_cast<QLabel*>(widget) != nullptr) {
        // Labels size themselves to their text, as auto-sized labels do; never narrower than planned.
        QVERIFY(actual.width() >= geometry.width());
        // With a planned width of 103, widths from 103 to 107 pass, which leaves a little room for
        // differences in font rendering. With -1 both checks hold for any width.
        QVERIFY(actual.width() <= std::max(geometry.width(), 0) + 4 || geometry.width() < 0);
    } else {
        QCOMPARE(actual.width(), geometry.width());
    }
    // The picture area is the exception in the table; every other row must name a direct child of
    // the bottom panel.
    if (name != QLatin1String("pic_Image")) {
        QCOMPARE(widget->parentWidget(), m_main->Panel1);
    }

    // Stays empty for a widget with no text of its own, such as the picture area. Its row expects
    // "", which compares equal to a null QString.
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        shown = label->text();
        QVERIFY2(label->sizeHint().width() <= label->width(), "the text fits its label");
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        shown = button->text();
        // A push button may be smaller than its style's size hint, which includes padding, as long
        // as the text itself fits. For a button 81 wide the hint may reach 77 + 20 = 97, but the
        // text must stay under 77. A check box gets no such allowance: its hint, which includes
        // the box, must fit the full width.
        const int room = qobject_cast<QCheckBox*>(widget) != nullptr ? button->width() : button->width() - 4;
        QVERIFY2(button->sizeHint().width() <= room + (qobject_cast<QCheckBox*>(widget) ? 0 : 20) &&
                     button->fontMetrics().horizontalAdvance(shown) < button->width() - 4,
                 "the text fits its button");
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        shown = edit->text();
    } else if (auto* bar = qobject_cast<StatusBar*>(widget)) {
        shown = bar->panelText();
    }
    QCOMPARE(shown, text);
    QCOMPARE(widget->statusTip(), hint);
    QVERIFY(widget->toolTip().isEmpty()); // hints show in the status panel only
    // Comparing the two truth values checks both directions: a control marked false must not show
    // the hand either.
    QCOMPARE(widget->cursor().shape() == Qt::PointingHandCursor, hand);

    if (tab >= 0) {
        const QList<QWidget*> order{m_main->btn_loadImage, m_main->btn_Invert,      m_main->Edit1,
                                    m_main->off_X,         m_main->off_Y,           m_main->btn_RestoreYpos,
                                    m_main->chk_Cursorpos, m_main->btn_Screenpaint, m_main->btn_About};
        // The place in this list is the expected tab number, so the list and the tab column of the
        // data must be changed together.
        QCOMPARE(order.indexOf(widget), tab);
        // The last control has no successor to check, since Qt's focus chain is a ring and leads
        // on from there to other widgets of the window.
        if (tab + 1 < order.size()) {
            QWidget* next = widget->nextInFocusChain();
            // The focus chain also holds widgets that cannot take focus, such as labels. They are
            // stepped over, because the Tab key would not stop at them either.
            while (next != nullptr && next->focusPolicy() == Qt::NoFocus) {
                next = next->nextInFocusChain();
            }
            QCOMPARE(next, order[tab + 1]);
        }
    }
}

// The Windows build is checked under Wine against a table of where this build puts every control; the
// table must say what the widgets here say, and leave none out.
void TestMainWindow::layoutTableMatchesTheWidgets() {
    // The table's path is fixed at build time. Each row holds six fields: object name, kind as
    // kindOf gives it, then x, y, width and height.
    QFile file(QStringLiteral(MURIVO_LAYOUT_TABLE));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
    QStringList listed;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Blank lines and lines starting with # are skipped before the fields are counted, so
        // comments do not trip the check for six fields.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(fields.size(), 6);
        auto* widget = m_main->findChild<QWidget*>(fields[0]);
        QVERIFY2(widget != nullptr, qPrintable(fields[0]));
        // The table uses window coordinates, while geometry() is relative to the parent.
        // btn_loadImage, at (8, 16) in a panel that starts at (0, 478), has to be listed at (8,
        // 494).
        const QRect inWindow(widget->mapTo(m_main.get(), QPoint(0, 0)), widget->size());
        const QRect row(fields[2].toInt(), fields[3].toInt(), fields[4].toInt(), fields[5].toInt());
        // The name stands on both sides so that a failure message says which control has the wrong
        // kind.
        QCOMPARE(fields[0] + QLatin1Char(' ') + fields[1], fields[0] + QLatin1Char(' ') + kindOf(widget));
        QCOMPARE(inWindow, row);
        listed << fields[0];
    }
    // The other direction: each visible, named widget directly in the window or in the panel must
    // have been listed. Widgets nested deeper, such as the inner parts of a control, are left out,
    // as are unnamed ones.
    for (const QWidget* widget : m_main->findChildren<QWidget*>()) {
        const bool control =
            widget->parentWidget() == m_main.get() || widget->parentWidget() == m_main->Panel1;
        if (control && widget->isVisible() && !widget->objectName().isEmpty()) {
            QVERIFY2(listed.contains(widget->objectName()),
                     qPrintable(widget->objectName() + " is not in the table"));
        }
    }
}

void TestMainWindow::startValues() {
    QCOMPARE(m_main->Edit1->text(), QStringLiteral("0"));
    QCOMPARE(m_main->off_X->text(), QStringLiteral("200"));
    QCOMPARE(m_main->off_Y->text(), QStringLiteral("200"));
    QCOMPARE(m_main->RestoreY, 0);
    QVERIFY(!m_main->CancelFlag);
    QVERIFY(!m_main->PauseFlag);
    QVERIFY(m_main->loadedPicture().isEmpty());
    QVERIFY(!m_main->chk_Cursorpos->isChecked());
    QVERIFY(!m_main->tmr_curPoss->isActive());
    QCOMPARE(m_main->tmr_curPoss->interval(), 1000);
    QCOMPARE(m_main->statbar->panelWidth(), 232);
    // Compares the list of actions, so the order of the menu entries counts as well as their
    // presence.
    QCOMPARE(m_main->PopupMenu1->actions(), QList<QAction*>({m_main->Restore1, m_main->Exit1}));
    QCOMPARE(m_main->Restore1->text(), QStringLiteral("Restore"));
    QCOMPARE(m_main->Exit1->text(), QStringLiteral("Exit"));
    for (ApplicationHotKey* key :
         {m_main->JvApplicationHotKey1, m_main->JvApplicationHotKey2, m_main->JvApplicationHotKey3,
          m_main->JvApplicationHotKey4, m_main->JvApplicationHotKey5}) {
        // The keys are checked one at a time so that a failure names the key that is not active.
        QVERIFY2(key->isActive(), qPrintable(key->objectName()));
    }
    QVERIFY(m_main->JvTrayIcon1->icon()->toolTip().isEmpty());
}

void TestMainWindow::aLargePictureStaysAboveThePanel() {
    // A 1000 x 800 picture of pure blue reaches under the bottom panel: the screen shows the panel's
    // own background and controls there, not one pixel of the picture.
    QImage blue(1000, 800, QImage::Format_RGB888);
    blue.fill(QColor(0, 0, 255));
    m_main->setLoadedPicture(Picture(PictureKind::Bitmap, blue));
    // The picture area starts at 161 x 161. Switching auto-size off and on again makes it take the
    // size of the picture just set, as the next check confirms. From its place at (80, 48) it then
    // reaches far below the panel's top at 478.
    m_main->pic_Image->setAutoSize(false);
    m_main->pic_Image->setAutoSize(true);
    QCOMPARE(m_main->pic_Image->size(), QSize(1000, 800));
    const QRect panel(m_main->Panel1->mapToGlobal(QPoint(0, 0)), m_main->Panel1->size());
    const auto bluePixels = [&panel] {
        // The pixels are read over a second X connection. Qt's own connection is synchronised
        // first, so that drawing it has already issued reaches the server before the read.
        syncQtConnection();
        const std::vector<std::uint32_t> pixels =
            XClient().readRoot(panel.x(), panel.y(), panel.width(), panel.height());
        // A failed read gives -1, so that an empty answer cannot pass for a panel with no blue in
        // it.
        return pixels.empty() ? -1 : int(std::count(pixels.begin(), pixels.end(), 0x0000FFu));
    };
    const QPoint above = m_main->pic_Image->mapToGlobal(QPoint(100, 100));
    // Waits until the picture is really painted at a point well above the panel. Without this, the
    // count of zero below could pass merely because nothing had been drawn yet.
    QTRY_COMPARE(XClient().readRoot(above.x(), above.y(), 1, 1), std::vector<std::uint32_t>{0x0000FFu});
    QCOMPARE(bluePixels(), 0);
    // Optional: when the environment variable names a file, the whole screen is saved there with
    // ImageMagick's import for a person to look at. The test's result does not depend on it.
    if (const QByteArray shot = qgetenv("MURIVO_PANEL_SCREENSHOT"); !shot.isEmpty()) {
        QProcess::execute(QStringLiteral("import"), {"-window", "root", QString::fromLocal8Bit(shot)});
    }
}

void TestMainWindow::statusPanelCountsAndFollowsARun() {
    // Right of the hint panel, which keeps its text: the colour's pixels and their time, a run's row,
    // clicks and time left while it goes, and what it drew.
    platform::fake::FakeSystem fake;
    TMain main(fake);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(main.statbar->runText(), QString()); // nothing loaded, nothing to count
    // R is red and a dot is white. Red has 3 + 4 = 7 pixels in three strokes, two in the first row
    // and one in the last. White has 1 + 4 = 5 pixels in two strokes.
    main.setLoadedPicture(bitmapOf({"RR.R", "....", "RRRR"}));
    main.pic_Image->setAutoSize(false);
    main.pic_Image->setAutoSize(true);
    QTRY_COMPARE(main.statbar->runText(), QStringLiteral("0 pixels of this colour")); // colour 0, black
    // Picked: red.
    QTest::mouseClick(main.pic_Image, Qt::LeftButton, {}, QPoint(1, 0));
    // Colours are numbers with red in the lowest byte, so pure red is 255. Hexadecimal is written
    // with a leading $.
    QCOMPARE(main.Edit1->text(), QStringLiteral("255"));
    QTRY_COMPARE(main.statbar->runText(),
                 QStringLiteral("7 pixels of this colour, under 1 s; 7 pixels in 3 strokes, under 1 s"));
    main.Edit1->setText(QStringLiteral("red"));
    // Text that is no number is reported in the panel itself, where the count would stand.
    // QTRY_COMPARE keeps the event loop running while it waits, so the panel need not be up to
    // date the moment setText returns.
    QTRY_COMPARE(main.statbar->runText(), QStringLiteral("'red' is not a valid integer value"));
    main.Edit1->setText(QStringLiteral("$FFFFFF"));
    QTRY_COMPARE(main.statbar->runText(),
                 QStringLiteral("5 pixels of this colour, under 1 s; 5 pixels in 2 strokes, under 1 s"));
    main.btn_InvertClick(); // the picture changes: white becomes black, red cyan
    QTRY_COMPARE(main.statbar->runText(), QStringLiteral("0 pixels of this colour"));
    main.Edit1->setText(QStringLiteral("0"));
    QTRY_COMPARE(main.statbar->runText(),
                 QStringLiteral("5 pixels of this colour, under 1 s; 5 pixels in 2 strokes, under 1 s"));
    // The hint part of the status bar is separate and must have kept its start text through all
    // the changes of the count.
    QCOMPARE(main.statbar->panelText(), QStringLiteral("Save All"));

    FixedDelay wait(1);
    main.setDelay(&wait);
    QStringList during;
    QTimer watcher;
    // Runs in the event processing of the drawing run and notes a text only when it differs from
    // the last one noted, so the list holds the sequence of states however often the timer fires.
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (during.isEmpty() || during.constLast() != main.statbar->runText()) {
            during << main.statbar->runText();
        }
    });
    watcher.start(0);
    main.Edit1->setText(QStringLiteral("0"));
    main.StartDrawing();
    watcher.stop();
    // The row is shown when it begins, with the clicks made before it. Row 0 has one black pixel
    // and row 1 has four, so the counts go 0, 1, 5. Rows count from 0, which makes 2 the last of
    // three.
    QCOMPARE(during, QStringList({QStringLiteral("row 0 of 2, 0 of 5 clicks, under 1 s left"),
                                  QStringLiteral("row 1 of 2, 1 of 5 clicks, under 1 s left"),
                                  QStringLiteral("row 2 of 2, 5 of 5 clicks, under 1 s left")}));
    QCOMPARE(main.statbar->runText(), QStringLiteral("done: 5 clicks drawn"));
    // A pause at a row's start leaves the row it stopped at.
    QTimer::singleShot(0, &main, [&] { fake.hotkeys().press(platform::Key::F7); });
    main.StartDrawing();
    QCOMPARE(main.statbar->runText(), QStringLiteral("paused at row 1 (F6 resumes)"));
    QCOMPARE(main.RestoreY, 1);
}

void TestMainWindow::everyRowOfALargePictureIsNotifiedAndTheLastShows() {
    // Rows without the colour go by faster than the screen shows them: each still has its "Progress"
    // balloon, in order, and the balloon ends with the last row's text, as the status panel with the run's
    // end.
    platform::fake::FakeSystem fake;
    TMain main(fake);
    QImage picture(300, 3000, QImage::Format_RGB888);
    picture.fill(Qt::white);
    picture.setPixelColor(7, 1500, QColor(255, 0, 0));
    main.setLoadedPicture(Picture(PictureKind::Bitmap, picture));
    main.Edit1->setText(QStringLiteral("255"));
    FixedDelay wait(0);
    main.setDelay(&wait);
    QSignalSpy notes(main.JvTrayIcon1, &TrayIcon::notified);
    fake.log().clear();
    main.StartDrawing();
    QCOMPARE(notes.size(), 3000);
    for (int row = 0; row < 3000; row += 499) {
        QCOMPARE(notes.at(row).at(1).toString(), QStringLiteral("%1/2999").arg(row));
    }
    QCOMPARE(notes.constLast().at(1).toString(), QStringLiteral("2999/2999"));
    QCOMPARE(main.statbar->runText(), QStringLiteral("done: 1 click drawn"));
    QTRY_COMPARE(main.JvTrayIcon1->balloon()->text(), QStringLiteral("2999/2999"));
    QCOMPARE(std::count(fake.log().begin(), fake.log().end(), std::string("down")), 1); // one click
}

namespace {

// At each end of a frame, once the status panel and the progress balloon have taken their texts, the row
// each shows.
class RowsShown final : public QObject {
public:
    RowsShown(StatusBar& panel, BalloonWindow& balloon)
        : m_panel(panel)
        , m_balloon(balloon) {
        // After theirs: connected later than the panel and the balloon.
        connect(&FrameGate::shared(), &FrameGate::frameEnded, this, &RowsShown::frameEnded);
    }
    // "panel row/balloon row" at each frame's end where both show a run's progress.
    QStringList pairs;

private:
    void frameEnded() {
        static const QRegularExpression panelRow(QStringLiteral("^row (\\d+) of"));
        static const QRegularExpression balloonRow(QStringLiteral("^(\\d+)/"));
        const QRegularExpressionMatch panel = panelRow.match(m_panel.paintedRunText());
        const QRegularExpressionMatch balloon = balloonRow.match(m_balloon.shownText());
        if (panel.hasMatch() && balloon.hasMatch() && m_balloon.isVisible()) {
            const QString pair = panel.captured(1) + QLatin1Char('/') + balloon.captured(1);
            if (pairs.isEmpty() || pairs.constLast() != pair) {
                pairs << pair;
            }
        }
    }

    StatusBar& m_panel;
    BalloonWindow& m_balloon;
};

} // namespace

void TestMainWindow::panelAndBalloonShowTheSameRow() {
    // Rows with the colour and rows without it, faster than the screen shows them, and the balloon's text
    // taking a new width at rows 10 and 100: at each frame's end both show the same row.
    platform::fake::FakeSystem fake;
    TMain main(fake);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QStringList rows;
    for (int row = 0; row < 160; ++row) {
        rows << (row % 3 == 0 || row > 120 ? QStringLiteral("R.R") : QStringLiteral("..."));
    }
    main.setLoadedPicture(bitmapOf(rows));
    main.Edit1->setText(QStringLiteral("255"));
    FixedDelay wait(1);
    main.setDelay(&wait);
    RowsShown shown(*main.statbar, *main.JvTrayIcon1->balloon());
    main.StartDrawing();
    QTRY_COMPARE(main.JvTrayIcon1->balloon()->shownText(), QStringLiteral("159/159"));
    QVERIFY2(shown.pairs.size() >= 5, qPrintable(shown.pairs.join(QLatin1Char(' '))));
    for (const QString& pair : shown.pairs) {
        const QStringList both = pair.split(QLatin1Char('/'));
        QVERIFY2(both[0] == both[1],
                 qPrintable(QStringLiteral("the panel at row %1, the balloon at %2 (all: %3)")
                                .arg(both[0], both[1], shown.pairs.join(QLatin1Char(' ')))));
    }
}

void TestMainWindow::hintsFollowThePointer_data() {
    QTest::addColumn<QStringList>("path"); // controls the pointer visits, in order
    QTest::addColumn<QString>("panel");
    QTest::newRow("picture") << QStringList{"pic_Image"} << "Click on a colour you want to simulate";
    // The hint must go when the pointer moves on to a control that has none: the panel becomes
    // empty, and does not fall back to its start text.
    QTest::newRow("picture, then a control without a hint") << QStringList{"pic_Image", "btn_About"} << "";
    QTest::newRow("offset field") << QStringList{"off_Y"} << "Off set value from top of the screen in pixels";
    QTest::newRow("button, then the panel itself") << QStringList{"btn_loadImage", "Panel1"} << "";
    QTest::newRow("hint, no hint, hint")
        << QStringList{"Edit1", "Label1", "btn_RestoreYpos"} << "F4 to activate this automatically";
}

void TestMainWindow::hintsFollowThePointer() {
    QFETCH(QStringList, path);
    QFETCH(QString, panel);
    XClient hand;
    const QRect frame = m_main->geometry();
    // Starting outside the window means that the first control in the path is really entered,
    // wherever the pointer was before.
    hand.movePointer(frame.right() + 50, frame.bottom() + 50); // outside
    QTest::qWait(50);
    for (const QString& name : path) {
        auto* widget = m_main->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        // The panel's own empty point below the labels on the right.
        const QPoint local = name == QLatin1String("Panel1") ? QPoint(600, 110) : widget->rect().center();
        // For Panel1 the point (600, 110) is bare panel: right of the check box, which ends at x =
        // 513, left of btn_About at 685, and above the status bar at 129.
        const QPoint global = widget->mapToGlobal(local);
        hand.movePointer(global.x(), global.y());
        // Makes sure that nothing else lies over the point, since the hint would then come from
        // another widget than the one named in the path.
        QTRY_COMPARE(QApplication::widgetAt(global), widget);
    }
    // Just the text after the last stop is compared, so a row describes a whole path by its final
    // state.
    QTRY_COMPARE(m_main->statbar->panelText(), panel);
}

// The readout is the cursor's position minus the offset, with Y first: a cursor at (250, 230) with
// offsets of 200 gives Y = 30 and X = 50. Offsets may be negative or hexadecimal, as in the last
// two rows.
void TestMainWindow::readout_data() {
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QString>("offsetX");
    QTest::addColumn<QString>("offsetY");
    QTest::addColumn<QString>("text");
    QTest::newRow("inside") << QPoint(250, 230) << "200"
                            << "200"
                            << "Y = 30      X = 50";
    QTest::newRow("left of and above the offset") << QPoint(150, 120) << "200"
                                                  << "200"
                                                  << "Y = -80      X = -50";
    QTest::newRow("at the offset") << QPoint(7, 9) << "7"
                                   << "$9"
                                   << "Y = 0      X = 0";
    QTest::newRow("negative offsets") << QPoint(0, 0) << "-10"
                                      << "-20"
                                      << "Y = 20      X = 10";
}

void TestMainWindow::readout() {
    QFETCH(QPoint, cursor);
    QFETCH(QString, offsetX);
    QFETCH(QString, offsetY);
    QFETCH(QString, text);
    XClient hand;
    hand.movePointer(cursor.x(), cursor.y());
    m_main->off_X->setText(offsetX);
    m_main->off_Y->setText(offsetY);
    QSignalSpy notes(m_main->JvTrayIcon1, &TrayIcon::notified);
    // The timer's handler is called directly, which avoids waiting for the one-second interval and
    // gives exactly one notice to examine.
    m_main->tmr_curPossTimer();
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.at(0).at(0).toString(), QStringLiteral("Cursor possiotion"));
    QCOMPARE(notes.at(0).at(1).toString(), text);
    QCOMPARE(notes.at(0).at(2).toInt(), 10000);
}

void TestMainWindow::readoutTimerFollowsTheCheckBox() {
    QTest::mouseClick(m_main->chk_Cursorpos, Qt::LeftButton);
    QVERIFY(m_main->chk_Cursorpos->isChecked());
    QVERIFY(m_main->tmr_curPoss->isActive());
    QSignalSpy notes(m_main->JvTrayIcon1, &TrayIcon::notified);
    // The timer's interval is 1000 ms, so 3000 ms leaves room for a slow machine before the first
    // tick is called missing.
    QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty(), 3000);
    QCOMPARE(notes.at(0).at(0).toString(), QStringLiteral("Cursor possiotion"));
    QTest::mouseClick(m_main->chk_Cursorpos, Qt::LeftButton);
    QVERIFY(!m_main->tmr_curPoss->isActive());
}

void TestMainWindow::badOffsetGivesOneReadoutBoxNotAPile() {
    // The boxes are modal: a watcher in the event loop plays the user. It keeps the first box open for a
    // while (ticks keep coming), closes it, then mends the text and closes the second one.
    m_main->off_Y->setText(QStringLiteral("abc"));
    // With a tick every 40 ms and a box held open for more than 400 ms, about ten ticks fall due
    // while the first box is up. Each of them would add a box if ticks were not held back.
    m_main->tmr_curPoss->setInterval(40);
    QSignalSpy notes(m_main->JvTrayIcon1, &TrayIcon::notified);
    int opened = 0;
    bool open = false;
    QStringList texts;
    int mostOpenAtOnce = 0;
    QElapsedTimer since;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        const QList<QMessageBox*> boxes = visibleTopLevels<QMessageBox>();
        mostOpenAtOnce = std::max(mostOpenAtOnce, int(boxes.size()));
        // The open flag marks the box on the screen as already counted, so a box seen in many
        // polls counts once, and the time it has been open runs from the first poll that saw it.
        if (!boxes.isEmpty() && !open) {
            open = true;
            ++opened;
            texts << boxes.constFirst()->windowTitle() + QLatin1Char('|') + boxes.constFirst()->text();
            since.start();
        }
        if (boxes.size() == 1 && since.elapsed() > 400) {
            // The text is mended while the second box is still open, so that the ticks after it
            // succeed. Mending it after closing would leave a gap in which a third box could
            // appear.
            if (opened >= 2) {
                m_main->off_Y->setText(QStringLiteral("0"));
            }
            // Cleared before the box is closed, so that the next box to appear is counted as a new
            // one.
            open = false;
            boxes.constFirst()->accept();
        }
    });
    user.start(10);
    m_main->chk_Cursorpos->click();
    // Two notices can arrive only after the text was mended and the ticks resumed, which shows
    // that the readout recovers from the error.
    QTRY_VERIFY_WITH_TIMEOUT(notes.size() >= 2, 10000);
    user.stop();
    m_main->chk_Cursorpos->click();
    QCOMPARE(mostOpenAtOnce, 1);
    QCOMPARE(opened, 2); // one box, closed, then one more until the text was mended
    QCOMPARE(texts.constFirst(), QStringLiteral("Murivo|'abc' is not a valid integer value."));
    QVERIFY(visibleTopLevels<QMessageBox>().isEmpty());
}

void TestMainWindow::errorInsideARunsPumpEndsInTheErrorBox() {
    // A picking click on a PNG during a run's pump: its handler fails, the box shows, the run goes on.
    platform::fake::FakeSystem fake;
    TMain main(fake);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The picture is a PNG of one column and three rows. Picking a colour from it fails because
    // picking needs a bitmap, and that is the error this test wants.
    main.setLoadedPicture(Picture(PictureKind::Png, imageOf({"R", "R", "R"})));
    main.pic_Image->setAutoSize(false);
    main.pic_Image->setAutoSize(true);
    FixedDelay wait(1);
    main.setDelay(&wait);
    QString shown;
    int boxesSeen = 0;
    std::uint32_t icon = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        for (QMessageBox* box : visibleTopLevels<QMessageBox>()) {
            // A box can count as visible before the server has shown its window. It is left for a
            // later poll until then, because the icon property is read from the real window.
            if (box->windowHandle() == nullptr || !box->windowHandle()->isExposed()) {
                continue;
            }
            syncQtConnection();
            icon = XClient().propertyLength(xcb_window_t(box->winId()), "_NET_WM_ICON"); // in its title bar
            ++boxesSeen;
            shown = box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') +
                    QString::number(int(box->icon())) + QLatin1Char('|') +
                    QString::number(int(box->standardButtons()));
            box->accept();
        }
    });
    closer.start(20);
    // Queued ahead of StartDrawing, so the click is delivered while the run processes events, and
    // the error arises inside the run's own call stack.
    QTimer::singleShot(0, &main,
                       [&] { QTest::mouseClick(main.pic_Image, Qt::LeftButton, {}, QPoint(0, 0)); });
    main.StartDrawing();
    closer.stop();
    QCOMPARE(boxesSeen, 1);
    QCOMPARE(shown, QStringLiteral("Murivo|Can only modify an image if it contains a bitmap.|%1|%2")
                        .arg(int(QMessageBox::Critical))
                        .arg(int(QMessageBox::Ok)));
    // The failed pick must leave the colour field as it was.
    QCOMPARE(main.Edit1->text(), QStringLiteral("0"));
    // The _NET_WM_ICON property begins with the icon's width and height, so a length above 2 means
    // that pixels follow them.
    QVERIFY(icon > 2);
    int moves = 0;
    for (const std::string& line : fake.log()) {
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the line begins with "move".
        moves += line.rfind("move", 0) == 0 ? 1 : 0;
    }
    QCOMPARE(moves, 0); // colour 0 is not in the picture; the run went through its rows regardless
    main.Edit1->setText(QStringLiteral("255"));
    main.StartDrawing(); // and the program goes on
    // The picture has three rows with one red pixel each, so a complete run presses the button
    // three times.
    QCOMPARE(std::count(fake.log().begin(), fake.log().end(), std::string("down")), 3);
}

void TestMainWindow::exitDuringARunStopsItBeforeTheNextClick_data() {
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("Exit from the tray menu") << false;
    QTest::newRow("closing the window") << true;
}

void TestMainWindow::exitDuringARunStopsItBeforeTheNextClick() {
    // Asked for while the run processes events at its first row: the run stops before that row's first
    // click and returns; then the loop ends. A start asked for after the exit starts nothing. (It drew the
    // row first, and a row of 32768 pixels took minutes.)
    QFETCH(bool, closeWindow);
    platform::fake::FakeSystem fake;
    TMain main(fake);
    QObject::connect(&main, &TMain::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    main.setLoadedPicture(bitmapOf(QStringList(6, QStringLiteral("R"))));
    main.Edit1->setText(QStringLiteral("255"));
    FixedDelay wait(2);
    main.setDelay(&wait);
    bool runReturned = false;
    QTimer::singleShot(0, &main, [&] {
        if (closeWindow) {
            QTimer::singleShot(0, &main, &QWidget::close);
        } else {
            QTimer::singleShot(0, main.Exit1, &QAction::trigger);
        }
        QTimer::singleShot(0, &main, [&] { fake.hotkeys().press(platform::Key::F10); });
        main.StartDrawing();
        runReturned = true;
    });
    QApplication::exec();
    QVERIFY(runReturned);
    QCOMPARE(std::count(fake.log().begin(), fake.log().end(), std::string("down")), 0);
    QVERIFY(main.CancelFlag);
}

void TestMainWindow::errorInsideAModalDialogEndsInTheErrorBox() {
    // The restore-row dialog is open when a readout tick fails: the error box opens over the dialog,
    // and once it is closed the dialog goes on and takes its answer.
    m_main->off_X->setText(QStringLiteral("x!"));
    m_main->tmr_curPoss->setInterval(20);
    QString shown;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        auto* dialog = m_main->findChild<QInputDialog*>();
        // The box is looked for first because the dialog underneath stays visible while the box is
        // open; asking about the dialog first would leave the box waiting for ever.
        if (!visibleTopLevels<QMessageBox>().isEmpty()) {
            shown = visibleTopLevels<QMessageBox>().constFirst()->text();
            m_main->chk_Cursorpos->setChecked(false);
            // Ticks end before the box is closed, since the offset is still wrong and the next
            // tick would open another box in place of the dialog's turn.
            m_main->tmr_curPoss->stop();
            visibleTopLevels<QMessageBox>().constFirst()->accept();
        } else if (dialog != nullptr && dialog->isVisible()) {
            // An empty text means that no error has been seen yet, so the ticks are started now
            // that the dialog is up. Once the error has been noted, the dialog gets its answer.
            if (shown.isEmpty()) {
                if (!m_main->tmr_curPoss->isActive()) {
                    m_main->tmr_curPoss->start();
                }
            } else {
                dialog->setTextValue(QStringLiteral("12"));
                dialog->accept();
            }
        }
    });
    user.start(10);
    // Returns only when the dialog has been answered, so everything in the timer above happens
    // inside this call.
    m_main->btn_RestoreYpos->click();
    user.stop();
    QCOMPARE(shown, QStringLiteral("'x!' is not a valid integer value."));
    QCOMPARE(m_main->RestoreY, 12);
}

void TestMainWindow::aPastedMegabyteGivesAnErrorBoxThatFitsTheScreen() {
    // The user pastes a megabyte of text into the colour field and presses F10.
    QApplication::clipboard()->setText(QString(qsizetype(1) << 20, QLatin1Char('8')) + QLatin1Char('?'));
    m_main->Edit1->clear();
    m_main->Edit1->setFocus();
    QTest::keyClick(m_main->Edit1, Qt::Key_V, Qt::ControlModifier);
    // A QLineEdit cuts its text at 32767 characters unless told otherwise, so the check asks for a
    // long text and not for the whole megabyte. Whether or not the question mark survives, so many
    // digits are no valid integer.
    QVERIFY(m_main->Edit1->text().size() > 1000);
    m_main->setLoadedPicture(bitmapOf({"R"}));
    QRect box;
    QRect ok;
    QString text;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        const QList<QMessageBox*> boxes = visibleTopLevels<QMessageBox>();
        if (boxes.isEmpty() || !boxes.constFirst()->windowHandle()->isExposed()) {
            return;
        }
        QMessageBox* shown = boxes.constFirst();
        // Everything is measured while the box is open and kept in locals, because the box is
        // closed at the end of this handler. The frame geometry includes the window manager's
        // border and title bar.
        box = shown->frameGeometry();
        QAbstractButton* button = shown->button(QMessageBox::Ok);
        ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        text = shown->text();
        shown->accept();
    });
    user.start(20);
    // The hot key's handler throws, and guarded passes the error to the sink, which shows the box.
    // The call blocks until the timer closes it.
    guarded([&] { m_main->JvApplicationHotKey1HotKey(); });
    user.stop();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
    QVERIFY(screen.contains(ok));
    // A bound of its own besides the screen's size, so a box that merely happens to fit a very
    // large screen still fails.
    QVERIFY(box.width() < 800 && box.height() < 300);
    // The message quotes the first 60 characters of the text and then three dots, which keeps the
    // box small whatever was pasted.
    QCOMPARE(text, QLatin1Char('\'') + QString(60, QLatin1Char('8')) +
                       QStringLiteral("...' is not a valid integer value."));
}

namespace {

// The most memory the process has had in its pages since the count was last started afresh, in bytes.
qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The line holds the label, blanks, a number and the unit kB. The label's six
            // characters are cut off and the number is taken up to the next blank: 2048 kB gives
            // 2097152 bytes.
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
        }
    }
    return -1;
}

bool restartPeakCount() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs makes the kernel set the peak back to the memory in use now, so what
    // peakResidentBytes reports next belongs to what happens from here on.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

void TestMainWindow::runsInsideRunsShareOneWorkingCopy() {
    // F10 pressed again at the first row of each run, six runs deep, over a 30000 x 300 picture: each
    // working copy would take 27 MB. (Few rows: what the rows make and give back stays small, also where
    // the allocator holds freed memory back, as AddressSanitizer's does.)
    platform::fake::FakeSystem fake;
    TMain main(fake);
    main.setLoadedPicture(Picture::whiteBitmap(QSize(30000, 300)));
    main.Edit1->setText(QStringLiteral("255")); // not in the picture: the runs only go through their rows
    QSignalSpy notes(main.JvTrayIcon1, &TrayIcon::notified);
    // 30000 x 300 pixels of three bytes are 27,000,000 bytes. Six separate copies would add 162
    // MB, against the limit of 54 MB checked at the end.
    const qint64 copyBytes = qint64(30000) * 300 * 3;
    int started = 0;
    bool over = false;
    // Each press comes in the event pump of the run before it (a timer of its own: one still in its
    // handler does not fire again).
    std::function<void()> press = [&] {
        // The press queued by the sixth run finds six runs started and does nothing, which ends
        // the nesting.
        if (started < 6) {
            ++started;
            // The next press is queued before this run starts, because the handler below does not
            // return until its run is over; queued after it, the runs would follow one another
            // instead of nesting.
            QTimer::singleShot(0, &main, press);
            guarded([&] { main.JvApplicationHotKey1HotKey(); });
        }
    };
    QVERIFY(restartPeakCount());
    // Taken after the picture is loaded and the peak restarted, so the picture itself is not
    // counted in the growth.
    const qint64 before = peakResidentBytes();
    QTimer::singleShot(0, &main, [&] {
        press();
        // Reached when the outermost run returns, and that run ends last, so all the nested runs
        // are over when the wait below finishes.
        over = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(over, 60000);
    const qint64 peak = peakResidentBytes() - before;
    // Nested: each run's first row came before the run inside it started.
    QStringList order;
    for (const QList<QVariant>& note : notes) {
        order << note.at(0).toString() + QLatin1Char(' ') + note.at(1).toString();
    }
    // The second start comes straight after the first run's notice for row 0. Runs that followed
    // one another would show further progress or an end in between. Rows count from 0, so 299 is
    // the last of 300.
    QCOMPARE(order.mid(0, 4), QStringList({"Started Drawing started", "Progress 0/299",
                                           "Started Drawing started", "Progress 0/299"}));
    QCOMPARE(int(std::count_if(notes.begin(), notes.end(),
                               [](const QList<QVariant>& n) { return n.at(0).toString() == "Started"; })),
             6);
    // Twice the size of one copy allows for a shared working copy and for smaller memory in
    // passing, yet is passed as soon as a second and a third copy are held at once.
    QVERIFY2(peak < 2 * copyBytes, qPrintable(QStringLiteral("%1 MB more at the deepest, for copies of %2 MB")
                                                  .arg(peak / 1000000)
                                                  .arg(copyBytes / 1000000)));
}

MURIVO_X11_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
