// A long run against a real X server: an all-red picture of 400 x 250 pixels, so 100,000 clicks, with no
// wait between them, into another program's window (MURIVO_SOAK_RUNS=n draws it n times over, one run
// after the other). That program reads its events on a thread of its own while the runs go on, as a real
// one would, and checks each as it comes: every press and every release arrives, once, in order, at its
// pixel plus the offset. The memory is sampled at every row start and must stay flat from the first rows
// to the last. Runs of more than five minutes need QTEST_FUNCTION_TIMEOUT (milliseconds) raised too.
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "platform/System.h"
#include "tests/support/FixedDelay.h"
#include "tests/support/Pictures.h"
#include "tests/support/QtX11.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MURIVO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MURIVO_UNDER_ASAN 1
#endif
#endif

#ifdef MURIVO_UNDER_ASAN
// AddressSanitizer holds freed memory back (256 MiB by default) to catch its use after free, so the
// resident memory grows until that is full. A small quarantine still catches recent misuse.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4:thread_local_quarantine_size_kb=64";
}
constexpr qint64 heldBackKb = 6 * 1024;
#else
constexpr qint64 heldBackKb = 0;
#endif

using namespace murivo;
using namespace murivo::test;

namespace {

constexpr int columns = 400;
constexpr int rows = 250;
constexpr int offsetX = 300;
constexpr int offsetY = 400;
constexpr qint64 clicksPerRun = qint64(columns) * rows;

int runCount() {
    return std::max(1, qEnvironmentVariableIntValue("MURIVO_SOAK_RUNS"));
}

qint64 residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            return std::atoll(line.c_str() + 6);
        }
    }
    return -1;
}

// The other program: it reads the button events its window receives on its own thread and checks each
// against the click that must come next, keeping only counts, so that its own memory stays flat too.
class CheckingRecorder {
public:
    explicit CheckingRecorder(qint64 clicks)
        : m_clicks(clicks)
        , m_recorder(0, 0, 1600, 1000) {}
    ~CheckingRecorder() { stop(); }

    bool connected() const { return m_recorder.connected(); }
    void start() {
        m_thread = std::thread([this] {
            while (!m_stop) {
                m_recorder.collect();
                const std::vector<ButtonEvent> arrived = m_recorder.take();
                if (arrived.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                check(arrived);
            }
            m_recorder.collect(); // anything still on its way
            check(m_recorder.take());
        });
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    qint64 seen() const { return m_seen; }
    qint64 presses() const { return m_presses; }
    qint64 releases() const { return m_releases; }
    QString firstFault() const {
        const std::lock_guard lock(m_mutex);
        return m_fault;
    }

private:
    void check(const std::vector<ButtonEvent>& events) {
        for (const ButtonEvent& event : events) {
            const qint64 index = m_seen / 2; // the click this event belongs to
            const bool press = m_seen % 2 == 0;
            const int x = offsetX + int(index % columns);
            const int y = offsetY + int(index % clicksPerRun / columns);
            if (event.press) {
                ++m_presses;
            } else {
                ++m_releases;
            }
            if (index >= m_clicks) {
                fault(QStringLiteral("event %1 after the last click").arg(m_seen));
            } else if (event.press != press || event.button != 1 || event.x != x || event.y != y) {
                fault(
                    QStringLiteral("event %1: %2 of button %3 at %4,%5; expected the %6 of click %7 at %8,%9")
                        .arg(m_seen)
                        .arg(event.press ? QStringLiteral("press") : QStringLiteral("release"))
                        .arg(event.button)
                        .arg(event.x)
                        .arg(event.y)
                        .arg(press ? QStringLiteral("press") : QStringLiteral("release"))
                        .arg(index)
                        .arg(x)
                        .arg(y));
            }
            ++m_seen;
        }
    }
    void fault(const QString& what) {
        const std::lock_guard lock(m_mutex);
        if (m_fault.isEmpty()) {
            m_fault = what;
        }
    }

    const qint64 m_clicks;
    ClickRecorder m_recorder;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_seen{0};
    std::atomic<qint64> m_presses{0};
    std::atomic<qint64> m_releases{0};
    mutable std::mutex m_mutex;
    QString m_fault;
    std::thread m_thread;
};

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void hundredThousandClicksArriveOnceEachWithMemoryFlat();

private:
    std::unique_ptr<platform::System> m_system;
};

void TestSoak::initTestCase() {
    m_system = platform::connectToDesktop();
    QVERIFY(m_system != nullptr);
}

void TestSoak::cleanupTestCase() {
    m_system.reset();
}

void TestSoak::hundredThousandClicksArriveOnceEachWithMemoryFlat() {
    const int runs = runCount();
    const qint64 clicks = clicksPerRun * runs;
    CheckingRecorder recorder(clicks);
    QVERIFY(recorder.connected());
    TMain main(*m_system);
    main.off_X->setText(QString::number(offsetX));
    main.off_Y->setText(QString::number(offsetY));
    main.Edit1->setText(QStringLiteral("255"));
    main.setLoadedPicture(bitmapOf(QStringList(rows, QString(columns, QLatin1Char('R')))));
    FixedDelay noWait(0);
    main.setDelay(&noWait);

    // The memory at every row start: the run shows its progress there, then lets events be handled.
    std::vector<qint64> samples;
    samples.reserve(std::size_t(rows) * std::size_t(runs));
    connect(main.JvTrayIcon1, &TrayIcon::notified, &main, [&samples](const QString& title) {
        if (title == QLatin1String("Progress")) {
            samples.push_back(residentKb());
        }
    });
    recorder.start();
    const qint64 before = residentKb();
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < runs; ++run) {
        main.StartDrawing();
    }
    syncWithServer(*m_system);
    const qint64 runMs = clock.elapsed();
    const qint64 after = residentKb();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.seen() >= 2 * clicks, 60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // nothing more may come
    recorder.stop();

    QVERIFY2(recorder.firstFault().isEmpty(), qPrintable(recorder.firstFault()));
    QCOMPARE(recorder.presses(), clicks);
    QCOMPARE(recorder.releases(), clicks);
    QCOMPARE(recorder.seen(), 2 * clicks);

    QCOMPARE(qsizetype(samples.size()), qsizetype(rows) * runs);
    const qint64 peak = *std::max_element(samples.begin(), samples.end());
    // The first rows set up what a run keeps (the working copy, the balloon); from then on nothing grows.
    const qint64 settled = samples[9];
    const qint64 last = samples.back();
    const qint64 endOfFirstRun = samples[rows - 1];
    const qint64 endOfMiddleRun = samples[std::size_t(rows) * std::size_t((runs + 1) / 2) - 1];
    qInfo(
        "%d run(s), %lld clicks in %lld ms (%lld clicks/s); resident memory before %lld kB, at row 10 "
        "%lld kB, at the end of the first run %lld kB, of the middle run %lld kB, peak %lld kB, at the last "
        "row %lld kB, after %lld kB",
        runs, clicks, runMs, runMs > 0 ? clicks * 1000 / runMs : 0, before, settled, endOfFirstRun,
        endOfMiddleRun, peak, last, after);
    QVERIFY2(last - settled < 2048 + heldBackKb,
             qPrintable(QStringLiteral("grew by %1 kB from row 10 to the last row").arg(last - settled)));
    QVERIFY2(peak - before < 16384,
             qPrintable(QStringLiteral("peak %1 kB over the start").arg(peak - before)));
}

MURIVO_X11_TEST_MAIN(TestSoak)
#include "test_soak.moc"
