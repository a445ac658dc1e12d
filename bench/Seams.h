#pragma once

// The seam around a run where the benchmarks put something else than the main window's own parts.

#include "bench/Table.h"
#include "engine/ClickPacing.h"
#include "engine/ColourRuns.h"
#include "engine/RunSeam.h"
#include "engine/SystemDelay.h"

#include <algorithm>
#include <vector>

namespace murivo::bench {

// No waits at all, on the system's clock.
class ZeroDelay final : public Delay {
public:
    void reseed() override {}
    int draw() override { return 0; }
    Moment now() override { return Clock::now(); }
    void sleepUntil(Moment /*moment*/) override {}
};

class NullNotifier final : public Notifier {
public:
    void notify(const QString& /*title*/, const QString& /*text*/, int /*ms*/) override {}
};

class NullPump final : public EventPump {
public:
    void processPendingEvents() override {}
};

class CountingPointer final : public platform::Pointer {
public:
    void moveTo(int /*x*/, int /*y*/) override { ++m_calls; }
    void leftDown() override { ++m_calls; }
    void leftUp() override { ++m_calls; }
    platform::Point position() override { return {}; }
    long calls() const { return m_calls; }

private:
    long m_calls = 0;
};

// The system's delay, adding up what it draws, how often the moment of a wait had come already, and how
// late the waits that did wait ended.
class SummingDelay final : public Delay {
public:
    void reseed() override { m_inner.reseed(); }
    int draw() override {
        const int ms = m_inner.draw();
        m_drawnMs += ms;
        ++m_draws;
        return ms;
    }
    Moment now() override { return m_inner.now(); }
    void sleepUntil(Moment moment) override {
        if (Clock::now() >= moment) {
            ++m_passed;
            return;
        }
        m_inner.sleepUntil(moment);
        const Clock::duration late = Clock::now() - moment;
        m_late += late;
        m_lateEach.push_back(microseconds(late));
        ++m_waits;
    }
    long drawnMs() const { return m_drawnMs; }
    long draws() const { return m_draws; }
    // Waits whose moment had passed before they began: the work since the last click took longer.
    long passed() const { return m_passed; }
    // How much later than their moment the waits ended, in all and on average.
    Clock::duration late() const { return m_late; }
    double latenessMicroseconds() const { return m_waits == 0 ? 0 : microseconds(m_late) / double(m_waits); }
    // The lateness below which the given share of the waits ended (0.5: the median), in microseconds.
    double latenessQuantile(double share) const {
        if (m_lateEach.empty()) {
            return 0;
        }
        std::vector<double> sorted = m_lateEach;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::size_t(share * double(sorted.size() - 1))];
    }

private:
    SystemDelay m_inner;
    long m_drawnMs = 0;
    long m_draws = 0;
    long m_waits = 0;
    long m_passed = 0;
    Clock::duration m_late{};
    std::vector<double> m_lateEach;
};

// The time spent in each part of the seam, to tell where a run's overhead goes.
class TimedSeam final : public platform::Pointer, public Notifier, public EventPump {
public:
    TimedSeam(platform::Pointer& pointer, Notifier& notifier, EventPump& pump)
        : m_pointer(pointer)
        , m_notifier(notifier)
        , m_pump(pump) {}
    void moveTo(int x, int y) override {
        timed(m_pointing, [&] { m_pointer.moveTo(x, y); });
    }
    void leftDown() override {
        timed(m_pointing, [&] { m_pointer.leftDown(); });
    }
    void leftUp() override {
        timed(m_pointing, [&] { m_pointer.leftUp(); });
    }
    platform::Point position() override { return m_pointer.position(); }
    void notify(const QString& title, const QString& text, int ms) override {
        timed(m_notifying, [&] { m_notifier.notify(title, text, ms); });
    }
    void processPendingEvents() override {
        timed(m_pumping, [&] { m_pump.processPendingEvents(); });
    }

    Clock::duration pointing() const { return m_pointing; }
    Clock::duration notifying() const { return m_notifying; }
    Clock::duration pumping() const { return m_pumping; }

private:
    template <class F> static void timed(Clock::duration& into, F&& f) {
        const Clock::time_point start = Clock::now();
        f();
        into += Clock::now() - start;
    }
    platform::Pointer& m_pointer;
    Notifier& m_notifier;
    EventPump& m_pump;
    Clock::duration m_pointing{};
    Clock::duration m_notifying{};
    Clock::duration m_pumping{};
};

// A picture and the three field texts, as the main window would hand them to a run, with the count of
// the colour that the window made when the colour was picked.
class FixedFields final : public RunFields {
public:
    FixedFields(QImage picture, QString colour, int offsetX, int offsetY)
        : m_picture(std::move(picture))
        , m_colour(std::move(colour))
        , m_offsetX(QString::number(offsetX))
        , m_offsetY(QString::number(offsetY))
        , m_counted(countColourByRow(m_picture, m_colour.toInt())) {}
    QString colourIndexText() const override { return m_colour; }
    QString offsetXText() const override { return m_offsetX; }
    QString offsetYText() const override { return m_offsetY; }
    QImage makeWorkingCopy() const override { return m_picture; }
    std::vector<ColourCount> countByRow(const QImage& copy, qint32 colourIndex) const override {
        return colourIndex == m_colour.toInt() ? m_counted : RunFields::countByRow(copy, colourIndex);
    }

private:
    QImage m_picture;
    QString m_colour;
    QString m_offsetX;
    QString m_offsetY;
    std::vector<ColourCount> m_counted;
};

// The colour the benchmarks draw, and its colour index (0x00BBGGRR).
constexpr QRgb red = qRgb(255, 0, 0);
inline const QString redIndex = QStringLiteral("255");

} // namespace murivo::bench
