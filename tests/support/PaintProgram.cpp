/*
 * Runs a real paint program on the test's X display and reads its canvas back from the screen.
 * Construction does it in two steps: start() writes a white picture with one marked pixel,
 * launches the program on it in a home folder of its own and arranges its windows; findCanvas()
 * then looks for that pixel in a screenshot. The origin found there is what canvas() reads from,
 * so it has a meaning only after both steps succeeded. A step that fails leaves its reason in
 * m_problem. Windows are found through X properties and handled through xdotool.
 */
#include "tests/support/PaintProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace murivo::test {

namespace {

// xdotool's answer, or nothing when it fails.
QString xdotool(const QStringList& arguments, int timeoutMs = 20000) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // A timeout, a program that cannot start and a non-zero exit all give a null string, so
    // callers test for empty.
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

using Reply = std::unique_ptr<void, decltype(&std::free)>;

// Creates the atom when no client has named it yet (only-if-exists is 0); XCB_ATOM_NONE means that
// no reply came.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A 32-bit property's values.
std::vector<std::uint32_t> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name) {
    // The length counts 32-bit units, so at most 4096 values are read.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, name, XCB_ATOM_ANY, 0, 4096), nullptr),
        &std::free);
    // A property the window lacks comes back with format 0 and so ends here as an empty list.
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 values.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// The largest window the window manager manages for the process (optionally one whose title begins so),
// waited for up to the timeout.
xcb_window_t windowOf(const XClient& screen, qint64 pid, const QString& titleStart, int timeoutMs = 30000) {
    xcb_connection_t* connection = screen.connection();
    const xcb_atom_t clients = atomNamed(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t pidAtom = atomNamed(connection, "_NET_WM_PID");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        xcb_window_t best = 0;
        int bestArea = 0;
        for (const std::uint32_t window : property(connection, screen.root(), clients)) {
            const std::vector<std::uint32_t> owner = property(connection, window, pidAtom);
            // A window that does not state its process cannot be matched and is passed over.
            if (owner.empty() || qint64(owner.front()) != pid) {
                continue;
            }
            // Asked after the process check, since each title costs a run of xdotool.
            if (!titleStart.isEmpty() &&
                !xdotool({"getwindowname", QString::number(window)}).startsWith(titleStart)) {
                continue;
            }
            // A window can close after the list was read; without a reply its area is 0, which
            // never beats bestArea.
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
                &std::free);
            const int area = geometry ? geometry->width * geometry->height : 0;
            if (area > bestArea) {
                best = window;
                bestArea = area;
            }
        }
        if (best != 0) {
            return best;
        }
        QThread::msleep(100);
    }
    return 0;
}

} // namespace

PaintProgram::PaintProgram(Kind kind, QSize canvasSize)
    : m_kind(kind)
    , m_size(canvasSize) {
    if (!m_home.isValid() || !m_screen.connected()) {
        m_problem = QStringLiteral("no home folder or no X server for the paint program");
        return;
    }
    if (!start() || !findCanvas()) {
        return;
    }
}

// Killed rather than closed, so a question about unsaved changes cannot hold up the end of the
// test.
PaintProgram::~PaintProgram() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Serves both as the command to run and as the name in the error messages.
QString PaintProgram::name() const {
    return m_kind == Kind::MtPaint ? QStringLiteral("mtpaint") : QStringLiteral("kolourpaint");
}

// Has no alpha byte, while the pixels of canvas() carry 0xff there: mask them before comparing.
QRgb PaintProgram::ink(Kind kind) {
    return kind == Kind::MtPaint ? 0xff0000 : 0x000000;
}

bool PaintProgram::start() {
    // A truecolour canvas, white, with the mark in its last pixel.
    QImage canvas(m_size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // The last pixel, because findCanvas() works back from it to the top-left corner.
    canvas.setPixel(m_size.width() - 1, m_size.height() - 1, 0xff000000 | mark);
    const QString file = m_home.filePath(QStringLiteral("canvas.png"));
    if (!canvas.save(file, "PNG")) {
        m_problem = QStringLiteral("cannot write the canvas file");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    environment.insert(QStringLiteral("HOME"), home);
    // Settings, cache and data go under the temporary home too, where variables inherited from the
    // session would otherwise point elsewhere.
    for (const auto& [variable, folder] :
         {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_CACHE_HOME", ".cache"},
          std::pair{"XDG_DATA_HOME", ".local/share"}, std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        const QString path = QDir(home).filePath(QLatin1String(folder));
        QDir().mkpath(path);
        environment.insert(QLatin1String(variable), path);
    }
    // The XDG rules want the runtime folder open to its owner only.
    QFile::setPermissions(QDir(home).filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Goes to a file so that it can be quoted below if no window appears.
    m_process.setStandardOutputFile(m_home.filePath(QStringLiteral("output.txt")));
    m_process.start(name(), {file});
    if (!m_process.waitForStarted(10000)) {
        m_problem = name() + QStringLiteral(" is not installed");
        return false;
    }
    const xcb_window_t window = windowOf(m_screen, m_process.processId(),
                                         m_kind == Kind::MtPaint ? QStringLiteral("mtPaint") : QString());
    // Kept as decimal text, the form in which xdotool takes a window.
    m_window = window != 0 ? QString::number(window) : QString();
    if (m_window.isEmpty()) {
        QFile output(m_home.filePath(QStringLiteral("output.txt")));
        output.open(QIODevice::ReadOnly);
        QStringList windows;
        // The pattern "." matches any title that is not empty, so the message can list what was on
        // the screen instead.
        for (const QString& id : xdotool({"search", "--name", "."}).split(QLatin1Char('\n'))) {
            const QString title = xdotool({"getwindowname", id});
            if (!title.isEmpty()) {
                windows << title;
            }
        }
        m_problem = name() + QStringLiteral("'s window did not show (windows: ") +
                    windows.join(QStringLiteral(" | ")) + QStringLiteral("); it said: ") +
                    QString::fromLocal8Bit(output.readAll().right(2000));
        return false;
    }
    // Room for the whole canvas at 100 %, at the top-left of the screen.
    xdotool({"windowmove", "--sync", m_window, "0", "0"});
    xdotool({"windowsize", "--sync", m_window, "900", "700"});
    activate();
    QThread::msleep(500);
    if (m_kind == Kind::MtPaint) {
        // Its settings toolbar opens over the canvas; its first tool is the selection, not the pencil.
        if (const xcb_window_t settings =
                windowOf(m_screen, m_process.processId(), QStringLiteral("Settings Toolbar"), 5000)) {
            xdotool({"windowmove", "--sync", QString::number(settings), "1000", "700"});
        }
        activate();
        // The pencil is the first button of the tools' bar, under the menu and the main bar.
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
            xcb_translate_coordinates_reply(
                m_screen.connection(),
                xcb_translate_coordinates(m_screen.connection(), window, m_screen.root(), 0, 0), nullptr),
            &std::free);
        if (!at) {
            m_problem = QStringLiteral("mtpaint's window has gone");
            return false;
        }
        // The offsets count from the window's own corner, which a window manager's frame may push
        // away from 0, 0: with the corner at (1, 20) the click lands at (18, 98).
        m_screen.movePointer(at->dst_x + 17, at->dst_y + 78);
        m_screen.clickButton(1);
        // Parks the pointer outside the 900 x 700 window, away from the canvas that is about to be
        // read.
        m_screen.movePointer(1200, 900);
    }
    QThread::msleep(300);
    return true;
}

bool PaintProgram::findCanvas() {
    QElapsedTimer waited;
    waited.start();
    // Repeated for up to 10 seconds, since the program may still be drawing its picture.
    while (waited.elapsed() < 10000) {
        const QSize screen(m_screen.screen()->width_in_pixels, m_screen.screen()->height_in_pixels);
        const std::vector<std::uint32_t> pixels = m_screen.readRoot(0, 0, screen.width(), screen.height());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const int x = int(i % std::size_t(screen.width()));
            const int y = int(i / std::size_t(screen.width()));
            // The mark, with the canvas' white left of it and above it.
            if (pixels[i] == mark && x > 0 && y > 0 && pixels[i - 1] == 0xffffff &&
                pixels[i - std::size_t(screen.width())] == 0xffffff) {
                // For a canvas of 400 x 300 with the mark at (509, 399), the origin is (110, 100).
                m_origin = QPoint(x - m_size.width() + 1, y - m_size.height() + 1);
                return true;
            }
        }
        QThread::msleep(200);
    }
    m_problem = name() + QStringLiteral(": the canvas is not on the screen at 100 %");
    return false;
}

// Shows what is on the screen at this moment, not the file, so strokes count without being saved
// and anything covering the canvas is read as well.
QImage PaintProgram::canvas() const {
    QImage image(m_size, QImage::Format_RGB32);
    const std::vector<std::uint32_t> pixels =
        m_screen.readRoot(m_origin.x(), m_origin.y(), m_size.width(), m_size.height());
    // A short or failed read gives a null image; the loop below relies on the full count.
    if (pixels.size() != std::size_t(m_size.width()) * std::size_t(m_size.height())) {
        return {};
    }
    for (int y = 0; y < m_size.height(); ++y) {
        for (int x = 0; x < m_size.width(); ++x) {
            // Pixels come row by row: at a width of 400, (5, 2) is element 805. The alpha byte is
            // set to opaque.
            image.setPixel(
                x, y, 0xff000000 | pixels[std::size_t(y) * std::size_t(m_size.width()) + std::size_t(x)]);
        }
    }
    return image;
}

// Needs m_window from start(); a failure of xdotool is not reported.
void PaintProgram::activate() {
    xdotool({"windowactivate", "--sync", m_window});
}

} // namespace murivo::test
