// The typical road, end to end against a real X server, as a user goes it: "Load Picture" and the
// dialog (the path typed with xdotool), a click on a red pixel, offsets typed into their fields,
// another program's window brought to the front, F10 — and that program receives exactly the clicks
// of the red pixels.
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "picture/widgets/OpenPictureDialog.h"
#include "picture/widgets/PictureArea.h"
#include "platform/System.h"
#include "tests/support/Pictures.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr std::uint32_t XK_F10 = 0xffc7;

// Keys typed by xdotool into whatever has the keyboard focus.
void type(const QString& text) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "5", text}), 0);
}

void key(const QString& keys) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"key", keys}), 0);
}

} // namespace

class TestTypicalRoad : public QObject {
    Q_OBJECT
private slots:
    void loadPickTypeFocusF10();
};

void TestTypicalRoad::loadPickTypeFocusF10() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("road.bmp"));
    const QStringList rows{"..R.....", ".RRR..G.", "RRRRR.KK", "..R..RRR"};
    QVERIFY(imageOf(rows).save(file, "BMP"));

    std::unique_ptr<platform::System> system = platform::connectToDesktop();
    TMain main(*system);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    XClient hand;
    const auto clickOn = [&hand](QWidget* widget, QPoint at) {
        const QPoint global = widget->mapToGlobal(at);
        hand.movePointer(global.x(), global.y());
        hand.clickButton(1);
    };

    // Load Picture: the dialog opens; the user types the path and presses Return.
    bool typed = false;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        if (!typed && main.OpenPic != nullptr && main.OpenPic->isVisible() &&
            QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == main.OpenPic) {
            typed = true;
            type(file);
            key(QStringLiteral("Return"));
        }
    });
    user.start(50);
    clickOn(main.btn_loadImage, main.btn_loadImage->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!main.loadedPicture().isEmpty(), 20000);
    user.stop();
    QCOMPARE(main.loadedPicture().size(), QSize(8, 4));
    QTRY_COMPARE(main.pic_Image->size(), QSize(8, 4));

    // A click on a red pixel puts its colour index into the field.
    clickOn(main.pic_Image, QPoint(2, 0));
    QTRY_COMPARE(main.Edit1->text(), QStringLiteral("255"));

    // The offsets, typed into their fields.
    clickOn(main.off_X, main.off_X->rect().center());
    QTRY_VERIFY(main.off_X->hasFocus());
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("1300"));
    clickOn(main.off_Y, main.off_Y->rect().center());
    QTRY_VERIFY(main.off_Y->hasFocus());
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("50"));
    QTRY_COMPARE(main.off_X->text(), QStringLiteral("1300"));
    QTRY_COMPARE(main.off_Y->text(), QStringLiteral("50"));

    // The program to draw on comes to the front; F10 there.
    ClickRecorder paintProgram(1250, 0, 350, 400);
    paintProgram.focus();
    QSignalSpy notes(main.JvTrayIcon1, &TrayIcon::notified);
    hand.tapKey(XK_F10);
    QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(notes.constLast().at(1).toString(), QStringLiteral("3/3"), 10000);
    syncWithServer(*system);
    paintProgram.collect();

    QStringList expected;
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] == QLatin1Char('R')) {
                expected << QStringLiteral("%1,%2").arg(1300 + x).arg(50 + y);
            }
        }
    }
    QCOMPARE(paintProgram.pressPositions(), expected);
    QVERIFY(paintProgram.pairedPressRelease());

    if (const QByteArray shot = qgetenv("MURIVO_ROAD_SCREENSHOT"); !shot.isEmpty()) {
        QProcess::execute(QStringLiteral("import"), {"-window", "root", QString::fromLocal8Bit(shot)});
    }
}

MURIVO_X11_TEST_MAIN(TestTypicalRoad)
#include "test_typical_road.moc"
