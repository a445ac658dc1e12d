// What a mouse brake keeps of a run's own moves: reported motion to one of them is the run's, to
// anywhere else the user's, however late the system reports a burst of a stroke's moves.
#include "platform/OwnMoves.h"

#include <QTest>

using murivo::platform::OwnMoves;
using murivo::platform::Point;

namespace {

// A stroke's moves: one a pixel along the row.
void addStroke(OwnMoves& own, int firstX, int lastX, int y) {
    for (int x = firstX; x <= lastX; ++x) {
        own.add({x, y});
    }
}

} // namespace

class TestOwnMoves : public QObject {
    Q_OBJECT
private slots:
    void reportedInOrder();
    void strokesReportedLongAfter();
    void aReportTwiceOrALittleOutOfOrder();
    void theUsersMotion();
    void keptNoMoreThanTheMost();
};

void TestOwnMoves::reportedInOrder() {
    OwnMoves own;
    own.add({10, 20});
    own.add({11, 20});
    QVERIFY(own.report({10, 20}));
    QVERIFY(own.report({11, 20}));
    own.clear();
    QVERIFY(!own.report({10, 20})); // a new run knows none of the last one's moves
}

void TestOwnMoves::strokesReportedLongAfter() {
    // Four strokes of a thousand moves each sent before the system reports any of them.
    OwnMoves own;
    for (int row = 0; row < 4; ++row) {
        addStroke(own, 300, 1299, 400 + row);
    }
    for (int row = 0; row < 4; ++row) {
        for (int x = 300; x <= 1299; ++x) {
            QVERIFY2(own.report({x, 400 + row}), qPrintable(QStringLiteral("%1,%2").arg(x).arg(400 + row)));
        }
    }
    // Once the last is reported, the moves well before it are done with.
    QVERIFY(!own.report({300, 400}));
    QVERIFY(own.size() <= 257);
}

void TestOwnMoves::aReportTwiceOrALittleOutOfOrder() {
    OwnMoves own(256);
    addStroke(own, 0, 999, 5);
    QVERIFY(own.report({600, 5}));
    QVERIFY(own.report({600, 5}));  // twice
    QVERIFY(own.report({400, 5}));  // 200 moves back: within the slack
    QVERIFY(!own.report({300, 5})); // 300 back: given up
    QVERIFY(own.report({999, 5}));  // and on
}

void TestOwnMoves::theUsersMotion() {
    OwnMoves own;
    addStroke(own, 100, 199, 50);
    QVERIFY(!own.report({150, 51})); // the row below: never moved to
    QVERIFY(!own.report({1500, 150}));
    QVERIFY(own.report({150, 50}));
    // A place moved to again later is the run's until that later move is done with too.
    own.add({120, 50});
    QVERIFY(own.report({120, 50}));
}

void TestOwnMoves::keptNoMoreThanTheMost() {
    OwnMoves own(256, 1000);
    addStroke(own, 0, 4999, 7); // nothing reported: a run beyond the screen's edge moves nothing
    QCOMPARE(own.size(), std::size_t(1000));
    QVERIFY(!own.contains({3999, 7}));
    QVERIFY(own.contains({4000, 7}));
}

QTEST_APPLESS_MAIN(TestOwnMoves)
#include "test_own_moves.moc"
