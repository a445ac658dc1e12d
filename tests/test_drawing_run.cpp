// The click-drawing run against a recording seam: what it clicks, in which order, with which delays
// and notifications, and where flags, fields and nested runs stop or steer it.
#include "engine/ClickPacing.h"
#include "engine/ColourRuns.h"
#include "engine/DrawingCheck.h"
#include "engine/DrawingRun.h"
#include "engine/FieldInteger.h"
#include "engine/Landing.h"
#include "engine/RunStatus.h"
#include "engine/SystemDelay.h"
#include "platform/ButtonGuardian.h"
#include "platform/fake/FakeButtonGuardian.h"
#include "platform/fake/FakeScreen.h"
#include "tests/support/Pictures.h"
#include "tests/support/RecordingSeam.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <set>
#include <vector>

using namespace murivo;
using murivo::test::imageOf;
using murivo::test::RecordingSeam;

namespace {

// Stands in for the form a run reads. The members are public and the getters return whatever they
// hold now, so a callback can change a text in the middle of a run and the run sees it the next
// time it asks. The defaults matter: a test that sets no offsets gets clicks at 200,200 plus the
// pixel, and colour 255 is the "R" of the letter pictures.
class Fields final : public RunFields {
public:
    QString colour = QStringLiteral("255");
    QString offsetX = QStringLiteral("200");
    QString offsetY = QStringLiteral("200");
    QImage picture;
    // Switched off to play the state before a picture has been loaded; makeWorkingCopy() then
    // throws instead of returning an image.
    bool loaded = true;

    QString colourIndexText() const override { return colour; }
    QString offsetXText() const override { return offsetX; }
    QString offsetYText() const override { return offsetY; }
    QImage makeWorkingCopy() const override {
        if (!loaded) {
            // This wording is compared in landingReadsWhatARunReads, so the text here and in that
            // table have to change together.
            throw Failure(QStringLiteral("There is no picture to draw: load a picture first"));
        }
        // Returned by value: QImage shares its pixels until one side writes, so the run holds a
        // copy of its own even if a callback replaces the picture.
        return picture;
    }
};

// Shorthand of the expected log: "row 0/9" is a row's notification and pump, "click x,y d" one click
// with its delay; anything else stands as it is.
QStringList expand(const QStringList& shorthand) {
    // Each shorthand item grows into the lines that RecordingSeam logs for it. Items are split at
    // spaces and recognised by their first word alone, so raw log lines such as "reseed" or "sleep
    // 3" can be mixed in where a run stops halfway through a click.
    QStringList lines;
    for (const QString& item : shorthand) {
        const QStringList words = item.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("row")) {
            // "row 1/3" becomes "notify Progress 1/3 100" and then "pump": the user's actions at a
            // pump come after the row was announced and before its pixels are clicked.
            lines << QStringLiteral("notify Progress %1 100").arg(words[1]) << QStringLiteral("pump");
        } else if (words[0] == QLatin1String("stroke")) {
            // "stroke 3-6,20 d": one wait, pressed at (3, 20), moved through 4, 5 and 6, released there.
            const QStringList span = words[1].section(QLatin1Char(','), 0, 0).split(QLatin1Char('-'));
            // The span before the comma is split at "-", so stroke shorthand works for columns
            // from 0 upward only; a negative column would be taken for the separator. Cases with
            // other columns are written as raw lines.
            const QString y = words[1].section(QLatin1Char(','), 1);
            // The wait comes before the first move, and the button goes down at the first pixel.
            // "stroke 3-6,20 0" starts with reseed, sleep 0, move 3,20, down.
            lines << QStringLiteral("reseed") << QStringLiteral("sleep %1").arg(words[2])
                  << QStringLiteral("move %1,%2").arg(span[0], y) << QStringLiteral("down");
            // Starts one past the first column, which the press has already covered, and includes
            // the last one: 3-6 gives moves to 4, 5 and 6 with the button held.
            for (int x = span[0].toInt() + 1; x <= span[1].toInt(); ++x) {
                lines << QStringLiteral("move %1,%2").arg(x).arg(y);
            }
            lines << QStringLiteral("up");
        } else if (words[0] == QLatin1String("click")) {
            // The position is passed on unsplit, which is why "click -5,-7 3" works with negative
            // offsets. The five lines are also what a stroke of a single pixel looks like, so both
            // run styles can share expected logs.
            lines << QStringLiteral("reseed") << QStringLiteral("sleep %1").arg(words[2])
                  << QStringLiteral("move %1").arg(words[1]) << QStringLiteral("down")
                  << QStringLiteral("up");
        } else {
            // Also the way a nested run's interleaving is spelt out, for instance a notification
            // and its pump followed by the inner run's rows.
            lines << item;
        }
    }
    return lines;
}

using std::chrono::microseconds;

// A run's surroundings on a clock that only moves when the run waits or works: sending a click and
// each event pump take the time the case gives them. The moment of every click (its move) is kept.
class PacedSeam final : public Delay, public EventPump, public Notifier, public platform::Pointer {
public:
    // The draws are in milliseconds, the costs in microseconds. At least one draw is needed,
    // because draw() takes the index modulo their number.
    PacedSeam(std::vector<int> draws, int clickUs, std::vector<int> pumpUs)
        : m_draws(std::move(draws))
        , m_clickCost(clickUs)
        , m_pumpCosts(std::move(pumpUs)) {}

    // Nothing to seed: the delays come from the fixed list, in turn.
    void reseed() override {}
    // Starts over at the end of the list, so {3} means 3 ms for each click. Nested runs take from
    // the same sequence as the outer one.
    int draw() override { return m_draws[m_drawCount++ % m_draws.size()]; }
    Moment now() override { return m_now; }
    // The clock only goes forward. A moment already past costs nothing, which is how a click that
    // is late goes out at once in these cases.
    void sleepUntil(Moment moment) override { m_now = std::max(m_now, moment); }
    void processPendingEvents() override {
        // The number is taken and counted up before the nested run starts. The inner run's pumps
        // therefore get the following numbers, with their own costs, and cannot match m_nestedAt
        // again and start runs without end.
        const std::size_t pump = m_pumpCount++;
        // The pump's cost is added before a nested run begins, so the inner run starts after that
        // work. Pumps past the end of the list take no time.
        m_now += microseconds(pump < m_pumpCosts.size() ? m_pumpCosts[pump] : 0);
        if (pump == m_nestedAt && m_nested) {
            m_nested(); // a run started here, on the same seam
        }
    }
    void notify(const QString& /*title*/, const QString& /*text*/, int /*ms*/) override {}
    void moveTo(int /*x*/, int /*y*/) override {
        // The move is the first thing a click does on the pointer, so its time stands for the
        // click's. The cost of sending is added only at the release and shows up in the next
        // click's moment at the earliest.
        m_moments.push_back(int(std::chrono::duration_cast<microseconds>(m_now - Moment{}).count()));
    }
    void leftDown() override {}
    // The whole cost of a click is charged here, after its moment was noted. With 600 us and no
    // delay left to wait, a click at 3000 is followed by one at 3600.
    void leftUp() override { m_now += microseconds(m_clickCost); }
    platform::Point position() override { return {}; }

    // Call before the run. Only one nested run can be set, and the pump number counts from 0 over
    // the whole life of the seam.
    void startRunAtPump(std::size_t pump, std::function<void()> run) {
        m_nestedAt = pump;
        m_nested = std::move(run);
    }
    // One object plays the pointer, delay, pump and notifier, so they share one clock. The pacing
    // object is this seam's own, so no case starts with a previous click left over from another; a
    // nested run must be given the same seam to be paced together with the outer one.
    RunSeam seam() {
        return RunSeam{*this, *this, *this, *this, platform::noMouseBrake(), noRunDisplay(), m_pacing};
    }
    // Each click's moment, in microseconds from the run's start.
    const std::vector<int>& moments() const { return m_moments; }

private:
    std::vector<int> m_draws;
    std::size_t m_drawCount = 0;
    // A plain int from the constructor is taken as microseconds.
    microseconds m_clickCost;
    std::vector<int> m_pumpCosts;
    std::size_t m_pumpCount = 0;
    // Pump 0 is a real pump, so this default alone does not mean "none"; the empty m_nested is
    // what keeps a nested run from starting.
    std::size_t m_nestedAt = 0;
    std::function<void()> m_nested;
    // Starts at the clock's epoch, so that the moments recorded in moveTo() are plain distances
    // from the start of the run.
    Moment m_now{};
    std::vector<int> m_moments;
    ClickPacing m_pacing;
};

// One row of the pacing table. Example with draws {0, 1}, 600 us a click and a first pump of 2000
// us: the first click is due at 0 but goes at 2000; the second is due 1 ms after it, at 3000, and
// sending ended at 2600, so it goes at 3000; the third is due at 3000 too, but sending ends at
// 3600, so it goes then.
struct PacingCase {
    const char* name;
    QStringList picture;
    std::vector<int> draws;  // ms, in turn
    int clickUs;             // sending one click
    // A pump of up to 9000 us, the longest wait, counts as work inside the delay. After a click at
    // 9000 and a pump of 9000 the next one goes at 18000; with a pump of 9001 the pump ends at
    // 18001 and the full 9 ms follow, giving 27001.
    std::vector<int> pumpUs; // each event pump in turn, nested runs' included; 0 beyond
    int nestedRunAtPump;     // -1: none; else a whole run of the picture starts inside that pump
    // The moments of the clicks in the order they were made, those of a nested run among them.
    // With draws {3, 5, 2, 4} and a run started in pump 1, the outer run clicks at 3000, the inner
    // one at 8000 and 10000, then the outer one at 14000.
    std::vector<int> expectedUs;
};

// Picture, delays drawn, sending a click (us), each pump (us), the pump a run starts in; click moments (us).
// clang-format off
const PacingCase pacingCases[] = {
    {"without work the clicks are their delays apart",
     {"RRR"},       {3, 0, 9},    0,   {},           -1, {3000, 3000, 12000}},
    {"work shorter than the delay is done inside it: sending, notification and pump",
     {"RR", "RR"},  {3},          40,  {500, 500},   -1, {3000, 6000, 9000, 12000}},
    {"work longer than the delay: the click goes at once, never before the work is done",
     {"RRR"},       {0, 1},       600, {2000},       -1, {2000, 3000, 3600}},
    {"a pump as long as the longest wait is work",
     {"R", "R"},    {9},          0,   {0, 9000},    -1, {9000, 18000}},
    {"a longer pump was a pause: the next click waits its whole delay after it",
     {"R", "R"},    {9},          0,   {0, 9001},    -1, {9000, 27001}},
    {"no catching up after a dialog of two seconds",
     {"R.", "RR"},  {3},          0,   {0, 2000000}, -1, {3000, 2006000, 2009000}},
    {"a run started in the pump: the delays hold across both runs' clicks",
     {"R", "R"},    {3, 5, 2, 4}, 0,   {},           1,  {3000, 8000, 10000, 14000}},
};
// clang-format on

// One run of the scan table: the picture ("R" red, "G" green, "B" blue, "K" black, "." white), the
// fields and the run state before it, what the user does at its pumps, and what it must do.
struct RunCase {
    // The first member and without a default, since it names the test row; the designated
    // initialisers in scan_data() must follow the order of the members here.
    const char* name;
    QStringList picture{};
    bool resume = false;
    QString colour = QStringLiteral("255");
    // Zero here, unlike the 200 in Fields, so that the positions in the expected logs are the
    // pixel's own column and row unless a case sets an offset.
    QString offsetX = QStringLiteral("0");
    QString offsetY = QStringLiteral("0");
    // The RestoreY the state holds before the run. Cases that must leave it alone give it an odd
    // value such as 5 or 7, so that an unwanted write shows.
    int restoreBefore = 0;
    // What the user does at a pump: "n:pause", "n:cancel", "n:restore=k", "n:colour=t", "n:x=t", "n:start",
    // "n:hand" (a hand moves the mouse); in the n-th wait: "sn:hand"; as the brake is asked the n-th time:
    // "qn:hand".
    QStringList actions{};
    // In the shorthand of expand(). An empty list means the run must do nothing visible at all: no
    // notification, no pump, no click.
    QStringList expected{};
    // The row a later resume would start from. After a pause it is the next row not yet begun;
    // after a hand on the mouse it is the row that was stopped, which is then drawn again from its
    // start.
    int restoreAfter = 0;
    // The message of the Failure the run must throw; left empty when the run must return normally.
    QString error{};
};

} // namespace

// Qt Test calls each slot ending in "_data" first and then the slot of the same name once for each
// row it added. A new test therefore needs both declarations when it is table-driven, and a column
// fetched by name in the test must exist in its table.
class TestDrawingRun : public QObject {
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
    void strokes_data();
    void strokes();
    void countAndLanding_data();
    void countAndLanding();
    void landingReadsWhatARunReads_data();
    void landingReadsWhatARunReads();
    void wideRowClicksEachMatchLeftToRight_data();
    void wideRowClicksEachMatchLeftToRight();
    void progressCountsRowsFromZeroToTheLast();
    void displayFollowsTheRun_data();
    void displayFollowsTheRun();
    void statusTexts_data();
    void statusTexts();
    void waitsForTheProgramAndTheKeys_data();
    void waitsForTheProgramAndTheKeys();
    void checkAndRepair_data();
    void checkAndRepair();
    void noPictureStopsBeforeAnything();
    void nestedRunSharesTheFlags();
    void theProgramsEndStopsAStrokeAndTheGuardianIsToldOfTheButton_data();
    void theProgramsEndStopsAStrokeAndTheGuardianIsToldOfTheButton();
    void eachClickIsPacedFromThePreviousOne_data();
    void eachClickIsPacedFromThePreviousOne();
    void systemDelayDrawsEveryWaitFromZeroToNine();
    void systemDelayNeverEndsAWaitEarly();
};

// The columns are fetched by name in runCase(), which strokes() uses as well, so both tables must
// declare the same names and types.
void TestDrawingRun::scan_data() {
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<bool>("resume");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("offsetX");
    QTest::addColumn<QString>("offsetY");
    QTest::addColumn<int>("restoreBefore");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("restoreAfter");
    QTest::addColumn<QString>("error");

    // Red at columns 0 and 2, then at column 1. With offsets 10 and 20 the clicks land at 10,20
    // then 12,20 then 11,21, which tells row order from column order.
    const QStringList twoRows{"R.R", ".R."};
    // One match in each row, so the number of clicks made equals the number of rows drawn before a
    // stop.
    const QStringList fourRows{"R", "R", "R", "R"};
    // Three matches a row and three delays in turn (3, 0, 9): each row starts again with the 3 ms
    // delay. Waits are counted from 0, so wait 4 is the second one of row 1 and a hand there
    // leaves one click made in that row.
    const QStringList threeRows{"R.R.R", "R.R.R", "R.R.R"};
    // The 5000 is the display time handed to the notifier in milliseconds. The line is logged
    // right after the sleep, with no move between them: the hand is noticed after the wait and
    // before the click.
    const QString mouseMoved = QStringLiteral("notify Paused Mouse moved: F6 resumes 5000");
    // Pumps are numbered from the run's first pump, not by picture row: in a run resumed at row 1,
    // action "0:pause" happens in row 1, that row is finished, and the stop comes at row 2. No
    // case may have two neighbouring pixels of its colour, since scan() also runs the table as
    // strokes.
    const RunCase cases[] = {
        {.name = "row-major order, offset plus pixel, delays in turn",
         .picture = twoRows,
         .offsetX = "10",
         .offsetY = "20",
         .expected = {"row 0/1", "click 10,20 3", "click 12,20 0", "row 1/1", "click 11,21 9"}},
        {.name = "first pixel at the offsets",
         .picture = {"R"},
         .offsetX = "200",
         .offsetY = "200",
         .expected = {"row 0/0", "click 200,200 3"}},
        {.name = "colour index 0 clicks pure black only",
         .picture = {"KRK", "BGK"},
         .colour = "0",
         .expected = {"row 0/1", "click 0,0 3", "click 2,0 0", "row 1/1", "click 2,1 9"}},
        {.name = "exact colour, hex text",
         .picture = {"GRG"},
         .colour = "$00FF00",
         .expected = {"row 0/0", "click 0,0 3", "click 2,0 0"}},
        {.name = "colour absent: one progress per row, no click",
         .picture = {"RR", "RR", "RR"},
         .colour = "16711680",
         .expected = {"row 0/2", "row 1/2", "row 2/2"}},
        {.name = "colour beyond 24 bits matches nothing",
         .picture = {"KK"},
         .colour = "-1",
         .expected = {"row 0/0"}},
        {.name = "picture with no rows", .picture = {}, .expected = {}},
        {.name = "negative offsets pass as they are",
         .picture = {"R.R"},
         .offsetX = "-5",
         .offsetY = "-7",
         .expected = {"row 0/0", "click -5,-7 3", "click -3,-7 0"}},
        {.name = "sums beyond 32 bits stay at the end of the range",
         .picture = {".R"},
         .offsetX = "2147483647",
         .offsetY = "-2147483648",
         .expected = {"row 0/0", "click 2147483647,-2147483648 3"}},
        {.name = "pause stops at the next row and remembers it",
         .picture = fourRows,
         .actions = {"1:pause"},
         .expected = {"row 0/3", "click 0,0 3", "row 1/3", "click 0,1 0"},
         .restoreAfter = 2},
        {.name = "pause in the last row leaves the restore row alone",
         .picture = {"R", "R"},
         .restoreBefore = 7,
         .actions = {"1:pause"},
         .expected = {"row 0/1", "click 0,0 3", "row 1/1", "click 0,1 0"},
         .restoreAfter = 7},
        {.name = "cancel stops at the next row",
         .picture = fourRows,
         .restoreBefore = 5,
         .actions = {"0:cancel"},
         .expected = {"row 0/3", "click 0,0 3"},
         .restoreAfter = 5},
        {.name = "cancel is tested before pause",
         .picture = fourRows,
         .restoreBefore = 5,
         .actions = {"0:cancel", "0:pause"},
         .expected = {"row 0/3", "click 0,0 3"},
         .restoreAfter = 5},
        {.name = "resume with a negative restore row is a full run",
         .picture = {"R", "R"},
         .resume = true,
         .restoreBefore = -3,
         .expected = {"row 0/1", "click 0,0 3", "row 1/1", "click 0,1 0"},
         .restoreAfter = -3},
        {.name = "resume inside skips the rows above",
         .picture = fourRows,
         .resume = true,
         .restoreBefore = 2,
         .expected = {"row 2/3", "click 0,2 3", "row 3/3", "click 0,3 0"},
         .restoreAfter = 2},
        {.name = "resume at the height draws nothing",
         .picture = fourRows,
         .resume = true,
         .restoreBefore = 4,
         .expected = {},
         .restoreAfter = 4},
        {.name = "resume beyond the height draws nothing",
         .picture = fourRows,
         .resume = true,
         .restoreBefore = 100,
         .expected = {},
         .restoreAfter = 100},
        {.name = "restore row set during a resumed run moves the skip limit",
         .picture = fourRows,
         .resume = true,
         .actions = {"0:restore=3"},
         .expected = {"row 0/3", "click 0,0 3", "row 3/3", "click 0,3 0"},
         .restoreAfter = 3},
        {.name = "resume tests the flags before skipping",
         .picture = fourRows,
         .resume = true,
         .restoreBefore = 1,
         .actions = {"0:pause"},
         .expected = {"row 1/3", "click 0,1 3"},
         .restoreAfter = 2},
        {.name = "a colour typed during the run counts from the next row",
         .picture = {"RG", "RG"},
         .actions = {"1:colour=65280"},
         .expected = {"row 0/1", "click 0,0 3", "row 1/1", "click 1,1 0"}},
        {.name = "an offset typed during the run counts from the next row",
         .picture = {"R", "R"},
         .actions = {"1:x=50"},
         .expected = {"row 0/1", "click 0,0 3", "row 1/1", "click 50,1 0"}},
        {.name = "a start at a pump runs a whole run inside",
         .picture = {"R", "R"},
         .actions = {"1:start"},
         .expected = {"row 0/1", "click 0,0 3", "notify Progress 1/1 100", "pump", "row 0/1", "click 0,0 0",
                      "row 1/1", "click 0,1 9", "click 0,1 3"}},
        {.name = "a hand on the mouse stops the run before its next click, in the row",
         .picture = threeRows,
         .restoreBefore = 9,
         .actions = {"s4:hand"},
         .expected = {"row 0/2", "click 0,0 3", "click 2,0 0", "click 4,0 9", "row 1/2", "click 0,1 3",
                      "reseed", "sleep 0", mouseMoved},
         .restoreAfter = 1},
        {.name = "a hand at a row's start stops before the row's first click",
         .picture = threeRows,
         .restoreBefore = 9,
         .actions = {"2:hand"},
         .expected = {"row 0/2", "click 0,0 3", "click 2,0 0", "click 4,0 9", "row 1/2", "click 0,1 3",
                      "click 2,1 0", "click 4,1 9", "row 2/2", "reseed", "sleep 3", mouseMoved},
         .restoreAfter = 2},
        {.name = "a resumed run after the hand draws the stopped row again",
         .picture = threeRows,
         .resume = true,
         .restoreBefore = 1,
         .actions = {"s3:hand"},
         .expected = {"row 1/2", "click 0,1 3", "click 2,1 0", "click 4,1 9", "row 2/2", "reseed", "sleep 3",
                      mouseMoved},
         .restoreAfter = 2},
        {.name = "a hand in a run inside a run stops both",
         .picture = {"R", "R", "R"},
         .restoreBefore = 9,
         .actions = {"1:start", "s2:hand"},
         .expected = {"row 0/2", "click 0,0 3", "notify Progress 1/2 100", "pump", "row 0/2", "click 0,0 0",
                      "row 1/2", "reseed", "sleep 9", mouseMoved, "reseed", "sleep 3", mouseMoved},
         .restoreAfter = 1},
        {.name = "bad colour index stops at the first pixel of the first row scanned",
         .picture = {"..", "R."},
         .colour = "red",
         .expected = {"row 0/1"},
         .error = "'red' is not a valid integer value"},
        {.name = "bad colour index in a resumed run stops at its first row",
         .picture = {"..", ".."},
         .resume = true,
         .colour = "",
         .restoreBefore = 1,
         .expected = {"row 1/1"},
         .restoreAfter = 1,
         .error = "'' is not a valid integer value"},
        {.name = "offsets are read Y first, after the wait",
         .picture = {".R"},
         .offsetX = "bad x",
         .offsetY = "bad y",
         .expected = {"row 0/0", "reseed", "sleep 3"},
         .error = "'bad y' is not a valid integer value"},
        {.name = "bad X offset stops before the move",
         .picture = {"R"},
         .offsetX = "1.5",
         .expected = {"row 0/0", "reseed", "sleep 3"},
         .error = "'1.5' is not a valid integer value"},
        {.name = "a bad offset matters only where a pixel matches",
         .picture = {"..", "R."},
         .actions = {"0:x=oops"},
         .expected = {"row 0/1", "row 1/1", "reseed", "sleep 3"},
         .error = "'oops' is not a valid integer value"},
    };
    // The order of the values must be the order of the columns declared above; Qt Test checks the
    // type of each value but cannot tell two text columns that were swapped.
    for (const RunCase& c : cases) {
        QTest::newRow(c.name) << c.picture << c.resume << c.colour << c.offsetX << c.offsetY
                              << c.restoreBefore << c.actions << c.expected << c.restoreAfter << c.error;
    }
}

namespace {

// One case of a table: the picture, the fields and the restore row before; what the user does at each
// pump ("n:pause", "n:cancel", "n:restore=k", "n:colour=t", "n:x=t", "n:start"); the log, restore row
// and error after, in the given style (a start at a pump runs in the same style).
void runCase(RunStyle style) {
    // Shared by scan() and strokes(). It sets up the fields and state, registers the user's
    // actions as callbacks of the recording seam, runs once, and then compares error, log and
    // restore row. QFETCH finds the columns of whichever table is running.
    QFETCH(QStringList, picture);
    QFETCH(bool, resume);
    QFETCH(QString, colour);
    QFETCH(QString, offsetX);
    QFETCH(QString, offsetY);
    QFETCH(int, restoreBefore);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QFETCH(int, restoreAfter);
    QFETCH(QString, error);

    Fields fields;
    fields.picture = imageOf(picture);
    fields.colour = colour;
    fields.offsetX = offsetX;
    fields.offsetY = offsetY;
    // Declared out here with the fields because the callbacks change both while drawPicture() is
    // working on them.
    RunState state;
    state.RestoreY = restoreBefore;
    state.CancelFlag = true; // a run clears both flags first
    state.PauseFlag = true;
    RecordingSeam recording;
    // 3, 0, 9 covers both ends of the range and a wait of zero. The numbers at the end of "click"
    // and "stroke" items are this sequence repeated, one for each wait begun.
    recording.setDraws({3, 0, 9});
    const RunSeam seam = recording.seam();

    // Actions of the same pump are gathered into one callback and keep their order in the list, so
    // "0:cancel" and "0:pause" are both set before the run looks at either flag.
    std::map<int, std::vector<QString>> byPump;
    for (const QString& action : actions) {
        const QString when = action.section(QLatin1Char(':'), 0, 0);
        // "s4" means wait number 4. It is handled here and skipped below, because its text would
        // otherwise read as the number 0 and end up as an action of the first pump.
        if (when.startsWith(QLatin1Char('s'))) {
            recording.atSleep(when.mid(1).toInt(), [&recording] { recording.brake().userMoves(); });
            continue;
        }
        // "q6" means the brake's question number 6. Like the waits, it must not fall through to
        // the pump map.
        if (when.startsWith(QLatin1Char('q'))) {
            recording.brake().userMovesAtQuestion(when.mid(1).toInt());
            continue;
        }
        // What follows the first colon is kept whole and taken apart only when the pump is
        // reached.
        byPump[when.toInt()].push_back(action.section(QLatin1Char(':'), 1));
    }
    for (const auto& [pump, todo] : byPump) {
        // The callback keeps its own copy of the action list, but refers to the state, the fields
        // and the seam, so that what it sets is what the running drawPicture() reads next.
        recording.atPump(pump, [&, todo = todo] {
            for (const QString& what : todo) {
                if (what == QLatin1String("pause")) {
                    state.PauseFlag = true;
                } else if (what == QLatin1String("cancel")) {
                    state.CancelFlag = true;
                } else if (what.startsWith(QLatin1String("restore="))) {
                    // The numbers given to mid() here and below are the lengths of "restore=",
                    // "colour=" and "x=".
                    state.RestoreY = what.mid(8).toInt();
                } else if (what.startsWith(QLatin1String("colour="))) {
                    fields.colour = what.mid(7);
                } else if (what.startsWith(QLatin1String("x="))) {
                    fields.offsetX = what.mid(2);
                } else if (what == QLatin1String("start")) {
                    // A whole second run inside the outer run's pump, with the same state and
                    // seam. It clears both flags as it starts, it takes the next delays from the
                    // sequence, and its pumps count on from the outer run's.
                    drawPicture(RunKind::Start, state, fields, seam, style);
                } else if (what == QLatin1String("hand")) {
                    // Tells the brake that a hand moved the mouse. The run learns of it only when
                    // it next asks, so the row's notification and pump and one more wait are still
                    // logged before it stops.
                    recording.brake().userMoves();
                }
            }
        });
    }

    QString raised;
    try {
        drawPicture(resume ? RunKind::Resume : RunKind::Start, state, fields, seam, style);
    } catch (const Failure& failure) {
        // Only Failure is caught; anything else would leave the test as an unexpected exception.
        raised = failure.message();
    }
    // The error is compared first, because a run that threw unexpectedly also has a short log, and
    // the message explains more than the log does.
    QCOMPARE(raised, error);
    // Compared after a failure as well: the log then shows how far the run got, for example
    // "reseed" and "sleep 3" with no move when an offset could not be read.
    QCOMPARE(recording.logLines(), expand(expected));
    QCOMPARE(state.RestoreY, restoreAfter);
    QCOMPARE(recording.brake().depth(), 0); // the watch ends with the run, however it ends
}

} // namespace

void TestDrawingRun::scan() {
    runCase(RunStyle::Clicks);
    // A failed QCOMPARE inside runCase() only returns from runCase(). Without this check the
    // stroke run would go on and add a second failure to the first.
    if (QTest::currentTestFailed()) {
        return;
    }
    // No case of this table has two pixels of the colour side by side, so that a stroke run, whose
    // strokes are then all single clicks, must do exactly the same: rows, order, offsets, flags, errors.
    runCase(RunStyle::Strokes);
}

// The same columns as the scan table, because runCase() reads both. Here the matches do lie side
// by side, so what is tested is how pixels are joined into strokes and where a stroke must break.
void TestDrawingRun::strokes_data() {
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<bool>("resume");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("offsetX");
    QTest::addColumn<QString>("offsetY");
    QTest::addColumn<int>("restoreBefore");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("restoreAfter");
    QTest::addColumn<QString>("error");

    // Three separate matches: each is pressed and released by itself and has a delay of its own,
    // exactly as in a click run.
    QTest::newRow("single pixels are clicks")
        << QStringList{"R.R.R"} << false << "255"
        << "10"
        << "20" << 0 << QStringList{}
        << QStringList{"row 0/0", "click 10,20 3", "click 12,20 0", "click 14,20 9"} << 0 << "";
    // Columns 1 to 8 plus offset 10 give 11 to 18. Eight pixels use up a single delay, which is
    // where strokes save their time.
    QTest::newRow("a long run is one stroke after one wait")
        << QStringList{".RRRRRRRR."} << false << "255"
        << "10"
        << "20" << 0 << QStringList{} << QStringList{"row 0/0", "stroke 11-18,20 3"} << 0 << "";
    // A run that touches column 0 and one that ends at the last column, 6: neither has a pixel of
    // another colour on its outer side to end it.
    QTest::newRow("runs at both ends of the row")
        << QStringList{"RR..RRR"} << false << "255"
        << "0"
        << "5" << 0 << QStringList{} << QStringList{"row 0/0", "stroke 0-1,5 3", "stroke 4-6,5 0"} << 0 << "";
    // The whole row is one stroke, and the next row needs a new one with a delay of its own.
    QTest::newRow("a row all of the colour")
        << QStringList{"RRRR", "RRRR"} << false << "255"
        << "100"
        << "0" << 0 << QStringList{}
        << QStringList{"row 0/1", "stroke 100-103,0 3", "row 1/1", "stroke 100-103,1 0"} << 0 << "";
    // Rows without a match draw no delay: the first stroke, in row 1, still gets the 3 ms.
    QTest::newRow("empty rows still notify and pump")
        << QStringList{"....", "RR.R", "....", "...."} << false << "255"
        << "0"
        << "0" << 0 << QStringList{}
        << QStringList{"row 0/3", "row 1/3", "stroke 0-1,1 3", "click 3,1 0", "row 2/3", "row 3/3"} << 0
        << "";
    // Column 3 of row 0 is directly followed by column 0 of row 1 in reading order. They must stay
    // two strokes, or the pen would draw a line back across the picture.
    QTest::newRow("a run never joins the next row")
        << QStringList{"..RR", "RR.."} << false << "255"
        << "0"
        << "0" << 0 << QStringList{} << QStringList{"row 0/1", "stroke 2-3,0 3", "row 1/1", "stroke 0-1,1 0"}
        << 0 << "";
    // Fits one question before each pixel, counted from 0: row 0 takes 0 to 3, row 1 begins at 4,
    // and question 6 comes before its third pixel. The button is released at 1,1, where it is, and
    // the restore row changes from 9 to 1, so a resume draws the begun row again.
    QTest::newRow("a hand between two moves of a stroke releases the button there and stops")
        << QStringList{"RRRR", "RRRR"} << false << "255"
        << "0"
        << "0" << 9 << QStringList{"q6:hand"}
        << QStringList{"row 0/1", "stroke 0-3,0 3",
                       "row 1/1", "reseed",
                       "sleep 0", "move 0,1",
                       "down",    "move 1,1",
                       "up",      "notify Paused Mouse moved: F6 resumes 5000"}
        << 1 << "";
    // Columns 0-1, 3-4 and 6 of the colour. The last one is a single pixel and so appears as a
    // click, with the third delay.
    QTest::newRow("other colours break a run")
        << QStringList{"RRGRRBR"} << false << "255"
        << "0"
        << "0" << 0 << QStringList{}
        << QStringList{"row 0/0", "stroke 0-1,0 3", "stroke 3-4,0 0", "click 6,0 9"} << 0 << "";
    // Runs that begin, end or cross the edges of the scan's sixteen-pixel blocks.
    QString blocks(70, QLatin1Char('.'));
    // Both ends are inclusive. {14, 17} crosses from the first block into the second, {31, 33} and
    // {47, 48} cross the next two borders, and {63, 69} runs on into the six pixels after the last
    // whole block and up to the end of the row.
    for (const auto& [from, to] :
         std::vector<std::pair<int, int>>{{0, 0}, {14, 17}, {31, 33}, {47, 48}, {63, 69}}) {
        // The text keeps its length of 70, since as many letters are put in as are taken out: 17 -
        // 14 + 1 = 4 for the second range.
        blocks.replace(from, to - from + 1, QString(to - from + 1, QLatin1Char('R')));
    }
    // Five strokes, no matter how many blocks each one touches; a run cut at a block border would
    // show as two strokes and use up an extra delay.
    QTest::newRow("runs across the scan's blocks")
        << QStringList{blocks} << false << "255"
        << "0"
        << "0" << 0 << QStringList{}
        << QStringList{"row 0/0",          "click 0,0 3",      "stroke 14-17,0 0",
                       "stroke 31-33,0 9", "stroke 47-48,0 3", "stroke 63-69,0 0"}
        << 0 << "";
    // The columns would be 2147483646, 2147483647 and 2147483648; the last does not fit in 32 bits
    // and stays at 2147483647, so the same move appears twice. The log is written out in raw lines
    // because the shorthand counts columns in int and could not express this.
    QTest::newRow("sums beyond 32 bits stay at the end of the range")
        << QStringList{"RRR"} << false << "255"
        << "2147483646"
        << "0" << 0 << QStringList{} << QStringList{"row 0/0",           "reseed", "sleep 3",
                                                    "move 2147483646,0", "down",   "move 2147483647,0",
                                                    "move 2147483647,0", "up"}
        << 0 << "";

    // Two red pixels a row, so one stroke a row: the row-by-row rules of the scan table are
    // repeated here with real strokes.
    const QStringList fourRows{"RR", "RR", "RR", "RR"};
    // The pause is set in row 1's pump. That row is still drawn, the run stops as row 2 would
    // begin, and 2 is remembered.
    QTest::newRow("pause stops at the next row and remembers it")
        << fourRows << false << "255"
        << "0"
        << "0" << 0 << QStringList{"1:pause"}
        << QStringList{"row 0/3", "stroke 0-1,0 3", "row 1/3", "stroke 0-1,1 0"} << 2 << "";
    // Row 0 is finished, then the run ends. The restore row stays at 5: cancelling leaves no place
    // to resume from.
    QTest::newRow("cancel stops at the next row")
        << fourRows << false << "255"
        << "0"
        << "0" << 5 << QStringList{"0:cancel"} << QStringList{"row 0/3", "stroke 0-1,0 3"} << 5 << "";
    // No notification or pump for the skipped rows 0 and 1, and the delays start from the first
    // row drawn.
    QTest::newRow("resume skips the rows above the restore row")
        << fourRows << true << "255"
        << "0"
        << "0" << 2 << QStringList{} << QStringList{"row 2/3", "stroke 0-1,2 3", "row 3/3", "stroke 0-1,3 0"}
        << 2 << "";
    // The delays show the nesting: 3 for the outer run's row 0, then 0 and 9 for the two inner
    // strokes, then 3 again for the outer run's own row 1, which it still draws after the inner
    // run drew it.
    QTest::newRow("a start at a pump runs a whole stroke run inside")
        << QStringList{"RR", "RR"} << false << "255"
        << "0"
        << "0" << 0 << QStringList{"1:start"}
        << QStringList{"row 0/1", "stroke 0-1,0 3", "notify Progress 1/1 100",
                       "pump",    "row 0/1",        "stroke 0-1,0 0",
                       "row 1/1", "stroke 0-1,1 9", "stroke 0-1,1 3"}
        << 0 << "";
    // 65280 is 0x00FF00, green. The change is made in row 1's pump and row 1 already uses it,
    // because a row reads the colour after its pump; its green pixels are columns 1 and 2.
    QTest::newRow("a colour typed during the run counts from the next row")
        << QStringList{"RRG", "RGG"} << false << "255"
        << "0"
        << "0" << 0 << QStringList{"1:colour=65280"}
        << QStringList{"row 0/1", "stroke 0-1,0 3", "row 1/1", "stroke 1-2,1 0"} << 0 << "";
    // Both offsets are unreadable and the message names the Y text. No move or press is logged, so
    // the button cannot be left down by the failure.
    QTest::newRow("offsets are read Y first, after the wait, before the press")
        << QStringList{"RR"} << false << "255"
        << "bad x"
        << "bad y" << 0 << QStringList{} << QStringList{"row 0/0", "reseed", "sleep 3"} << 0
        << "'bad y' is not a valid integer value";
    // With a readable Y offset it is the X text that fails, at the same point: after the wait and
    // before any movement.
    QTest::newRow("a bad X offset stops before the press")
        << QStringList{"RR"} << false << "255"
        << "x"
        << "0" << 0 << QStringList{} << QStringList{"row 0/0", "reseed", "sleep 3"} << 0
        << "'x' is not a valid integer value";
}

void TestDrawingRun::strokes() {
    runCase(RunStyle::Strokes);
}

// The counts are those of the whole picture, while the spans are what remains of it on the screen;
// the cases below keep the two apart.
void TestDrawingRun::countAndLanding_data() {
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<int>("colour");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("strokes");
    // Spans on the screen as "x,y+length".
    QTest::addColumn<QStringList>("spans");

    // Columns 0 to 1599 and rows 0 to 999 are visible; 1600 and 1000 are the first ones outside.
    const QRect screen(0, 0, 1600, 1000);
    // Row 0 gives 300+0 with length 2 and 300+3 with length 1; row 2 gives 301,402 with length 3.
    // Six pixels, three strokes.
    QTest::newRow("runs and single pixels at pixel + offset")
        << QStringList{"RR.R", "....", ".RRR"} << 255 << QPoint(300, 400) << screen << 6 << 3
        << QStringList{"300,400+2", "303,400+1", "301,402+3"};
    // Rows are not merged into a block: two spans of 3 for a picture of 3 x 2.
    QTest::newRow("a picture all of the colour") << QStringList{"RRR", "RRR"} << 255 << QPoint(0, 0) << screen
                                                 << 6 << 2 << QStringList{"0,0+3", "0,1+3"};
    QTest::newRow("colour absent") << QStringList{"GG", "BB"} << 255 << QPoint(5, 5) << screen << 0 << 0
                                   << QStringList{};
    // -1 has bits set above the 24 a pixel can have. It must find nothing, rather than being cut
    // down to 24 bits.
    QTest::newRow("colour beyond 24 bits")
        << QStringList{"KK"} << -1 << QPoint(5, 5) << screen << 0 << 0 << QStringList{};
    // Four columns from -2 leave 0 and 1 visible, so each span starts at 0 with length 2. The rows
    // are 998, 999 and 1000, and the last is off the screen. The counts stay at 12 pixels and 3
    // strokes.
    QTest::newRow("cut at the screen's edges")
        << QStringList{"RRRR", "RRRR", "RRRR"} << 255 << QPoint(-2, 998) << screen << 12 << 3
        << QStringList{"0,998+2", "0,999+2"};
    // Column 0 lands on 1597. The run from column 2 lands on 1599 to 1601, of which one pixel is
    // left.
    QTest::newRow("cut at the right edge") << QStringList{"R.RRR"} << 255 << QPoint(1597, 10) << screen << 4
                                           << 2 << QStringList{"1597,10+1", "1599,10+1"};
    // As with a monitor placed left of and above the first one: negative positions are on the
    // screen here, so the cut has to use the rectangle's own edges and not zero.
    QTest::newRow("a screen that starts left of and above zero")
        << QStringList{"RR"} << 255 << QPoint(-1280, -5) << QRect(-1280, -1024, 2880, 2024) << 2 << 1
        << QStringList{"-1280,-5+2"};
    // The second pixel would land at 2147483648. The sum must not wrap round to a negative
    // position and come back onto some screen.
    QTest::newRow("entirely off the screen")
        << QStringList{"RR"} << 255 << QPoint(2147483647, 2147483647) << screen << 2 << 1 << QStringList{};
    // Written as a subtraction because 2147483648 does not fit in an int, and the minus sign is
    // applied only after the number has been read.
    QTest::newRow("far above and left")
        << QStringList{"RR"} << 255 << QPoint(-2147483647 - 1, 3) << screen << 2 << 1 << QStringList{};
}

void TestDrawingRun::countAndLanding() {
    QFETCH(QStringList, picture);
    QFETCH(int, colour);
    QFETCH(QPoint, offset);
    QFETCH(QRect, screen);
    QFETCH(int, pixels);
    QFETCH(int, strokes);
    QFETCH(QStringList, spans);
    const QImage copy = imageOf(picture);
    // Compared as a pair before the spans, and without any offset or screen: neither may change
    // what is counted.
    QCOMPARE(countColour(copy, colour), (ColourCount{pixels, strokes}));
    QStringList landed;
    for (const platform::Span& span : landingSpans(copy, colour, offset.x(), offset.y(), screen)) {
        landed << QStringLiteral("%1,%2+%3").arg(span.x).arg(span.y).arg(span.length);
    }
    QCOMPARE(landed, spans);
}

// The preview of the marks must read the fields with the same parsing, the same order of errors
// and the same messages as a run. The picture is fixed in the test: "RRG" over "GGR".
void TestDrawingRun::landingReadsWhatARunReads_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("offsetX");
    QTest::addColumn<QString>("offsetY");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("error");
    // Red is at columns 0-1 of row 0 and column 2 of row 1, which gives 321,457 with length 2 and
    // 323,458 with length 1.
    QTest::newRow("marks at pixel + offset, in the colour")
        << true << "255"
        << "321"
        << "457" << QStringList{"marks 321,457+2 323,458+1 in 255,0,0 for 3000 ms"} << "";
    // "$FF00" is 65280, green: column 2 of row 0, then columns 0-1 of row 1. The marks take the
    // colour being looked for, 0,255,0.
    QTest::newRow("hex colour, another colour's pixels")
        << true << "$FF00"
        << "0"
        << "0" << QStringList{"marks 2,0+1 0,1+2 in 0,255,0 for 3000 ms"} << "";
    // 16711680 is 0xFF0000, blue in this byte order. The screen is still asked to show marks, with
    // an empty list; no error is raised for a colour that is not in the picture.
    QTest::newRow("colour absent: nothing shown") << true << "16711680"
                                                  << "0"
                                                  << "0" << QStringList{"marks in 0,0,255 for 3000 ms"} << "";
    // An empty list of lines: the failure comes before the screen is touched.
    QTest::newRow("no picture") << false << "255"
                                << "0"
                                << "0" << QStringList{}
                                << "There is no picture to draw: load a picture first";
    // All three texts are unreadable, and the message tells which one was read first.
    QTest::newRow("colour first") << true << "red"
                                  << "x"
                                  << "y" << QStringList{} << "'red' is not a valid integer value";
    // The Y offset is read before the X offset, as in a run.
    QTest::newRow("then the Y offset") << true << "255"
                                       << "x"
                                       << "y" << QStringList{} << "'y' is not a valid integer value";
    QTest::newRow("then the X offset") << true << "255"
                                       << "x"
                                       << "0" << QStringList{} << "'x' is not a valid integer value";
}

void TestDrawingRun::landingReadsWhatARunReads() {
    QFETCH(bool, loaded);
    QFETCH(QString, colour);
    QFETCH(QString, offsetX);
    QFETCH(QString, offsetY);
    QFETCH(QStringList, shown);
    QFETCH(QString, error);
    Fields fields;
    fields.picture = imageOf({"RRG", "GGR"});
    fields.loaded = loaded;
    fields.colour = colour;
    fields.offsetX = offsetX;
    fields.offsetY = offsetY;
    // Declared before the fake screen, which writes its lines into it.
    std::vector<std::string> log;
    platform::fake::FakeScreen screen(log);
    QString raised;
    try {
        // 3000 is the time in milliseconds that the marks stay, and returns in the expected line
        // as "for 3000 ms".
        showLanding(fields, QRect(0, 0, 1600, 1000), screen, 3000);
    } catch (const Failure& failure) {
        raised = failure.message();
    }
    QCOMPARE(raised, error);
    QStringList lines;
    for (const std::string& line : log) {
        lines << QString::fromStdString(line);
    }
    QCOMPARE(lines, shown);
}

// One long row, to exercise the search for matching pixels in blocks of sixteen and in the
// remainder. "clicked" lists the columns in the order they must be clicked.
void TestDrawingRun::wideRowClicksEachMatchLeftToRight_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("colour");
    // Pixels of a white row as "column=red,green,blue".
    QTest::addColumn<QStringList>("pixels");
    QTest::addColumn<QList<int>>("clicked");

    // The first and last columns of blocks and their neighbours. Width 70 is four blocks (0 to 63)
    // and six more pixels, so 64 and 69 lie in the remainder.
    const QList<int> edges{0, 1, 15, 16, 17, 31, 32, 47, 48, 63, 64, 69};
    QStringList atEdges;
    for (const int column : edges) {
        atEdges << QStringLiteral("%1=255,0,0").arg(column);
    }
    QTest::newRow("matches at the edges of sixteen-pixel blocks and after them")
        << 70 << "255" << atEdges << edges;
    // Columns 3, 4 and 5 each differ from red by one in a single channel, and column 21 is red
    // with its bytes reversed. Only column 20 matches in all three bytes.
    QTest::newRow("one byte off is no match")
        << 40 << "255" << QStringList{"3=255,0,1", "4=254,0,0", "5=255,1,0", "20=255,0,0", "21=0,0,255"}
        << QList<int>{20};
    // Red is the bytes 255, 0, 0. Pixels 5 and 6 hold 0,255,0 and 0,0,0, so those three bytes do
    // follow one another, but starting in the middle of pixel 5. Columns 15 and 16 do the same
    // across a block border. A match has to start on a pixel's first byte.
    QTest::newRow("the colour's bytes spread over two pixels are no match")
        << 64 << "255" << QStringList{"5=0,255,0", "6=0,0,0",    "8=0,0,255",  "9=0,0,9", "15=0,0,255",
                                      "16=0,0,0",  "30=255,0,0", "46=0,255,0", "47=0,0,0"}
        << QList<int>{30};
    QStringList blueRow;
    QList<int> everyColumn;
    for (int column = 0; column < 50; ++column) {
        blueRow << QStringLiteral("%1=0,0,255").arg(column);
        everyColumn << column;
    }
    // 50 pixels are three whole blocks and two more, so neither full blocks nor the remainder may
    // lose a match.
    QTest::newRow("a whole row of the colour") << 50 << "16711680" << blueRow << everyColumn;
    // 48 is exactly three blocks with no remainder, and 47 is the very last pixel. Columns 0, 2
    // and 3 are off by one in red, green and blue in turn.
    QTest::newRow("black among near-black")
        << 48 << "0" << QStringList{"0=1,0,0", "1=0,0,0", "2=0,1,0", "3=0,0,1", "33=0,0,0", "47=0,0,0"}
        << QList<int>{1, 33, 47};
}

void TestDrawingRun::wideRowClicksEachMatchLeftToRight() {
    QFETCH(int, width);
    QFETCH(QString, colour);
    QFETCH(QStringList, pixels);
    QFETCH(QList<int>, clicked);

    Fields fields;
    // Three bytes a pixel in the order red, green, blue, which is what the case about bytes spread
    // over two pixels relies on.
    fields.picture = QImage(width, 1, QImage::Format_RGB888);
    // Columns not listed stay white, which is none of the colours searched for in the table.
    fields.picture.fill(Qt::white);
    for (const QString& pixel : pixels) {
        // "3=255,0,1" is column 3 and its three channels; the part before "=" is read in the next
        // statement.
        const QStringList rgb = pixel.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        fields.picture.setPixelColor(pixel.section(QLatin1Char('='), 0, 0).toInt(), 0,
                                     QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()));
    }
    fields.colour = colour;
    fields.offsetX = QStringLiteral("0");
    fields.offsetY = QStringLiteral("0");
    RunState state;
    RecordingSeam recording;
    // No style is given here. The count of presses checked at the end, one for each matching
    // column even where they are neighbours, is what holds the default to single clicks.
    drawPicture(RunKind::Start, state, fields, recording.seam());
    QStringList moves;
    for (const int column : clicked) {
        moves << QStringLiteral("move %1,0").arg(column);
    }
    // Only the move lines are compared, so the order of the columns is checked without the delays.
    QCOMPARE(recording.logLines({QStringLiteral("move")}), moves);
    QCOMPARE(recording.logLines({QStringLiteral("down")}).size(), clicked.size());
}

void TestDrawingRun::progressCountsRowsFromZeroToTheLast() {
    Fields fields;
    // White rows only, so no delay is drawn and the log consists of progress and pumps.
    fields.picture = imageOf(QStringList(100, QStringLiteral("....")));
    RunState state;
    RecordingSeam recording;
    drawPicture(RunKind::Start, state, fields, recording.seam());
    const QStringList notes = recording.logLines({QStringLiteral("notify")});
    // One notification a row. Rows count from 0 to the height less one, so the first is 0/99 and
    // the last is 99/99.
    QCOMPARE(notes.size(), 100);
    QCOMPARE(notes.first(), QStringLiteral("notify Progress 0/99 100"));
    QCOMPARE(notes[42], QStringLiteral("notify Progress 42/99 100"));
    QCOMPARE(notes.last(), QStringLiteral("notify Progress 99/99 100"));
    // A pump in each row even though nothing is clicked; without it the user could not stop a run
    // through an empty part of the picture.
    QCOMPARE(recording.logLines({QStringLiteral("pump")}).size(), 100);
    QVERIFY(recording.logLines({QStringLiteral("move"), QStringLiteral("down")}).isEmpty());
}

// The picture is "R.R", "G..", "RRR": five red pixels in three strokes, and one green pixel. The
// expected lines are the display at the start of each row and then the end line.
void TestDrawingRun::displayFollowsTheRun_data() {
    QTest::addColumn<bool>("strokes");
    QTest::addColumn<bool>("resume");
    QTest::addColumn<int>("restoreBefore");
    QTest::addColumn<QStringList>("actions"); // as in the scan table
    QTest::addColumn<QStringList>("expected");
    // Filled in order with the row, the pixels done, the total and the waits left. The last row is
    // 2, since rows count from 0.
    const QString r = QStringLiteral("row %1 of 2: %2 of %3 clicks, %4 waits left");
    // Row 0 makes two clicks, which leaves three waits; row 1 has no red and changes nothing; row
    // 2 makes the last three.
    QTest::newRow("a whole run") << false << false << 0 << QStringList{}
                                 << QStringList{r.arg(0).arg(0).arg(5).arg(5), r.arg(1).arg(2).arg(5).arg(3),
                                                r.arg(2).arg(2).arg(5).arg(3),
                                                "Finished at " + r.arg(2).arg(5).arg(5).arg(0)};
    // Progress counts pixels in both styles but waits differ: three strokes at the start, and one
    // left after the two single pixels of row 0, although three pixels are still to come.
    QTest::newRow("strokes wait once a stroke")
        << true << false << 0 << QStringList{}
        << QStringList{r.arg(0).arg(0).arg(5).arg(3), r.arg(1).arg(2).arg(5).arg(1),
                       r.arg(2).arg(2).arg(5).arg(1), "Finished at " + r.arg(2).arg(5).arg(5).arg(0)};
    // The total is 3, row 2's pixels, because the two in row 0 are above the restore row.
    QTest::newRow("resumed: the rows above are not counted")
        << false << true << 1 << QStringList{}
        << QStringList{r.arg(1).arg(0).arg(3).arg(3), r.arg(2).arg(0).arg(3).arg(3),
                       "Finished at " + r.arg(2).arg(3).arg(3).arg(0)};
    // The line for row 1 still has the old totals, as the colour is typed in the pump after it.
    // Then the two red clicks already made stay counted and the one green pixel left is added: 3
    // of 3.
    QTest::newRow("a colour typed during the run is counted anew")
        << false << false << 0 << QStringList{"1:colour=65280"}
        << QStringList{r.arg(0).arg(0).arg(5).arg(5), r.arg(1).arg(2).arg(5).arg(3),
                       r.arg(2).arg(3).arg(3).arg(0), "Finished at " + r.arg(2).arg(3).arg(3).arg(0)};
    // Row 0's two clicks are counted at once, but the waits left still read 5, the figure from the
    // start of row 0: that number is renewed only when a row begins.
    QTest::newRow("cancelled") << false << false << 0 << QStringList{"0:cancel"}
                               << QStringList{r.arg(0).arg(0).arg(5).arg(5),
                                              "Cancelled at " + r.arg(1).arg(2).arg(5).arg(5)};
    QTest::newRow("paused") << false << false << 0 << QStringList{"1:pause"}
                            << QStringList{r.arg(0).arg(0).arg(5).arg(5), r.arg(1).arg(2).arg(5).arg(3),
                                           "Paused at " + r.arg(2).arg(2).arg(5).arg(3)};
    // Waits 0 and 1 belong to row 0 and wait 2 to the first click of row 2. The hand comes in wait
    // 3, so three clicks are done and the run stops within row 2.
    QTest::newRow("mouse moved") << false << false << 0 << QStringList{"s3:hand"}
                                 << QStringList{r.arg(0).arg(0).arg(5).arg(5), r.arg(1).arg(2).arg(5).arg(3),
                                                r.arg(2).arg(2).arg(5).arg(3),
                                                "MouseMoved at " + r.arg(2).arg(3).arg(5).arg(3)};
}

void TestDrawingRun::displayFollowsTheRun() {
    QFETCH(bool, strokes);
    QFETCH(bool, resume);
    QFETCH(int, restoreBefore);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    Fields fields;
    fields.picture = imageOf({"R.R", "G..", "RRR"});
    RunState state;
    state.RestoreY = restoreBefore;
    RecordingSeam recording;
    for (const QString& action : actions) {
        const QString when = action.section(QLatin1Char(':'), 0, 0);
        const QString what = action.section(QLatin1Char(':'), 1);
        if (when.startsWith(QLatin1Char('s'))) {
            recording.atSleep(when.mid(1).toInt(), [&recording] { recording.brake().userMoves(); });
        } else {
            // The text is captured by value because it is local to this turn of the loop, while
            // the callback runs later, inside drawPicture().
            recording.atPump(when.toInt(), [&state, &fields, what] {
                if (what == QLatin1String("cancel")) {
                    state.CancelFlag = true;
                } else if (what == QLatin1String("pause")) {
                    state.PauseFlag = true;
                } else {
                    // Any action that is neither "cancel" nor "pause" is taken for "colour=",
                    // whose seven letters are cut off; the other actions of the scan table are not
                    // understood here.
                    fields.colour = what.mid(7);
                }
            });
        }
    }
    drawPicture(resume ? RunKind::Resume : RunKind::Start, state, fields, recording.seam(),
                strokes ? RunStyle::Strokes : RunStyle::Clicks);
    QCOMPARE(recording.displayLines(), expected);
}

// The times follow from an average wait of 4.5 ms, the mean of 0 to 9. The texts are made while
// the table is built, so the test itself only compares.
void TestDrawingRun::statusTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no time") << aboutTime(0) << "under 1 s";
    // Rounded to whole seconds, the half upward.
    QTest::newRow("seconds") << aboutTime(4500) << "about 5 s";
    QTest::newRow("a minute and more") << aboutTime(80000) << "about 1 min 20 s";
    // A remainder that rounds to no seconds is left out instead of being shown as 0 s.
    QTest::newRow("whole minutes") << aboutTime(120400) << "about 2 min";
    // With hours in the text the ten seconds are dropped. The factors are widened to 64 bits
    // before multiplying, as durations here may be long.
    QTest::newRow("hours") << aboutTime(qint64(2) * 3600000 + qint64(5) * 60000 + 10000) << "about 2 h 5 min";
    // 17778 clicks of 4.5 ms are 80 s, hence 1 min 20 s; 250 strokes are 250 waits, a little over
    // 1 s.
    QTest::newRow("count")
        << countStatus(17778, 250)
        << "17778 pixels of this colour, about 1 min 20 s; 17778 pixels in 250 strokes, about 1 s";
    // 40000 x 4.5 ms = 180 s for clicks; 200 x 4.5 ms = 0.9 s for strokes, just below the limit
    // for "under 1 s".
    QTest::newRow("a filled shape")
        << countStatus(40000, 200)
        << "40000 pixels of this colour, about 3 min; 40000 pixels in 200 strokes, under 1 s";
    // Long strokes take their moves' time (this took 7.5 s; its waits alone are under 1 s).
    QTest::newRow("long strokes")
        << countStatus(3200000, 100)
        << "3200000 pixels of this colour, about 4 h; 3200000 pixels in 100 strokes, "
           "about 8 s";
    // The singular is used for both the pixel and the stroke.
    QTest::newRow("one pixel") << countStatus(1, 1)
                               << "1 pixel of this colour, under 1 s; 1 pixel in 1 stroke, under 1 s";
    // With nothing to draw there is no time and no stroke half in the text.
    QTest::newRow("none") << countStatus(0, 0) << "0 pixels of this colour";
    // The values are the row, the last row, the pixels done, the total and the waits left. 1660
    // waits of 4.5 ms are 7.47 s, shown as 7.
    QTest::newRow("running") << progressStatus({12, 99, 340, 2000, 1660})
                             << "row 12 of 99, 340 of 2000 clicks, about 7 s left";
    // A finished run tells only how much it drew; the row is left out.
    QTest::newRow("done") << endStatus(RunEnd::Finished, {99, 99, 2000, 2000, 0})
                          << "done: 2000 clicks drawn";
    QTest::newRow("cancelled") << endStatus(RunEnd::Cancelled, {13, 99, 340, 2000, 1660})
                               << "cancelled at row 13: 340 of 2000 clicks drawn";
    QTest::newRow("paused") << endStatus(RunEnd::Paused, {13, 99, 340, 2000, 1660})
                            << "paused at row 13 (F6 resumes)";
    // Reads the same as a pause by key, since F6 resumes either one; the row is the one that will
    // be drawn again.
    QTest::newRow("mouse moved") << endStatus(RunEnd::MouseMoved, {12, 99, 345, 2000, 1660})
                                 << "paused at row 12 (F6 resumes)";
    // A failure before the first click: row 0 and zero clicks are still stated.
    QTest::newRow("error") << endStatus(RunEnd::Failed, {0, 99, 0, 2000, 2000})
                           << "stopped by an error at row 0: 0 clicks drawn";
    const RunStyle strokes = RunStyle::Strokes;
    // The sixth value switches the unit from clicks to pixels. 40 waits are 0.18 s.
    QTest::newRow("strokes running") << progressStatus({12, 99, 340, 2000, 40, strokes})
                                     << "row 12 of 99, 340 of 2000 pixels, under 1 s left";
    // 60 waits alone would be 0.27 s. The 2200000 pixels left to move over make up the rest of the
    // 5 s.
    QTest::newRow("long strokes running") << progressStatus({1, 99, 1000000, 3200000, 60, strokes})
                                          << "row 1 of 99, 1000000 of 3200000 pixels, about 5 s left";
    QTest::newRow("strokes done") << endStatus(RunEnd::Finished, {99, 99, 2000, 2000, 0, strokes})
                                  << "done: 2000 pixels drawn";
    QTest::newRow("strokes cancelled") << endStatus(RunEnd::Cancelled, {13, 99, 1, 2, 1, strokes})
                                       << "cancelled at row 13: 1 of 2 pixels drawn";
}

void TestDrawingRun::statusTexts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// The log of the watching seam also has a "sent" line for what reached the program and "handled"
// or "unanswered" for each wait for it. A run must not send the next input before the last one was
// dealt with, nor click while a modifier key is down.
void TestDrawingRun::waitsForTheProgramAndTheKeys_data() {
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<bool>("strokes");
    // The last character stands for every later question too, so "CA" is Ctrl once and then
    // Ctrl+Alt for as long as the run keeps asking.
    QTest::addColumn<QString>("held");   // the keys held at each question, in turn ("C" Ctrl, "CS", "-" none)
    QTest::addColumn<int>("unanswered"); // the wait (from 0) the program leaves unanswered, -1 none
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("display");
    QTest::addColumn<int>("restoreAfter");
    // With one row the text starts "row 0 of 0". The positions in the logs are 200 plus the pixel,
    // from the defaults of Fields.
    const QString row = QStringLiteral("row %1 of %2: %3 of %4 clicks, %5 waits left");
    // "handled" stands between "reseed" and "sleep": the delay is drawn first and the wait for the
    // program uses up part of it instead of adding to it. The first click has nothing to wait for,
    // and after the last one the run waits before it ends.
    QTest::newRow("each click waits for the program to have handled the one before, inside its delay")
        << QStringList{"RR"} << false << "" << -1 << QStringList{"notify Progress 0/0 100",
                                                                 "pump",
                                                                 "reseed",
                                                                 "sleep 3",
                                                                 "move 200,200",
                                                                 "down",
                                                                 "up",
                                                                 "sent click 200,200",
                                                                 "reseed",
                                                                 "handled",
                                                                 "sleep 0",
                                                                 "move 201,200",
                                                                 "down",
                                                                 "up",
                                                                 "sent click 201,200",
                                                                 "handled"}
        << QStringList{row.arg(0).arg(0).arg(0).arg(2).arg(2),
                       "Finished at " + row.arg(0).arg(0).arg(2).arg(2).arg(0)}
        << 0;
    // In a stroke the press, each move and the release are all waited for, but there is only one
    // delay. Without this a program that merges moves could miss pixels in the middle.
    QTest::newRow("each move of a stroke waits for the program to have handled the one before")
        << QStringList{"RRR"} << true << "" << -1
        << QStringList{"notify Progress 0/0 100",
                       "pump",
                       "reseed",
                       "sleep 3",
                       "move 200,200",
                       "down",
                       "sent press 200,200",
                       "handled",
                       "move 201,200",
                       "sent move 201,200",
                       "handled",
                       "move 202,200",
                       "sent move 202,200",
                       "handled",
                       "up",
                       "sent release 202,200",
                       "handled"}
        << QStringList{row.arg(0).arg(0).arg(0).arg(3).arg(1),
                       "Finished at " + row.arg(0).arg(0).arg(3).arg(3).arg(0)}
        << 0;
    // Only the first wait goes unanswered. The second click is sent all the same, and the count of
    // unanswered waits is added to the end line.
    QTest::newRow("unanswered, the run goes on and says so at its end")
        << QStringList{"RR"} << false << "" << 0 << QStringList{"notify Progress 0/0 100",
                                                                "pump",
                                                                "reseed",
                                                                "sleep 3",
                                                                "move 200,200",
                                                                "down",
                                                                "up",
                                                                "sent click 200,200",
                                                                "reseed",
                                                                "unanswered",
                                                                "sleep 0",
                                                                "move 201,200",
                                                                "down",
                                                                "up",
                                                                "sent click 201,200",
                                                                "handled"}
        << QStringList{row.arg(0).arg(0).arg(0).arg(2).arg(2),
                       "Finished at " + row.arg(0).arg(0).arg(2).arg(2).arg(0) + ", 1 unanswered"}
        << 0;
    // Questions 0 and 1 find Ctrl down and question 2 finds it up, hence two extra sleeps of 10 ms
    // after the drawn delay. The display repeats its message at each question and then says the
    // keys are up.
    QTest::newRow("Ctrl still held as the run starts: no click until it is up, the delay counted from then")
        << QStringList{"RR"} << false << "CC-" << -1
        << QStringList{"notify Progress 0/0 100",
                       "pump",
                       "reseed",
                       "sleep 3",
                       "sleep 10",
                       "sleep 10",
                       "move 200,200",
                       "down",
                       "up",
                       "sent click 200,200",
                       "reseed",
                       "handled",
                       "sleep 0",
                       "move 201,200",
                       "down",
                       "up",
                       "sent click 201,200",
                       "handled"}
        << QStringList{row.arg(0).arg(0).arg(0).arg(2).arg(2), "keys held: release Ctrl to start",
                       "keys held: release Ctrl to start", "keys up",
                       "Finished at " + row.arg(0).arg(0).arg(2).arg(2).arg(0)}
        << 0;
    // Question 0, before the first click, finds nothing; question 1 finds Shift and costs one
    // sleep of 10 ms. The message says "to go on" instead of "to start" because a click has
    // already been made.
    QTest::newRow("a key pressed during the run holds the next click")
        << QStringList{"R.R"} << false << "-S-" << -1
        << QStringList{"notify Progress 0/0 100",
                       "pump",
                       "reseed",
                       "sleep 3",
                       "move 200,200",
                       "down",
                       "up",
                       "sent click 200,200",
                       "reseed",
                       "handled",
                       "sleep 0",
                       "sleep 10",
                       "move 202,200",
                       "down",
                       "up",
                       "sent click 202,200",
                       "handled"}
        << QStringList{row.arg(0).arg(0).arg(0).arg(2).arg(2), "keys held: release Shift to go on", "keys up",
                       "Finished at " + row.arg(0).arg(0).arg(2).arg(2).arg(0)}
        << 0;
    // A thousand sleeps of 10 ms, so 10 s, and then the run pauses itself. Row 0 has no match and
    // asks nothing; row 1 is the restore row. The empty display column means that the display is
    // not compared here.
    QTest::newRow("keys held for longer than the bound pause the run at the row, nothing clicked there")
        << QStringList{"..", "RR"} << false << "CA" << -1
        << QStringList{"notify Progress 0/1 100",
                       "pump",
                       "notify Progress 1/1 100",
                       "pump",
                       "reseed",
                       "sleep 3"} +
               QStringList(1000, QStringLiteral("sleep 10")) +
               QStringList{"notify Paused Ctrl+Alt held: F6 resumes 5000"}
        << QStringList{} << 1;
}

void TestDrawingRun::waitsForTheProgramAndTheKeys() {
    QFETCH(QStringList, picture);
    QFETCH(bool, strokes);
    QFETCH(QString, held);
    QFETCH(int, unanswered);
    QFETCH(QStringList, log);
    QFETCH(QStringList, display);
    QFETCH(int, restoreAfter);
    Fields fields;
    fields.picture = imageOf(picture);
    RunState state;
    RecordingSeam recording;
    recording.setDraws({3, 0, 9});
    // Waits are numbered from 0, so -1 matches none of them and the program answers each time.
    recording.target().setUnanswered([unanswered](int wait) { return wait == unanswered; });
    recording.keyboard().setHeld([held](int question) {
        // Stays on the last character once the text is used up. For an empty text the index is -1,
        // which gives no keys below.
        const int at = std::min(question, int(held.size()) - 1);
        platform::HeldKeys keys;
        const QString now = at >= 0 ? QString(held[at]) : QString();
        // "C" Ctrl, "S" Shift, "A" Ctrl and Alt; "-" or nothing: none.
        if (now == QLatin1String("C") || now == QLatin1String("A")) {
            keys |= platform::HeldKey::Control;
        }
        if (now == QLatin1String("A")) {
            keys |= platform::HeldKey::Alt;
        }
        // Shift is reported at question 1 only, so a table row that uses "S" has to have it as its
        // second character.
        if (now == QLatin1String("S") && question == 1) {
            keys |= platform::HeldKey::Shift;
        }
        return keys;
    });
    // seamWatching() rather than seam(): it is the one that joins the target and the keyboard set
    // up above to the run.
    drawPicture(RunKind::Start, state, fields, recording.seamWatching(),
                strokes ? RunStyle::Strokes : RunStyle::Clicks);
    QCOMPARE(recording.logLines(), log);
    // An empty column skips the comparison, which spares the pausing case from listing a line for
    // each of its thousand questions.
    if (!display.isEmpty()) {
        QCOMPARE(recording.displayLines(), display);
    }
    QCOMPARE(state.RestoreY, restoreAfter);
    // Works because the one case that pauses stops at row 1; a case that pauses at row 0 would
    // need a column of its own for the flag.
    QCOMPARE(state.PauseFlag, restoreAfter > 0);
    // Each beginning of the watch on the target has been matched by an end, for the paused run
    // too.
    QCOMPARE(recording.target().depth(), 0);
}

namespace {

// A screen drawn in letters ('.' white, anything else the pen's black) at (x, y).
platform::ScreenPixels screenOf(const QStringList& rows, int x, int y) {
    // The size comes from the first row and the number of rows, so the list must not be empty and
    // the rows must be equally long; otherwise the bytes would not fit the rectangle.
    platform::ScreenPixels pixels{{x, y, int(rows.first().size()), int(rows.size())}, {}};
    for (const QString& row : rows) {
        for (const QChar c : row) {
            const std::uint8_t value = c == QLatin1Char('.') ? 255 : 0;
            // Three equal bytes for each pixel, row by row from the top left.
            pixels.rgb.insert(pixels.rgb.end(), {value, value, value});
        }
    }
    return pixels;
}

} // namespace

// At offset 10,20 the six drawn pixels are 10, 11 and 13 in row 20 and 10, 12 and 13 in row 21.
// The two between them, 12,20 and 11,21, must stay as they were; they tell whether the canvas
// itself moved.
void TestDrawingRun::checkAndRepair_data() {
    QTest::addColumn<QStringList>("now"); // the screen after the run, where the picture "RR.R" / "R.RR" went
    QTest::addColumn<QStringList>("after"); // and after the repair's clicks
    QTest::addColumn<QStringList>("clicked");
    QTest::addColumn<QString>("status");
    // Black on the screen where the picture is red: a pixel counts as shown when it changed from
    // the white before the run, whatever colour the pen has.
    const QStringList drawn{"KK.K", "K.KK"};
    QTest::newRow("everything shows: nothing to click")
        << drawn << drawn << QStringList{} << "all 6 pixels show";
    // Missing are column 1 of the first row and column 3 of the second, which are clicked at 11,20
    // and 13,21.
    QTest::newRow("what did not show is clicked again, row by row, and shows")
        << QStringList{"K..K", "K.K."} << drawn << QStringList{"move 11,20", "move 13,21"}
        << "2 of 6 pixels did not show; clicked again: all show";
    // The screen is read again after the repair: 11,20 has turned black and 13,21 is still white,
    // so one of each is reported.
    QTest::newRow("what still does not show after its click is told")
        << QStringList{"K..K", "K.K."} << QStringList{"KK.K", "K.K."}
        << QStringList{"move 11,20", "move 13,21"}
        << "2 of 6 pixels did not show; clicked again: 1 show, 1 still do not";
    // Only the first pixel changed. Five of six missing means that clicking again would not help,
    // whereas two of six is still repaired.
    QTest::newRow("most of it unchanged: the pen draws in the canvas' colour, nothing clicked")
        << QStringList{"K...", "...."} << QStringList{"K...", "...."} << QStringList{}
        << "nothing clicked: 5 of 6 pixels unchanged (pen in the canvas' colour, or the canvas moved)";
    // Both pixels beside the drawing turned black. One drawn pixel is missing as well, but a click
    // at the old place could now hit something else, so the repair is refused.
    QTest::newRow("the screen changed where nothing was drawn: the canvas moved, nothing clicked")
        << QStringList{"KKKK", "KK.K"} << QStringList{"KKKK", "KK.K"} << QStringList{}
        << "nothing clicked: 2 of 2 pixels beside the drawing changed (the canvas moved or scrolled)";
}

void TestDrawingRun::checkAndRepair() {
    QFETCH(QStringList, now);
    QFETCH(QStringList, after);
    QFETCH(QStringList, clicked);
    QFETCH(QString, status);
    Fields fields;
    fields.picture = imageOf({"RR.R", "R.RR"});
    fields.offsetX = QStringLiteral("10");
    fields.offsetY = QStringLiteral("20");
    std::vector<std::string> screenLog;
    platform::fake::FakeScreen screen(screenLog);
    // The screen before the run: white over whatever area is asked for. The recorder keeps this as
    // the state to compare with.
    screen.setShows([](platform::Rect area) { return screenOf({"....", "...."}, area.x, area.y); });
    std::optional<RunRecord> last;
    // The run stores what it drew, and the screen before it, through this object into "last"; both
    // must outlive the run.
    RunRecorder recorder{screen, last};
    RunState state;
    RecordingSeam recording;
    RunSeam seam = recording.seamWatching();
    // Set after the seam was made, as the ready-made seams come without a recorder.
    seam.recorder = &recorder;
    drawPicture(RunKind::Start, state, fields, seam);
    QVERIFY(last.has_value());
    QCOMPARE(screenLog, (std::vector<std::string>{"read 4x2 at 10,20"})); // before the first click

    const DrawingCheck check = checkDrawing(*last, screenOf(now, 10, 20));
    // A reason not to repair, or nothing. It is worked out from the check alone, before any click.
    const std::optional<QString> refusal = repairRefusal(check);
    std::optional<Repair> repair;
    // A second recording, so that its log has only the repair's clicks and none of the first
    // run's.
    RecordingSeam repairing;
    // The order a caller has to keep: check, ask for a refusal, and repair only if there is none
    // and something is missing.
    if (!refusal && !check.missing.empty()) {
        // Changed before the repair starts, because repairDrawing() looks at the screen again to
        // tell which clicks worked.
        screen.setShows([&after](platform::Rect area) { return screenOf(after, area.x, area.y); });
        repair = repairDrawing(*last, check, state, repairing.seamWatching(), screen);
    }
    QCOMPARE(repairing.logLines({QStringLiteral("move")}), clicked);
    // The repair is left empty if none was made, and the text then speaks of the check or the
    // refusal only.
    QCOMPARE(checkStatus(check, refusal, repair), status);
}

void TestDrawingRun::noPictureStopsBeforeAnything() {
    Fields fields;
    fields.loaded = false;
    RunState state;
    state.CancelFlag = true;
    state.PauseFlag = true;
    state.RestoreY = 4;
    RecordingSeam recording;
    QVERIFY_THROWS_EXCEPTION(Failure, drawPicture(RunKind::Start, state, fields, recording.seam()));
    // Not even a progress line: the working copy is made before the first row is announced.
    QVERIFY(recording.log().empty());
    // Both flags were set before and are cleared although the run fails, so the clearing comes
    // before the copy is made. The restore row is left at 4, and a resume is still possible once
    // there is a picture.
    QCOMPARE(state.CancelFlag, false);
    QCOMPARE(state.PauseFlag, false);
    QCOMPARE(state.RestoreY, 4);
}

void TestDrawingRun::nestedRunSharesTheFlags() {
    // A run started at the outer run's first pump is cancelled at its own second row; the cancel
    // also stops the outer run at its next row start.
    Fields fields;
    fields.picture = imageOf({"R", "R", "R"});
    RunState state;
    RecordingSeam recording;
    const RunSeam seam = recording.seam();
    // Pump numbers run through both runs: 0 is the outer run's first row, 1 and 2 are the inner
    // run's first two rows.
    recording.atPump(0, [&] { drawPicture(RunKind::Start, state, fields, seam); });
    recording.atPump(2, [&] { state.CancelFlag = true; }); // the inner run's second pump
    drawPicture(RunKind::Start, state, fields, seam);
    // The inner run draws rows 0 and 1 and stops at row 2. The outer run then finishes its own row
    // 0, which is the last move to 200,200, and stops at row 1 without announcing it.
    QCOMPARE(recording.logLines({QStringLiteral("notify"), QStringLiteral("move")}),
             QStringList({"notify Progress 0/2 100", "notify Progress 0/2 100", "move 200,200",
                          "notify Progress 1/2 100", "move 200,201", "move 200,200"}));
    // A run clears the flags when it starts and not when it ends; that is what lets the outer run
    // see the cancel too.
    QVERIFY(state.CancelFlag);

    // A pause in the inner run stops both, the outer one writing the restore row last.
    RunState paused;
    RecordingSeam second;
    const RunSeam secondSeam = second.seam();
    fields.picture = imageOf({"R", "R", "R", "R"});
    // Started in the outer run's row 1, so the inner run's first pump is number 2. The inner run
    // writes restore row 1, then the outer one completes row 1 and writes 2 over it.
    second.atPump(1, [&] { drawPicture(RunKind::Start, paused, fields, secondSeam); });
    second.atPump(2, [&] { paused.PauseFlag = true; }); // the inner run's first row
    drawPicture(RunKind::Start, paused, fields, secondSeam);
    QCOMPARE(paused.RestoreY, 2); // the inner one stopped at row 1, the outer one at row 2
}

void TestDrawingRun::theProgramsEndStopsAStrokeAndTheGuardianIsToldOfTheButton_data() {
    // The program's end, during the brake's n-th question (-1: never), as a signal arriving in the middle
    // of a stroke or between two; what the pointer and the guardian are told, in order.
    QTest::addColumn<int>("endAtQuestion");
    QTest::addColumn<QStringList>("expected");
    // "held" comes before "down" and "not held" after "up". At no moment is the button down
    // without the guardian knowing, so it can release it if the program ends in between.
    QTest::newRow("no end") << -1 << QStringList{"move 0,0", "held", "down",     "move 1,0",
                                                 "move 2,0", "up",   "not held", "move 0,1",
                                                 "held",     "down", "up",       "not held"};
    // The end is noticed after the press at 0,0 and before the move to 1,0. The button is released
    // there and the guardian told, exactly as at the end of a full stroke.
    QTest::newRow("between two moves of a stroke: let go there")
        << 0 << QStringList{"move 0,0", "held", "down", "up", "not held"};
    // Set at the third question, too late to cut the first stroke short, which is completed; the
    // stroke in row 1 is not begun.
    QTest::newRow("before a stroke: nothing more")
        << 2 << QStringList{"move 0,0", "held", "down", "move 1,0", "move 2,0", "up", "not held"};
}

void TestDrawingRun::theProgramsEndStopsAStrokeAndTheGuardianIsToldOfTheButton() {
    QFETCH(int, endAtQuestion);
    QFETCH(QStringList, expected);
    // A brake that never acts but, at its n-th question, finds the program ending.
    class EndingAtQuestion final : public platform::MouseBrake {
    public:
        EndingAtQuestion(std::atomic<bool>& ending, int at)
            : m_ending(ending)
            , m_at(at) {}
        void begin() override {}
        void end() override {}
        void movingTo(platform::Point /*point*/) override {}
        bool userMoved() override {
            // Compares first and counts afterwards, so the first question is number 0. With -1 the
            // numbers never meet and the run goes to its end.
            if (m_questions++ == m_at) {
                // The flag is raised from inside a question, which puts the program's end at an
                // exact place in the stroke without a second thread or a real signal.
                m_ending = true;
            }
            // Says that no hand moved the mouse, so the stop can only come from the ending flag.
            return false;
        }

    private:
        std::atomic<bool>& m_ending;
        int m_at;
        int m_questions = 0;
    };
    Fields fields;
    fields.picture = imageOf({"RRR", "R.."});
    fields.offsetX = fields.offsetY = QStringLiteral("0");
    RunState state;
    RecordingSeam recording;
    // Shared by the fake pointer and the fake guardian, so that their lines are interleaved in the
    // order they happened.
    std::vector<std::string> log;
    platform::fake::FakePointer pointer(log);
    platform::fake::FakeButtonGuardian guardian(log);
    // The run is given this pointer in place of the plain one; it passes the moves and button
    // changes on and tells the guardian around them.
    platform::GuardedPointer guarded(pointer, guardian);
    std::atomic<bool> ending{false};
    EndingAtQuestion brake(ending, endAtQuestion);
    // Built by hand since the ready-made seams have no place for the guarded pointer, this brake
    // and the ending flag. The recording still serves as delay, pump, notifier and display, but
    // its own pointer log stays unused.
    const RunSeam seam{guarded,
                       recording,
                       recording,
                       recording,
                       brake,
                       recording,
                       sharedClickPacing(),
                       platform::noTargetWatch(),
                       platform::noKeyboard(),
                       nullptr,
                       ending};
    drawPicture(RunKind::Start, state, fields, seam, RunStyle::Strokes);
    QStringList lines;
    for (const std::string& line : log) {
        lines << QString::fromStdString(line);
    }
    QCOMPARE(lines, expected);
    // The first word of the last display line is how the run ended: a program that ends counts as
    // a cancel and not as a pause.
    QCOMPARE(recording.displayLines().constLast().section(QLatin1Char(' '), 0, 0),
             endAtQuestion < 0 ? QStringLiteral("Finished") : QStringLiteral("Cancelled"));
}

void TestDrawingRun::eachClickIsPacedFromThePreviousOne_data() {
    QTest::addColumn<int>("index");
    for (const PacingCase& c : pacingCases) {
        // The row carries the index of the case, worked out from its address in the array; the
        // loop must therefore take the cases by reference. An int column also avoids registering
        // PacingCase with Qt's type system.
        QTest::newRow(c.name) << int(&c - pacingCases);
    }
}

void TestDrawingRun::eachClickIsPacedFromThePreviousOne() {
    QFETCH(int, index);
    const PacingCase& c = pacingCases[index];
    Fields fields;
    fields.picture = imageOf(c.picture);
    fields.offsetX = fields.offsetY = QStringLiteral("0");
    PacedSeam paced(c.draws, c.clickUs, c.pumpUs);
    // One seam for the outer and the nested run, so that both see the same clock and the same
    // previous click.
    const RunSeam seam = paced.seam();
    RunState state;
    if (c.nestedRunAtPump >= 0) {
        // The callback refers to the state, fields and seam declared above, all of which live
        // until the outer run returns.
        paced.startRunAtPump(std::size_t(c.nestedRunAtPump),
                             [&] { drawPicture(RunKind::Start, state, fields, seam); });
    }
    drawPicture(RunKind::Start, state, fields, seam);
    // Exact to the microsecond, which is possible because time passes only where the fake seam
    // lets it.
    QCOMPARE(paced.moments(), c.expectedUs);
}

void TestDrawingRun::systemDelayDrawsEveryWaitFromZeroToNine() {
    SystemDelay delay;
    std::set<int> seen;
    // Seeds again before each draw, as a run does before each wait, so this also covers seeds that
    // lie close together in time. Missing one of ten values in 2000 even draws is practically
    // impossible.
    for (int i = 0; i < 2000; ++i) {
        delay.reseed();
        const int d = delay.draw();
        QVERIFY2(d >= 0 && d <= 9, qPrintable(QString::number(d)));
        seen.insert(d);
    }
    // Ten different values that all passed the range check can only be 0 to 9.
    QCOMPARE(seen.size(), std::size_t(10));
    // The generator itself is uniform over a full cycle of seeds' top bits.
    std::array<int, 10> counts{};
    // 99999 x 42949 is just below 2 to the power of 32, so the seeds step evenly across the whole
    // 32-bit range once without wrapping.
    for (std::uint32_t seed = 0; seed < 100000; ++seed) {
        ++counts[std::size_t(SystemDelay::below10(SystemDelay::next(seed * 42949u)))];
    }
    for (const int count : counts) {
        // 100000 seeds over ten values are 10000 each; the check allows a tenth either way.
        QVERIFY2(count > 9000 && count < 11000, qPrintable(QString::number(count)));
    }
}

void TestDrawingRun::systemDelayNeverEndsAWaitEarly() {
    // Only the lower bound: a wait may be late on a busy machine, but never shorter than drawn.
    SystemDelay delay;
    // Includes 0 and the longest wait, 9, and follows long waits with short ones, so that a wait
    // cannot profit from time left over from the one before.
    for (const int ms : {1, 0, 3, 1, 2, 9, 1}) {
        const auto start = std::chrono::steady_clock::now();
        // The wait is given as a point in time and not as a length, so time lost before the call
        // is not added to it.
        delay.sleepUntil(start + std::chrono::milliseconds(ms));
        const auto waited = std::chrono::steady_clock::now() - start;
        // Measured on the steady clock, which does not jump when the system time is set.
        QVERIFY2(waited >= std::chrono::milliseconds(ms),
                 qPrintable(QStringLiteral("%1 ms waited %2 us")
                                .arg(ms)
                                .arg(std::chrono::duration_cast<std::chrono::microseconds>(waited).count())));
    }
}

// No application object is created: the pumps, pointer and screen are fakes, so these tests need
// neither an event loop nor a display.
QTEST_APPLESS_MAIN(TestDrawingRun)
#include "test_drawing_run.moc"
