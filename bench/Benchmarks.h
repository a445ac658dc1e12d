#pragma once

// The benchmarks. Each is one function that measures side by side in one run and adds its lines to the
// table; the list in Benchmarks.cpp names them for --only and gives each its text for the results.

#include "bench/Table.h"
#include "platform/System.h"

#include <span>

namespace murivo::bench {

struct Options {
    int clicks = 10000; // per sender and round
    int rounds = 5;     // alternating rounds, at least
};

// What every benchmark gets: the options, the desktop of the private X server, the table to fill.
struct Context {
    const Options& options;
    platform::System& system;
    Table& table;
};

struct Benchmark {
    const char* name;      // for --only
    void (*run)(Context&); // measures and adds its lines
    const char* method;    // what its lines measure, for the saved results
};

// Every benchmark, in the order of the table.
std::span<const Benchmark> benchmarks();

// Synthetic clicks into another client: Murivo's run against the limit (XTEST on a connection of its
// own, in C), xdotool and pynput.
void clicks(Context& context);
// The run's scan of a large picture without the colour, against reading every byte.
void scan(Context& context);
// The pointer's cost on the sending thread, on its own connection and on Qt's.
void pointer(Context& context);
// Per row: the progress notification and the event pump, in the main window's own setting.
void rows(Context& context);
// A whole run of the main window with the real random waits, against the sum of the waits drawn.
void wholeRun(Context& context);
// The mouse brake: a question's cost, and whole runs with and without it.
void brake(Context& context);
// A stroke run against a click run of the main window over the same filled picture.
void strokes(Context& context);

// From exec to the main window mapped, and the memory of an idle Murivo, against a minimal Qt program.
void startup(Context& context);
// Loading large pictures of every format, against ImageMagick converting them to BMP; the metafile
// players' time against their number of records.
void loading(Context& context);
// A large JPEG through the load path, which decodes and judges it with libjpeg-turbo, against Qt's decode.
void jpegCheck(Context& context);

} // namespace murivo::bench
