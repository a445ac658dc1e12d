#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace murivo::bench {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d);
double microseconds(Clock::duration d);

// The middle of a set of measurements, with its ends.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
    std::size_t count = 0;
};
Spread spreadOf(std::vector<double> values);
double median(std::vector<double> values);

// A number as the table writes it: English digit grouping, the given decimals.
QString number(double value, int decimals);
// "median (min-max, n rounds)", each with the unit after it.
QString spreadText(const Spread& spread, int decimals, const QString& unit = {});
QString yesNo(bool met);

// One line of the results table.
struct Line {
    QString benchmark;
    QString murivo;
    QString other;
    QString ratio;
    QString target;
    QString met;
};

// The results: the lines in the order the benchmarks gave them, and what went wrong on the way.
class Table {
public:
    // Adds the line, with the machine's load now, at the end of its measurement.
    void add(Line line);
    void problem(const QString& text) { m_problems << text; }
    QString markdown() const;
    const QStringList& problems() const { return m_problems; }

private:
    std::vector<Line> m_lines;
    std::vector<QString> m_loads; // the machine's load average over the last minute, as each line was added
    QStringList m_problems;
};

} // namespace murivo::bench
