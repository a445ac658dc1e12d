/*
 * Pulls notification titles out of a signal spy and uses their count to tell when a key tap has
 * taken effect.
 */
#include "tests/support/Notes.h"

#include <QTest>

namespace murivo::test {

QStringList titles(const QSignalSpy& spy) {
    QStringList result;
    for (const QList<QVariant>& call : spy) {
        result << call.at(0).toString();
    }
    return result;
}

void tapAndWaitFor(XClient& keyboard, std::uint32_t keysym, bool withControl, QSignalSpy& spy,
                   const QString& title) {
    // Counted before the tap, so an earlier notification with the same title can't end the wait.
    const qsizetype before = titles(spy).count(title);
    if (withControl) {
        keyboard.tapKeyWithControl(keysym);
    } else {
        keyboard.tapKey(keysym);
    }
    QTRY_VERIFY_WITH_TIMEOUT(titles(spy).count(title) > before, 10000);
}

} // namespace murivo::test
