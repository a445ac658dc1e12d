#pragma once

#include "engine/ClickPacing.h"
#include "engine/RunSeam.h"
#include "engine/RunStatus.h"
#include "platform/fake/FakeKeyboard.h"
#include "platform/fake/FakeMouseBrake.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeTargetWatch.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace murivo::test {

// A run's whole surroundings as text: every pointer call, delay, notification and event pump goes
// into one log, in order ("reseed", "sleep 3", "move 10,20", "down", "up", "notify Progress 0/9 100",
// "pump"). At a given pump, or in a given wait, the test can act as the user would. What the run tells
// its display goes into a log of its own ("row 2 of 3: 4 of 9 clicks, 5 waits left", "Finished ...").
// Its clock stands still but for the waits ("sleep 3" is a wait that ended 3 ms later; "sleep 0" one
// whose moment had come).
class RecordingSeam final : public Delay, public EventPump, public Notifier, public RunDisplay {
public:
    RecordingSeam()
        : m_pointer(m_log)
        , m_target(&m_log) {}

    void reseed() override { m_log.emplace_back("reseed"); }
    int draw() override {
        const int value = m_draws.empty() ? 0 : m_draws[m_drawCount % m_draws.size()];
        ++m_drawCount;
        return value;
    }
    Moment now() override { return m_now; }
    void sleepUntil(Moment moment) override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment - m_now).count();
        m_log.push_back("sleep " + std::to_string(ms > 0 ? ms : 0));
        m_now = std::max(m_now, moment);
        const int sleep = m_sleepCount++;
        if (const auto it = m_atSleep.find(sleep); it != m_atSleep.end()) {
            const auto action = it->second;
            action();
        }
    }
    void processPendingEvents() override {
        m_log.emplace_back("pump");
        const int pump = m_pumpCount++;
        if (const auto it = m_atPump.find(pump); it != m_atPump.end()) {
            const auto action = it->second; // may start a nested run that pumps again
            action();
        }
    }
    void notify(const QString& title, const QString& text, int ms) override {
        m_log.push_back("notify " + title.toStdString() + " " + text.toStdString() + " " +
                        std::to_string(ms));
    }

    void rowStarted(const RunProgress& progress) override { m_display << progressLine(progress); }
    void runEnded(RunEnd end, const RunProgress& progress) override {
        static const char* const names[] = {"Finished", "Cancelled", "Paused", "MouseMoved", "Failed", "KeysHeld"};
        m_display << QString::fromLatin1(names[int(end)]) + QStringLiteral(" at ") + progressLine(progress) +
                         (progress.unanswered > 0 ? QStringLiteral(", %1 unanswered").arg(progress.unanswered)
                                                  : QString());
    }
    void keysHeld(platform::HeldKeys keys, bool beforeFirst) override {
        m_display << (keys.empty() ? QStringLiteral("keys up") : QStringLiteral("keys held: ") + keysHeldStatus(keys, beforeFirst));
    }
    static QString progressLine(const RunProgress& p) {
        return QStringLiteral("row %1 of %2: %3 of %4 clicks, %5 waits left")
            .arg(p.row)
            .arg(p.lastRow)
            .arg(p.clicksDone)
            .arg(p.clicksExpected)
            .arg(p.waitsLeft);
    }

    // The delays the generator gives, in turn.
    void setDraws(std::vector<int> draws) { m_draws = std::move(draws); }
    // Something the user does while the n-th pump (from 0) handles events.
    void atPump(int n, std::function<void()> action) { m_atPump[n] = std::move(action); }
    // Something the user does during the n-th wait (from 0).
    void atSleep(int n, std::function<void()> action) { m_atSleep[n] = std::move(action); }

    RunSeam seam() { return RunSeam{m_pointer, *this, *this, *this, m_brake, *this, m_pacing}; }
    // The same with the program drawn in and the keyboard, whose waits go into the log too ("sent click
    // 10,20", "handled").
    RunSeam seamWatching() {
        return RunSeam{m_pointer, *this, *this, *this, m_brake, *this, m_pacing, m_target, m_keyboard};
    }
    platform::fake::FakeTargetWatch& target() { return m_target; }
    platform::fake::FakeKeyboard& keyboard() { return m_keyboard; }
    platform::fake::FakePointer& pointer() { return m_pointer; }
    platform::fake::FakeMouseBrake& brake() { return m_brake; }
    const QStringList& displayLines() const { return m_display; }
    const std::vector<std::string>& log() const { return m_log; }
    QStringList logLines() const {
        QStringList lines;
        for (const std::string& line : m_log) {
            lines << QString::fromStdString(line);
        }
        return lines;
    }
    // Only the lines that start with one of the prefixes.
    QStringList logLines(const QStringList& prefixes) const {
        QStringList lines;
        for (const QString& line : logLines()) {
            for (const QString& prefix : prefixes) {
                if (line.startsWith(prefix)) {
                    lines << line;
                    break;
                }
            }
        }
        return lines;
    }

private:
    std::vector<std::string> m_log;
    platform::fake::FakePointer m_pointer;
    std::vector<int> m_draws;
    std::size_t m_drawCount = 0;
    int m_pumpCount = 0;
    std::map<int, std::function<void()>> m_atPump;
    int m_sleepCount = 0;
    std::map<int, std::function<void()>> m_atSleep;
    platform::fake::FakeMouseBrake m_brake;
    platform::fake::FakeTargetWatch m_target;
    platform::fake::FakeKeyboard m_keyboard;
    QStringList m_display;
    Moment m_now{};
    ClickPacing m_pacing;
};

} // namespace murivo::test
