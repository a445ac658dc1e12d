#pragma once

#include "bench/Benchmarks.h"

#include <QString>

namespace murivo::bench {

// The machine, the X server, the peers' versions and the load, as a Markdown list.
QString machineDescription(const Options& options, const QString& loadAtStart);
// The load average over 1, 5 and 15 minutes, as the system reports it.
QString loadAverage();

} // namespace murivo::bench
