// The scale Murivo shows its windows at: the desktop's, or the largest quarter step below it at which the
// main window and room for its frame fit the screen's free area; never under 100 %.
#include "frm_Main/DisplayScale.h"
#include "frm_Main/frm_Main.h"

#include <QTest>

using namespace murivo;

class TestFittingScale : public QObject {
    Q_OBJECT
private slots:
    void fittingScale_data();
    void fittingScale();
};

void TestFittingScale::fittingScale_data() {
    QTest::addColumn<qreal>("desktop");
    QTest::addColumn<QSize>("freeArea"); // screen pixels
    QTest::addColumn<qreal>("shown");

    QTest::newRow("100 %") << 1.0 << QSize(1600, 1000) << 1.0;
    QTest::newRow("125 %, fits") << 1.25 << QSize(1600, 1000) << 1.25;
    QTest::newRow("150 % on 1000 pixels: 990 high with its frame") << 1.5 << QSize(1600, 1000) << 1.5;
    QTest::newRow("150 % on 989 pixels") << 1.5 << QSize(1600, 989) << 1.25;
    QTest::newRow("200 % on 1000 pixels") << 2.0 << QSize(1600, 1000) << 1.5;
    QTest::newRow("200 % on 1280 x 1024: too narrow at 175 %") << 2.0 << QSize(1280, 1024) << 1.5;
    QTest::newRow("200 %, fits") << 2.0 << QSize(2400, 1500) << 2.0;
    QTest::newRow("175 % on 1080 pixels less a taskbar") << 1.75 << QSize(1920, 1040) << 1.5;
    QTest::newRow("125 % on 768 pixels less a taskbar") << 1.25 << QSize(1366, 728) << 1.0;
    QTest::newRow("160 %: the quarter step below") << 1.6 << QSize(1600, 1000) << 1.5;
    QTest::newRow("300 % on a 4K screen") << 3.0 << QSize(3840, 2100) << 3.0;
    QTest::newRow("nothing fits: 100 %") << 2.0 << QSize(640, 480) << 1.0;
    QTest::newRow("under 100 %: as the desktop asks") << 0.8 << QSize(640, 480) << 0.8;
}

void TestFittingScale::fittingScale() {
    QFETCH(qreal, desktop);
    QFETCH(QSize, freeArea);
    QFETCH(qreal, shown);
    QCOMPARE(murivo::fittingScale(desktop, freeArea, TMain::designedSize()), shown);
}

QTEST_APPLESS_MAIN(TestFittingScale)
#include "test_fitting_scale.moc"
