#include "bench/Benchmarks.h"

#include <array>

namespace murivo::bench {

namespace {

const char* const clicksMethod =
    R"(- Clicks: each round sends the same clicks, at distinct points, by every sender in turn to a window of
  another X client that records every press and release; each is checked for count, order, button and
  position. Murivo is its own run over a picture with one pixel of the colour per point, the delay set
  to 0 through the run's seam, the X11 pointer as the application has it, no notifications and no event
  pumping. The limit is a minimal C program (bench/peers/xtest_clicks.c) sending each click as an
  XTEST move, press and release on an xcb connection of its own, with a flush per click. xdotool is one
  process reading `mousemove X Y click --delay 0 1` lines on stdin; pynput is one process of Debian's
  /usr/bin/python3 with python3-pynput moving, pressing and releasing. "received" counts from the start
  of the sender (the process start for the peers) to the last release received; "steady" from the
  first to the last release. Rates are medians over the rounds with their range; ratios are the median
  of each round's own ratio, with their range.)";

const char* const scanMethod =
    R"(- Scan: a run over a 4000 x 4000 24-bit picture that holds no pixel of the colour, with a notifier and
  an event pump that do nothing. "Reading every byte" is a loop that only reads the picture once.)";

const char* const rowsMethod =
    R"(- Per row: the main window's tray icon (`TrayIcon::notify`) and `QCoreApplication::processEvents`,
  once per row as a run does it, 2,000 rows back to back; "main window's run" is `TMain::StartDrawing`
  over a white picture one pixel wide and 2,000 rows high. "rows 20 ms apart" are rows as long as those
  with clicks: each text is painted, after a sleep, and Qt's shared-memory backing store waits for
  the X server once before it paints a region it has just sent.)";

const char* const wholeRunMethod =
    R"(- Whole run: `TMain::StartDrawing` over a 400 x 200 picture with 2,000 pixels of the colour in 200
  rows, trayer on the server, the system's delay wrapped to add up the waits it draws, every click
  checked by a recording window. The breakdown is one more run of the same picture through a seam that
  times the pointer, the notifications and the pump.)";

const char* const strokesMethod =
    R"(- Strokes: `TMain::StartDrawing` and `TMain::StartStrokes` in turn over the same picture, a red
  rectangle 200 pixels wide (the width of the filled 200 x 200 shape of a typical drawing) and 10 rows
  high, with the system's random waits, the X11 pointer and the main window's own balloons; each run's
  events are checked one by one by a recording window (a press and release per pixel; per row one
  press, a motion to each following pixel, one release). Wall time from the start of the run to its
  return, medians over the rounds with their range; the ratio is the median of each round's own. A
  stroke run waits once per stroke instead of once per pixel, so the ratio grows with the runs' length:
  about the number of pixels per stroke.)";

const char* const brakeMethod =
    R"(- Mouse brake: the X11 brake (its events on a connection of its own, its questions of the
  pointer's place on Qt's) asked 200,000 times, each time after one own move was told to it, as a run
  asks before each click; then `TMain::StartDrawing` over 200 rows of 10
  pixels of the colour with the system's random waits, with the brake and with none (the same desktop
  without it), in alternating rounds: wall time over the waits drawn, medians with their range.)";

constexpr std::array<Benchmark, 6> all{{
    {"clicks", clicks, clicksMethod},
    {"scan", scan, scanMethod},
    {"rows", rows, rowsMethod},
    {"run", wholeRun, wholeRunMethod},
    {"strokes", strokes, strokesMethod},
    {"brake", brake, brakeMethod},
}};

} // namespace

std::span<const Benchmark> benchmarks() {
    return all;
}

} // namespace murivo::bench
