/*
 * Turns clock durations and series of measurements into figures, and gathers the benchmarks'
 * result lines into one Markdown table. Text for the cells is formatted here before the lines are
 * added; Table then keeps each line beside the load read when it was added, and markdown() joins
 * the two by index.
 */
#include "bench/Table.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <algorithm>

namespace murivo::bench {

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> values) {
    return spreadOf(std::move(values)).median;
}

// Sorts its own copy, so the caller's order stays; an empty series gives all zeros, count
// included.
Spread spreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For 1, 2, 4, 9 this averages values[1] and values[2] to 3; for three values it takes
    // values[1].
    spread.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    spread.min = values.front();
    spread.max = values.back();
    spread.count = n;
    return spread;
}

QString number(double value, int decimals) {
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

QString spreadText(const Spread& spread, int decimals, const QString& unit) {
    if (spread.count <= 1) {
        return number(spread.median, decimals) + unit;
    }
    // The four texts are filled in together, %4 twice, which leaves %5 for the count.
    return QStringLiteral("%1%4 (%2-%3%4, %5 rounds)")
        .arg(number(spread.median, decimals), number(spread.min, decimals), number(spread.max, decimals),
             unit)
        .arg(spread.count);
}

QString yesNo(bool met) {
    return met ? QStringLiteral("yes") : QStringLiteral("**no**");
}

void Table::add(Line line) {
    QFile average(QStringLiteral("/proc/loadavg"));
    // An unreadable file still adds an empty entry, keeping m_loads as long as m_lines for
    // markdown().
    m_loads.push_back(average.open(QIODevice::ReadOnly)
                          ? QString::fromLatin1(average.readLine().split(' ').value(0))
                          : QString());
    m_lines.push_back(std::move(line));
}

QString Table::markdown() const {
    QString text;
    QTextStream out(&text);
    out << "| Benchmark | Murivo | Peer or limit | Ratio | Target | Met | Load "
           "|\n|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        out << "| " << line.benchmark << " | " << line.murivo << " | " << line.other << " | " << line.ratio
            << " | " << line.target << " | " << line.met << " | " << m_loads[i] << " |\n";
    }
    for (const QString& problem : m_problems) {
        out << "\nProblem: " << problem << "\n";
    }
    return text;
}

} // namespace murivo::bench
