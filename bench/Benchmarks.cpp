/*
 * Ties together, for each benchmark, the key it is chosen by, the function that measures it and
 * the prose that explains its lines in the saved results. The texts are fixed and nothing here
 * computes them: they repeat counts, sizes and conditions set in the measuring functions, so a
 * change there needs the same change here. The table of entries joins the three parts, and one
 * accessor hands it out as a read-only view. Each text is a raw string with an empty delimiter, so
 * a closing parenthesis directly followed by a double quote would end it early.
 */
#include "bench/Benchmarks.h"

#include <array>

namespace murivo::bench {

namespace {

// The median of the rounds' ratios is not the ratio of the medians. With rates of 50, 90 and 100
// against 100, 100 and 200, the rounds give 0.5, 0.9 and 0.5, so the median is 0.5, while the
// medians alone would give 90 / 100 = 0.9. Pairing by round needs both senders to have succeeded
// every time: in clicks() one failed round marks the sender as failed, and the lines that compare
// it show "failed" instead of a ratio.
const char* const clicksMethod =
    R"(- Clicks: each round sends the same clicks, at distinct points, by every sender in turn to a window
  of another X client that records every press and release, as a program's event loop does (it draws
  a point at each press and answers _NET_WM_PING; the window is cleared before each sender); each
  click is checked for count, order, button and position. "The real window" is Murivo as a user has
  it: the main window (`TMain` with the desktop's real system: the X11 pointer, the mouse brake, the
  keyboard's held keys, the hotkeys), shown, its tray icon in trayer with its balloons, the status
  panel and the event pump at every row, a picture with one pixel of the colour per point loaded,
  its waits set to 0 through the window's delay; F10, pressed through XTEST by another client,
  starts each run, and the time counts from that press; a first run of each kind before the rounds
  is not counted. Unpaced, the pacing by the program drawn in is off (the system's target watch left
  out, nothing else changed); paced, it is on, as the application runs. The limit is a minimal C
  program (bench/peers/xtest_clicks.c) sending each click as an XTEST move, press and release on an
  xcb connection of its own, with a flush per click: "beside Murivo" on the same server while the
  main window is there and idle, "on the bare server" on a second private Xvfb where only it and its
  recording window run, and "holding Murivo's keys" there too while bench/peers/key_holder.c holds
  the keys Murivo's hotkeys hold (the same passive grabs on the root window, which a server checks
  at every press, and nothing else); "waiting for the same answers" (--answered) waits after each
  click as the pacing does, in the least work that takes (the point's pixel asked and a ping sent with
  the click, the window under the point asked again only when the root's windows changed; the drawing
  at the point that changed its pixel, and the ping's answer).
  xdotool is one process reading `mousemove X Y click --delay 0 1` lines on stdin; pynput is one
  process of Debian's /usr/bin/python3 with python3-pynput moving, pressing and releasing.
  "received" counts from the start of the sender (the F10 press; the process start for the others)
  to the last release received; "steady" from the first to the last release. The X server's
  processor time per click is taken from /proc over each sender's round. Rates are medians over the
  rounds with their range; ratios are the median of each round's own ratio, with their range.)";

// Two counts are needed because a blocked thread uses no CPU time: a wait for the connection's
// lock would hardly show in the CPU figure, but it does show as a voluntary context switch.
const char* const pointerMethod =
    R"(- Pointer: the application's X11 pointer, on the xcb connection it opens for its clicks, against the
  same pointer code on Qt's connection, alternating, each sending the clicks back to back to a recording
  window. The sending thread's CPU time (CLOCK_THREAD_CPUTIME_ID) and its voluntary context switches
  (waits: on the connection's lock while Qt's event reader thread holds it, or for the socket) are
  counted per click; CPU time does not move with the time the virtual machine's processors are taken
  away, wall time does. The events line counts what reaches Qt's event filter during the clicks.)";

// The picture is 4000 x 4000 x 3 = 48,000,000 bytes. As no pixel matches, no click is sent and no
// sending time mixes with the scan's; the plain reading loop gives the time that merely fetching
// those bytes takes.
const char* const scanMethod =
    R"(- Scan: a run over a 4000 x 4000 24-bit picture that holds no pixel of the colour, with a notifier and
  an event pump that do nothing, the colour's count handed over as the main window counted it when the
  colour was picked. "Reading every byte" is a loop that only reads the picture once.)";

// Each file needs a process of its own because a peak of resident memory never falls again: a
// second load in the same process would report at least the first one's peak. Dividing by the
// 64,000,000 pixels gives bytes per pixel, so a peak of 384,000,000 bytes reads as 6, the size of
// two 24-bit copies.
const char* const largeMethod =
    R"(- Large picture: a picture of 8000 x 8000 pixels (gradients and stripes, one pixel of a colour of its
  own at (5, 5)) written by Qt as PNG and as 24-bit BMP, each taken through the main window in a process
  of its own (bench/big_picture_run.cpp, the desktop's real system on the private server): "Load
  Picture" of the file, a click on the pixel (its colour picked, counted for the status panel), then a
  run with its waits taken out, which clicks that one pixel. The peak is the process's largest resident
  memory (taken by bench/peak_memory.c), "after the run" its resident memory then, both over the
  picture's pixels; "reading every byte" reads the run's working copy once, in the same process.)";

// A width of one pixel keeps the scan of each row as small as it can be, so the run's time is
// nearly all work done once per row. Dividing it by 2,000 gives the cost of a row: 100 ms in all
// would be 50 us.
const char* const rowsMethod =
    R"(- Per row: the main window's tray icon (`TrayIcon::notify`) and `QCoreApplication::processEvents`,
  once per row as a run does it, 2,000 rows back to back; "main window's run" is `TMain::StartDrawing`
  over a white picture one pixel wide and 2,000 rows high. "rows 20 ms apart" are rows as long as those
  with clicks: each text is painted, after a sleep, and Qt's shared-memory backing store waits for
  the X server once before it paints a region it has just sent.)";

// Since a wait is measured from the previous click, work adds to the total only where it outlasts
// the delay. With a delay of 5 ms, 2 ms of work leaves 3 ms to sleep and costs nothing extra,
// while 7 ms of work makes the run 2 ms longer than the waits drawn.
const char* const wholeRunMethod =
    R"(- Whole run: `TMain::StartDrawing` over a 400 x 200 picture with 2,000 pixels of the colour in 200
  rows, trayer on the server, the system's delay wrapped to add up the waits it draws, every click
  checked by a recording window that answers at once (it draws a point at each press and answers each
  ping as it reads it), the desktop's real system with its pacing by the program drawn in: each wait
  lasts its delay and at least until the window has shown the click before. Each wait ends at the
  previous click's moment plus the delay drawn, so the work between two clicks is done inside the
  wait; what is left over is the work longer than its wait (after a delay of 0 above all, when the
  program's answer takes longer than it), waits that end late, and the last click's sending. The
  breakdown is one more run of the same picture through a seam that times the pointer, the
  notifications and the pump, without the pacing, and counts the waits whose moment had come before
  they began.)";

// VmRSS also counts resident pages of shared libraries, so the figure for Murivo alone would
// include Qt's own. The minimal program carries that share too, which makes the comparison more
// telling than the absolute number.
const char* const startupMethod =
    R"(- Start-up: Murivo and a minimal Qt Widgets program (bench/peers/minimal_widgets.cpp: one window, a
  label, a line edit, a button), built the same way, started in turn on the private server without a
  session bus or a tray, from exec to the map of their window as another client sees it (the window's
  _NET_WM_PID tells whose it is); the first start of each is not counted (files read from the disk,
  font caches filled). Memory: VmRSS 1.5 s after the window was mapped, the program idle.)";

// The ICO holds 256 x 256 = 65,536 pixels against 16,000,000 in the other raster files, about
// 1/244, so its times compare only with ImageMagick's for the same file. For the players, linear
// means that the time added per record stays level: 90 ms more between 10,000 and 100,000 records
// is 1 us each, and the step to 1,000,000 should then add about 900 ms.
const char* const loadingMethod =
    R"(- Loading: a 4000 x 4000 picture (gradients, noise and filled rectangles) written as BMP, PNG and
  JPEG (quality 90) by Qt, as GIF by ImageMagick, as an ICO of 256 x 256 (the largest an icon entry
  holds), and drawn as a WMF and an EMF of 100,000 records of shapes (groups of brush, pen, rectangle,
  ellipse, line, polygon of 4 to 40 pixels and the deletes; no text, as ImageMagick's WMF reader takes
  about 24 ms for each word). Each file is loaded through `loadPicture`, the load path of "Load
  Picture", by a program of its own (bench/load_picture.cpp, offscreen), against ImageMagick's
  `convert FILE[0] BMP3:out.bmp`, alternating; both as processes from exec to exit, their peak memory
  (ru_maxrss) taken by a small helper that forks them (bench/peak_memory.c), since a child started
  straight from the benchmark would carry the benchmark's own peak. "The load itself" is the call
  alone. The players' linearity compares the load call at 10,000, 100,000 and 1,000,000 records (the
  largest a file may have), each group with a word of text as well: the time each record adds.)";

// Alternating the order keeps a lasting advantage, such as a file already in the disk cache, from
// falling to one side alone. Taking the ratio within a round compares two loads made close
// together, under much the same load of the machine.
const char* const jpegMethod =
    R"(- JPEG check: a 4000 x 4000 picture (gradients with noise, and filled squares) written by Qt as a baseline
  and as a progressive JPEG of quality 90, loaded through `loadPicture` (libjpeg-turbo decoding it once,
  its warnings and the coefficients it received judging whether the picture is whole) and decoded by
  Qt's QImageReader alone, each by a process of its own (bench/load_picture.cpp, `--qt` for Qt's),
  alternating which goes first. The times are the calls' own; the ratio is the median of each round's.
  The PNG line is the same picture written by Qt as a PNG: its check (the chunks' checksums, and one
  inflate of the compressed rows that finds data ending before the last row) runs before Qt's decode.)";
// The picture has 200 x 10 = 2,000 pixels. A click run sends 2,000 presses and 2,000 releases with
// about 2,000 waits; a stroke run sends 1 press, 199 motions and 1 release per row, 2,010 events
// in all, with 10 waits. Where the waits dominate, the ratio therefore comes out near 200.
const char* const strokesMethod =
    R"(- Strokes: `TMain::StartDrawing` and `TMain::StartStrokes` in turn over the same picture, a red
  rectangle 200 pixels wide (the width of the filled 200 x 200 shape of a typical drawing) and 10 rows
  high, with the system's random waits, the X11 pointer and the main window's own balloons; each run's
  events are checked one by one by a recording window (a press and release per pixel; per row one
  press, a motion to each following pixel, one release). Wall time from the start of the run to its
  return, medians over the rounds with their range; the ratio is the median of each round's own. A
  stroke run waits once per stroke instead of once per pixel, so the ratio grows with the runs' length:
  about the number of pixels per stroke.)";

// The single question is the total time over 200,000, so 0.2 s in all is 1,000 ns. In the whole
// runs the brake passes while its median is at most 1.005 times the one without it. A run that
// ends paused counts as 0, and one such run with the brake, or a single own move taken for the
// user's, makes the line fail.
const char* const brakeMethod =
    R"(- Mouse brake: the X11 brake (its events on a connection of its own, its questions of the
  pointer's place on Qt's) asked 200,000 times, each time after one own move was told to it, as a run
  asks before each click; then `TMain::StartDrawing` over 200 rows of 10
  pixels of the colour with the system's random waits, with the brake and with none (the same desktop
  without it), in alternating rounds: wall time over the waits drawn, medians with their range.)";

// The order here is the order of the results table. A key may differ from its function's name, as
// "run" does for wholeRun and "jpeg" for jpegCheck. The size is written out and must follow the
// entries: one entry too many does not compile, but a size too large compiles and leaves entries
// whose name, function and text are null.
constexpr std::array<Benchmark, 11> all{{
    {"clicks", clicks, clicksMethod},
    {"pointer", pointer, pointerMethod},
    {"scan", scan, scanMethod},
    {"large", large, largeMethod},
    {"rows", rows, rowsMethod},
    {"run", wholeRun, wholeRunMethod},
    {"strokes", strokes, strokesMethod},
    {"startup", startup, startupMethod},
    {"loading", loading, loadingMethod},
    {"jpeg", jpegCheck, jpegMethod},
    {"brake", brake, brakeMethod},
}};

} // namespace

// The view owns nothing. It points at an array with static storage, so it stays valid for the
// whole run of the program and callers may keep it or copy it freely.
std::span<const Benchmark> benchmarks() {
    // The view takes its length from the array's type, so a new entry needs no change here.
    return all;
}

} // namespace murivo::bench
