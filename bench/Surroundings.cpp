/*
 * Runs other programs for the benchmarks, reads their processor time and memory from /proc, and
 * keeps Qt's events flowing while a benchmark waits. A Program carries a path and arguments, or
 * the reason it cannot run; a Process spawns it with its input from a file and its output into a
 * pipe. Its wait() and stop() both go through reap(), which collects the output and the exit
 * status and stores the result once in m_ended. Measured runs put a helper program in between that
 * leaves its figures in a report file. The X parts give the root window a cursor and start a tray
 * host.
 */
#include "bench/Surroundings.h"

#include "tests/support/XClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

extern char** environ;

namespace murivo::bench {

void processEventsFor(std::chrono::milliseconds time) {
    const Clock::time_point end = Clock::now() + time;
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of zero. Qt events are handled between the tests, because a condition may depend on them.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

namespace {

bool executable(const QString& path) {
    return access(QFile::encodeName(path).constData(), X_OK) == 0;
}

} // namespace

// An absent program is no failure yet: the reason travels in missing, and the Process constructor
// then starts nothing and takes it over as its error.
Program xdotool(const QStringList& arguments) {
    Program program{QStringLiteral("/usr/bin/xdotool"), arguments, {}};
    if (!executable(program.path)) {
        program.missing = QStringLiteral("xdotool is not installed");
    }
    return program;
}

Program pythonWithPynput(const QByteArray& script) {
    // Debian's python3, the one python3-pynput installs into; another python3 on PATH may lack it.
    Program program{
        QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)}, {}};
    if (!executable(program.path)) {
        program.missing = QStringLiteral("/usr/bin/python3 is not installed");
        return program;
    }
    // Whether the module is there is found out by importing it in a short run of the same
    // interpreter. An import that fails or takes over 20 seconds leaves normal false, and the
    // script is reported as missing its module.
    Process check(Program{program.path, {QStringLiteral("-c"), QStringLiteral("import pynput.mouse")}, {}});
    if (!check.started() || !check.wait(std::chrono::milliseconds(20000)).normal) {
        program.missing = QStringLiteral("/usr/bin/python3 has no pynput module (Debian's python3-pynput)");
    }
    return program;
}

Program imageMagickConvert(const QStringList& arguments) {
    // ImageMagick's own program, by its full name: a convert earlier on PATH may be something else.
    Program program{QStringLiteral("/usr/bin/convert-im6.q16"), arguments, {}};
    if (!executable(program.path)) {
        program.missing = QStringLiteral("ImageMagick's convert is not installed");
    }
    return program;
}

Program builtProgram(const char* path, const QStringList& arguments) {
    Program program{QString::fromLocal8Bit(path), arguments, {}};
    if (!executable(program.path)) {
        program.missing = program.path + QStringLiteral(" was not built (target murivo_bench_all)");
    }
    return program;
}

namespace {

// The fields of /proc/PID/stat after the command name, from the process state on.
QList<QByteArray> statFields(pid_t pid, QByteArray* command = nullptr) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('(');
    // The command name may itself hold spaces and parentheses, as in "12 (a) b) S 1", so it
    // reaches from the first opening to the last closing one. Splitting the whole line at spaces
    // would shift the fields after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open) {
        return {};
    }
    if (command != nullptr) {
        *command = stat.mid(open + 1, close - open - 1);
    }
    // Skips the parenthesis and the space after it, so index 0 is the state, field 3 of the whole
    // line, and index 1 the parent's pid.
    return stat.mid(close + 2).split(' ');
}

} // namespace

// The name must be as the kernel keeps it, cut to 15 bytes. A process that ends during the scan
// yields no fields and is passed over.
std::vector<pid_t> childrenNamed(const QByteArray& name) {
    std::vector<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QByteArray command;
        const QList<QByteArray> fields = number ? statFields(pid, &command) : QList<QByteArray>();
        if (fields.size() > 1 && fields[1].toInt() == getpid() && command == name) {
            children.push_back(pid);
        }
    }
    // Directory entries come sorted as text, with 1000 before 999; sorting by number makes
    // childNamed() return the lowest pid.
    std::sort(children.begin(), children.end());
    return children;
}

pid_t childNamed(const QByteArray& name) {
    const std::vector<pid_t> children = childrenNamed(name);
    return children.empty() ? 0 : children.front();
}

double processCpuMicroseconds(pid_t pid) {
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 13) {
        return 0;
    }
    // utime and stime, fields 14 and 15 of the whole line, in clock ticks.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    // With 100 ticks per second, 250 ticks become 2,500,000 microseconds; one tick is then 10 ms,
    // too coarse for short spans, for which preciseCpuMicroseconds() reads nanoseconds.
    return ticks * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// Adds up the first number of each thread's schedstat, its time on a processor in nanoseconds.
// Threads that have already ended are no longer listed, so their time is not in the sum.
double preciseCpuMicroseconds(pid_t pid) {
    double nanoseconds = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly)) {
            nanoseconds += schedstat.readAll().split(' ').value(0).toDouble();
        }
    }
    return nanoseconds / 1e3;
}

Process::Process(const Program& program, const QByteArray& input) {
    if (!program.missing.isEmpty()) {
        m_error = program.missing;
        return;
    }
    // The input goes through a file and not a pipe, so the child can read it at its own pace with
    // nobody having to feed it. The file may vanish when the constructor returns, as the child
    // holds its own open descriptor.
    QTemporaryFile inputFile;
    if (!inputFile.open() || inputFile.write(input) != input.size() || !inputFile.flush()) {
        m_error = QStringLiteral("cannot write the input of ") + program.path;
        return;
    }
    int outputPipe[2];
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("no pipe for ") + program.path;
        return;
    }
    const int inputFd = open(QFile::encodeName(inputFile.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so the child keeps just these as its
    // input and output; the originals close at exec. Its error output stays that of the benchmark.
    posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    std::vector<QByteArray> words{QFile::encodeName(program.path)};
    for (const QString& argument : program.arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    // argv only points into the bytes of words, which therefore has to stay alive and unchanged
    // until the spawn is done.
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    m_start = Clock::now();
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(inputFd);
    // The child has its own copy of the write end. With this one left open, the pipe would never
    // report its end.
    close(outputPipe[1]);
    if (failed != 0) {
        close(outputPipe[0]);
        m_error = QStringLiteral("cannot start ") + program.path;
        return;
    }
    m_pid = pid;
    m_output = outputPipe[0];
    // reap() reads until nothing is left, which on a blocking pipe would hang while the child is
    // silent. The flag affects the read end alone; the child's writes still block when the pipe is
    // full.
    fcntl(m_output, F_SETFL, O_NONBLOCK);
}

Process::~Process() {
    if (m_pid > 0 && !m_ended) {
        stop();
    }
    if (m_output >= 0) {
        close(m_output);
    }
}

long Process::residentKiB() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (m_pid <= 0 || !status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The line reads like "VmRSS: 51200 kB", from which 51200 is taken. A process that has ended
    // but is not yet collected has no such line and gives 0.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

// A pid can be collected by waitpid only once, so the result is kept and later calls return it.
// While the child still runs, an unblocked call returns an empty Ended and leaves m_ended unset,
// which is what the callers look at.
Ended Process::reap(bool block) {
    if (m_ended) {
        return *m_ended;
    }
    char buffer[4096];
    // Emptying the pipe before looking for the end matters: a child stuck writing to a full pipe
    // would never exit.
    for (;;) {
        const ssize_t n = read(m_output, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        m_collected.append(buffer, n);
    }
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    if (done != m_pid) {
        return {};
    }
    Ended ended;
    ended.seconds = seconds(Clock::now() - m_start);
    // An exit with 15 and a death by SIGTERM both give code 15; normal is true for neither, only
    // for an exit with 0.
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    ended.normal = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Output written between the first reading and the exit is still in the pipe.
    for (;;) {
        const ssize_t n = read(m_output, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        m_collected.append(buffer, n);
    }
    ended.output = m_collected;
    m_ended = ended;
    return ended;
}

Ended Process::wait(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) {
        return {};
    }
    const Clock::time_point end = Clock::now() + timeout;
    while (!m_ended) {
        reap(false);
        if (m_ended) {
            break;
        }
        // A child past its time is ended here, so it is no longer running when wait() returns.
        if (Clock::now() > end) {
            return stop();
        }
        pollfd output{m_output, POLLIN, 0};
        poll(&output, 1, 1); // wakes for output; the end itself is looked for every millisecond
    }
    return *m_ended;
}

Ended Process::stop() {
    if (m_pid <= 0) {
        return {};
    }
    if (!m_ended) {
        kill(m_pid, SIGTERM);
        // 250 rounds of 20 ms give the child about five seconds to end by itself, during which its
        // output is still drained. SIGKILL cannot be ignored, so the blocking reap after it is
        // sure to see an end.
        for (int i = 0; i < 250 && !m_ended; ++i) {
            reap(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!m_ended) {
            kill(m_pid, SIGKILL);
            reap(true);
        }
    }
    return *m_ended;
}

Measured runMeasured(const Program& program, std::chrono::milliseconds timeout) {
    Measured measured;
    if (!program.missing.isEmpty()) {
        measured.problem = program.missing;
        return measured;
    }
    QTemporaryFile report;
    if (!report.open()) {
        measured.problem = QStringLiteral("no report file");
        return measured;
    }
    Process process(
        builtProgram(MURIVO_PEAK_MEMORY, QStringList{report.fileName(), program.path} + program.arguments));
    const Ended ended = process.wait(timeout);
    measured.output = ended.output;
    // The report is read through the handle opened before the helper ran, so the helper must write
    // into that same file. Its three words are microseconds, KiB and exit code: "2500000 51200 0"
    // becomes 2500 ms, 50 MiB and ok. An empty report splits into one empty word and is caught by
    // the count.
    const QList<QByteArray> words = report.readAll().trimmed().split(' ');
    if (!process.started() || words.size() != 3) {
        measured.problem =
            process.started() ? QStringLiteral("%1 did not end in time").arg(program.path) : process.error();
        return measured;
    }
    measured.ms = words[0].toDouble() / 1e3;
    measured.peakMiB = words[1].toDouble() / 1024;
    measured.ok = words[2] == "0";
    if (!measured.ok) {
        measured.problem =
            QStringLiteral("%1 failed (exit code %2)").arg(program.path, QString::fromLatin1(words[2]));
    }
    return measured;
}

void showPointer(const char* display) {
    const test::XClient client(display);
    if (!client.connected()) {
        return;
    }
    xcb_connection_t* c = client.connection();
    const xcb_font_t font = xcb_generate_id(c);
    constexpr char name[] = "cursor";
    xcb_open_font(c, font, sizeof name - 1, name);
    const xcb_cursor_t arrow = xcb_generate_id(c);
    constexpr std::uint16_t leftPtr = 68; // the cursor font's left_ptr, and its mask after it
    // The glyph is drawn in black and its mask in white, which keeps the arrow visible on any
    // background.
    xcb_create_glyph_cursor(c, arrow, font, font, leftPtr, leftPtr + 1, 0, 0, 0, 0xffff, 0xffff, 0xffff);
    xcb_change_window_attributes(c, client.root(), XCB_CW_CURSOR, &arrow);
    xcb_free_cursor(c, arrow); // the root window keeps it
    xcb_close_font(c, font);
    client.sync();
}

TrayHost::TrayHost()
    : m_process(Program{QStringLiteral("/usr/bin/trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                         QStringLiteral("--height"), QStringLiteral("24")},
                        executable(QStringLiteral("/usr/bin/trayer"))
                            ? QString()
                            : QStringLiteral("trayer is not installed")}) {
    if (!m_process.started()) {
        return;
    }
    test::XClient client;
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    xcb_connection_t* c = client.connection();
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    // The atom is created if it does not exist yet, so the wait below can ask for the selection
    // before trayer has ever named it.
    const std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr));
    const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A started process is not yet a tray: icons can dock only once some window owns the tray
    // selection of screen 0. The owner is asked for anew on each try, for up to ten seconds.
    m_ready = waitUntil(
        [&] {
            const std::unique_ptr<xcb_get_selection_owner_reply_t, Free> owner(
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
            return owner && owner->owner != XCB_NONE;
        },
        std::chrono::milliseconds(10000));
}

} // namespace murivo::bench
