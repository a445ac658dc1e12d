#pragma once

// What the benchmarks run among: the programs Murivo is compared with, started as their own processes
// and measured from outside (wall time, peak memory), the tray host, and waiting on Qt's event loop.

#include "bench/Table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace murivo::bench {

// Handles Qt's events for a while, or until the condition holds (false when it never did).
void processEventsFor(std::chrono::milliseconds time);
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A program to run, or why it cannot be run here.
struct Program {
    QString path;
    QStringList arguments;
    QString missing; // empty when the program is there
};

// The peers: xdotool, a script for Debian's python3 with pynput, ImageMagick's convert, and the
// programs built with this benchmark (Murivo itself, bench/peers/), by the path the build gave them.
Program xdotool(const QStringList& arguments);
Program pythonWithPynput(const QByteArray& script);
Program imageMagickConvert(const QStringList& arguments);
Program builtProgram(const char* path, const QStringList& arguments);

// How a process ended, measured from outside.
struct Ended {
    bool normal = false; // it exited by itself, with code 0
    int code = -1;       // exit code, or the signal's number when killed
    double seconds = 0;  // from its start to its end
    QByteArray output;   // what it wrote to standard output
};

// A program running as a child process of the benchmark, its standard input read from the given bytes
// (a file, so that any amount is taken at once) and its output collected. Killed when this goes away.
class Process {
public:
    Process(const Program& program, const QByteArray& input = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return m_pid > 0; }
    QString error() const { return m_error; }
    pid_t pid() const { return m_pid; }
    Clock::time_point startedAt() const { return m_start; }
    // The process's resident memory now (VmRSS), in KiB.
    long residentKiB() const;
    // Waits for the end, killing the process when it takes longer than the timeout.
    Ended wait(std::chrono::milliseconds timeout);
    // Ends it (SIGTERM, then SIGKILL) and reaps it.
    Ended stop();

private:
    Ended reap(bool block);

    pid_t m_pid = -1;
    int m_output = -1;
    QByteArray m_collected;
    Clock::time_point m_start;
    QString m_error;
    std::optional<Ended> m_ended;
};

// The child processes of the benchmark by their command name (such as "Xvfb"), oldest first (by their
// process ids); the first of them, or 0.
std::vector<pid_t> childrenNamed(const QByteArray& name);
pid_t childNamed(const QByteArray& name);
// The processor time a process has used so far, in microseconds (user and system), by the clock ticks
// of /proc/PID/stat; to the nanosecond, summed over its threads (schedstat), for short spans.
double processCpuMicroseconds(pid_t pid);
double preciseCpuMicroseconds(pid_t pid);

// A program run to its end through the peak-memory helper (bench/peak_memory.c), so that the peak is
// the program's own and not the benchmark's.
struct Measured {
    bool ok = false;    // it exited with code 0
    QString problem;    // else why not
    double ms = 0;      // from its fork to its end
    double peakMiB = 0; // its largest resident memory
    QByteArray output;  // what it wrote to standard output
};
Measured runMeasured(const Program& program, std::chrono::milliseconds timeout);

// Gives the root window of the display named (DISPLAY when null) the arrow as its cursor, as a desktop
// does. A fresh Xvfb draws no pointer until one with a cursor of its own was under it, and then draws it in
// software at every move: so that each server pays the same for the pointer, each shows it from the start.
void showPointer(const char* display = nullptr);

// trayer on the private server, as a desktop panel with an XEmbed tray; ready once it owns the tray.
class TrayHost {
public:
    TrayHost();
    bool ready() const { return m_ready; }

private:
    Process m_process;
    bool m_ready = false;
};

} // namespace murivo::bench
