// Housekeeping, clock and uptime commands against the scripted console and the recording fake
// adapter: result lines byte for byte, n/a for missing readings, every call's failure, and the
// continuous uptime display on the scripted clock (columns, values in place over their whole
// fields, the rate after 100 ms, failed queries, keys, a device restart during a run and between
// two runs).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "support/command_fixture.h"

namespace {

using fake::Receive;
using fake::Send;
using ktr7test::Level;
using testsupport::CaseName;
using testsupport::FailureLines;
using Case = testsupport::CommandCase;
using testsupport::RunKeys;

std::vector<uint8_t> U16(unsigned v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
std::vector<uint8_t> S32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

std::vector<fake::Call> Housekeeping(unsigned mv5, unsigned mv3, unsigned centikelvin) {
    return {Send({0x06}, 0),   Receive(U16(mv5)), Send({0x07}, 0),
            Receive(U16(mv3)), Send({0x08}, 0),   Receive(U16(centikelvin))};
}

std::vector<fake::Call> Clocks(int32_t cpu, int32_t per, int32_t adc, int32_t dac, int32_t mem) {
    return {Send({0x09}, 0), Receive(S32(cpu)), Send({0x0A}, 0), Receive(S32(per)),
            Send({0x0B}, 0), Receive(S32(adc)), Send({0x0C}, 0), Receive(S32(dac)),
            Send({0x0D}, 0), Receive(S32(mem))};
}

// One uptime query answering whole seconds and 1/1024 s.
std::vector<fake::Call> UptimeQuery(uint32_t seconds, unsigned counts = 0) {
    std::vector<uint8_t> answer = S32(static_cast<int32_t>(seconds));
    answer.push_back(static_cast<uint8_t>(counts));
    answer.push_back(static_cast<uint8_t>(counts >> 8));
    return {Send({0x05}, 0), Receive(answer)};
}

void Append(std::vector<fake::Call> &script, const std::vector<fake::Call> &more, int times = 1) {
    for (int i = 0; i < times; ++i)
        script.insert(script.end(), more.begin(), more.end());
}

class StatusCommand : public testing::TestWithParam<Case> {};

TEST_P(StatusCommand, PrintsItsLineAndMakesItsCalls) {
    testsupport::ExpectCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Results, StatusCommand,
    testing::Values(
        Case{"Housekeeping", 'k', Level::kNormal, Housekeeping(5012, 3301, 29815), "",
             "5V: +5.012V,\t3V: +3.301V,\tTemperature: +25.00\xF8"
             "C\n"},
        Case{"HousekeepingDebugUtf8", 'K', Level::kDebug, Housekeeping(5012, 3301, 29815), "",
             "Getting housekeeping data:\n5V: +5.012V,\t3V: +3.301V,\tTemperature: +25.00\xC2\xB0"
             "C\n",
             "\xC2\xB0"},
        Case{"Missing5V", 'k', Level::kQuiet, Housekeeping(0x8000, 3301, 29815), "",
             "5V: n/a,\t3V: +3.301V,\tTemperature: +25.00\xF8"
             "C\n"},
        Case{"MissingTemperature", 'k', Level::kNormal, Housekeeping(5012, 0x8000, 0xFFFF), "",
             "5V: +5.012V,\t3V: n/a,\tTemperature: n/a\n"},
        Case{"ZeroKelvin", 'k', Level::kNormal, Housekeeping(0, 0, 0), "",
             "5V: +0.000V,\t3V: +0.000V,\tTemperature: -273.15\xF8"
             "C\n"},
        // The temperature's marker is no voltage marker: 0x8000 is 327.68 K.
        Case{"TemperatureOf0x8000", 'k', Level::kNormal, Housekeeping(0xFFFF, 0xFFFF, 0x8000), "",
             "5V: +65.535V,\t3V: +65.535V,\tTemperature: +54.53\xF8"
             "C\n"},
        Case{"Clocks", 'c', Level::kNormal, Clocks(12000000, 24000000, 6000000, 1000000, 96000000),
             "",
             "CPU: +1.20e+07Hz,\tPeriph.: +2.40e+07Hz,\tADC: +6.00e+06Hz,\tDAC: +1.00e+06Hz,"
             "\tMemory: +9.60e+07Hz\n"},
        Case{"ClocksNegativeFirstAndLast", 'C', Level::kDebug,
             Clocks(-1, 0, INT32_MAX, 5, INT32_MIN), "",
             "Getting clock frequencies:\nCPU: n/a,\tPeriph.: +0.00e+00Hz,\tADC: +2.15e+09Hz,"
             "\tDAC: +5.00e+00Hz,\tMemory: n/a\n"},
        Case{"UptimeOnce", 'u', Level::kNormal, UptimeQuery(61, 512), "", "Uptime: 1:01.50\n"},
        Case{"UptimeOnceDebug", 'u', Level::kDebug, UptimeQuery(3661, 256), "",
             "Getting uptime:\nUptime: 1:01:01.25\n"}),
    CaseName);

// Every call failing once.
std::vector<Case> FailureCases() {
    const std::vector<testsupport::FailingCommand> commands = {
        {"Housekeeping",
         'k',
         "Getting housekeeping data:\n",
         "",
         "",
         Housekeeping(5000, 3300, 30000),
         {"KTR_7_Get5V", "KTR_7_Get5V", "KTR_7_Get3V", "KTR_7_Get3V", "KTR_7_GetTemp",
          "KTR_7_GetTemp"}},
        {"Clocks",
         'c',
         "Getting clock frequencies:\n",
         "",
         "",
         Clocks(1, 2, 3, 4, 5),
         {"KTR_7_GetClkCPU", "KTR_7_GetClkCPU", "KTR_7_GetClkPer", "KTR_7_GetClkPer",
          "KTR_7_GetClkADC", "KTR_7_GetClkADC", "KTR_7_GetClkDAC", "KTR_7_GetClkDAC",
          "KTR_7_GetClkMem", "KTR_7_GetClkMem"}},
        {"Uptime",
         'u',
         "Getting uptime:\n",
         "",
         "",
         UptimeQuery(1),
         {"KTR_7_GetUptime", "KTR_7_GetUptime"}},
    };
    return testsupport::EveryCallFailing(commands);
}

INSTANTIATE_TEST_SUITE_P(Failures, StatusCommand, testing::ValuesIn(FailureCases()), CaseName);

// The continuous display. On the scripted clock only the display's own 1 ms pauses move time,
// so a pass happens at every millisecond and the Esc arriving at t ms ends the display at the
// first pass at t.
const std::string kHint = "Press 'Esc' to quit\n";
const std::string kLabels =
    "Device uptime:                Diff. to PC/s:                Queries/s: ";

// A value as the display writes it at its column: the uptime and the difference followed by
// blanks to the end of their 15-column fields, the rate followed by clearing the rest of the row.
constexpr int kRateColumn = 72;
std::string At(int column, const std::string &value) {
    const std::string moved = "<col " + std::to_string(column) + ">" + value;
    if (column == kRateColumn) return moved + "<clear>";
    return moved + std::string(value.size() < 15 ? 15 - value.size() : 0, ' ');
}

struct Display {
    std::string out;
    std::vector<std::string> screen;
    uint32_t sleeps;
};

// setup makes the console's screen what the case needs (80 columns with a cursor by default).
Display RunDisplay(Level level, const std::vector<fake::Call> &script,
                   const std::vector<std::pair<std::string, uint32_t>> &keys,
                   const std::function<void(testsupport::ScriptedConsole &)> &setup = {}) {
    fake::Adapter::Instance().Script(script);
    testsupport::ScriptedConsole console;
    if (setup) setup(console);
    for (const auto &[bytes, at] : keys)
        console.Type(bytes, at);
    ktr7test::Program program{console, level};
    ktr7test::FindBinding(ktr7test::ProgramKeys(), 'U')->run(program);
    EXPECT_EQ(fake::Adapter::Instance().Made(), fake::Adapter::Instance().Expected());
    return {console.out, console.screen, console.sleeps};
}

TEST(UptimeDisplay, WritesUptimeAndDifferenceInPlaceAtTheColumnsAfterTheLabels) {
    std::vector<fake::Call> script;
    Append(script, UptimeQuery(10, 0));   // t=0: first sample, written
    Append(script, UptimeQuery(10, 5));   // t=1: 0.0049 s later, not written
    Append(script, UptimeQuery(10, 21));  // t=2: 0.0205 s later, written over the first
    const Display display = RunDisplay(Level::kNormal, script, {{"\x1b", 2}});
    EXPECT_EQ(display.out, kHint + kLabels + At(16, "10.00s") + At(46, " 0.00s") +  // 0 - 0 ms
                               At(16, "10.02s") + At(46, " 0.02s") + "\n");  // 0.0205 - 0.002
    EXPECT_EQ(display.screen[1],
              "Device uptime: 10.02s         Diff. to PC/s:  0.02s         Queries/s: ");
}

// A value shorter than the one before it in its field: nothing of the longer one stays behind it.
// A value longer than its field is written whole.
struct FieldCase {
    const char *name;
    std::vector<fake::Call> script;
    std::vector<std::pair<std::string, uint32_t>> keys;
    std::string row;  // the label row once the display has ended
};

void PrintTo(const FieldCase &c, std::ostream *os) {
    *os << c.name;
}

class UptimeDisplayField : public testing::TestWithParam<FieldCase> {};

TEST_P(UptimeDisplayField, ShowsOnlyTheDigitsOfTheLastValue) {
    const Display display = RunDisplay(Level::kQuiet, GetParam().script, GetParam().keys);
    EXPECT_EQ(display.screen[0], GetParam().row);
}

std::vector<FieldCase> FieldCases() {
    // The device's uptime stands still for 10 s of the PC's time, then moves on twice: the
    // difference goes from -10.00s (0.0205 - 10.020) to -9.99s (0.03125 - 10.021).
    std::vector<fake::Call> lagging = UptimeQuery(10, 0);
    Append(lagging, UptimeQuery(10, 0), 10019);
    Append(lagging, UptimeQuery(10, 21));
    Append(lagging, UptimeQuery(10, 32));
    // 1000 keys typed ahead make 1000 passes without a pause at t=0: the rate is 10910.89 at
    // t=101 (1102 queries) and 5955.45 at t=202 (1203 queries).
    std::vector<fake::Call> fast;
    Append(fast, UptimeQuery(10), 1203);
    return {
        {"DifferenceLosesADigit",
         lagging,
         {{"\x1b", 10021}},
         "Device uptime: 10.03s         Diff. to PC/s: -9.99s         Queries/s: 1000.10"},
        {"RateLosesADigit",
         fast,
         {{std::string(1000, 'x'), 0}, {"\x1b", 202}},
         "Device uptime: 10.00s         Diff. to PC/s:  0.00s         Queries/s: 5955.45"},
        {"UptimeOfAMillionHoursWrittenWhole",
         UptimeQuery(3600000000u),
         {{"\x1b", 0}},
         "Device uptime: 1000000:00:00.00iff. to PC/s:  0.00s         Queries/s: "},
    };
}

INSTANTIATE_TEST_SUITE_P(Values, UptimeDisplayField, testing::ValuesIn(FieldCases()),
                         [](const testing::TestParamInfo<FieldCase> &test) {
                             return std::string(test.param.name);
                         });

TEST(UptimeDisplay, QuietModeHasNoHintAndDebugModeAHeader) {
    const std::vector<fake::Call> script = UptimeQuery(1, 0);
    EXPECT_EQ(RunDisplay(Level::kQuiet, script, {{"\x1b", 0}}).out,
              kLabels + At(16, "1.00s") + At(46, " 0.00s") + "\n");
    EXPECT_EQ(RunDisplay(Level::kDebug, script, {{"\x1b", 0}}).out,
              "Getting uptime:\n" + kHint + kLabels + At(16, "1.00s") + At(46, " 0.00s") + "\n");
}

TEST(UptimeDisplay, RateIsFirstWrittenAfterMoreThan100Milliseconds) {
    std::vector<fake::Call> script;
    Append(script, UptimeQuery(10), 102);  // t=0 to t=101
    const Display display = RunDisplay(Level::kQuiet, script, {{"\x1b", 101}});
    // 102 queries in 101 ms; nothing at t=100, which is not more than 100 ms.
    EXPECT_EQ(display.out,
              kLabels + At(16, "10.00s") + At(46, " 0.00s") + At(72, "1009.90") + "\n");
    EXPECT_EQ(display.sleeps, 101u);
}

TEST(UptimeDisplay, FailedQueriesReportPauseAndTheNextValuesGoBelowTheErrors) {
    std::vector<fake::Call> script;
    Append(script, UptimeQuery(10));                 // t=0
    for (int failure = 0; failure < 2; ++failure) {  // t=1, then t=101: each pauses 100 ms
        script.push_back(Send({0x05}, 0));
        script.push_back(Receive({0, 0, 0, 0, 0, 0}).Fails(-3));
        script.push_back(fake::Flush());
    }
    Append(script, UptimeQuery(10, 512));  // t=201
    const Display display = RunDisplay(Level::kNormal, script, {{"\x1b", 201}});
    const std::string failed = FailureLines("KTR_7_GetUptime", Level::kNormal);
    EXPECT_EQ(display.out, kHint + kLabels + At(16, "10.00s") + At(46, " 0.00s") + failed + failed +
                               At(16, "10.50s") + At(46, " 0.30s") + At(72, "9.95") + "\n");
    EXPECT_EQ(display.screen[5],
              "               10.50s                         0.30s                    9.95");
}

TEST(UptimeDisplay, EscEndsItWhileTheDeviceDoesNotAnswer) {
    std::vector<fake::Call> script;
    script.push_back(Send({0x05}, 0).Fails(-3));
    script.push_back(fake::Flush());
    const Display display = RunDisplay(Level::kQuiet, script, {{"\x1b", 50}});
    EXPECT_EQ(display.out, kLabels + testsupport::ErrorLine("KTR_7_GetUptime") + "\n");
    EXPECT_EQ(display.sleeps, 50u);
}

TEST(UptimeDisplay, OtherKeysAreTakenAndTheKeyLoopNeverSeesTheEsc) {
    std::vector<fake::Call> script;
    // Passes at t=0 to t=20, and one more for each key taken: x at 5, an extended key whose
    // extended code is 27 at 10; the Esc at 20 ends the display.
    Append(script, UptimeQuery(10), 21 + 2);
    Append(script, {Send({0x03}, 0), Receive({0x03, 0x02})});  // "v" after the display
    fake::Adapter::Instance().Script(script);
    testsupport::ScriptedConsole console;
    console.Type("U", 0);
    console.Type("x", 5);
    console.Type(testsupport::Keys::Extended(27), 10);
    console.Type("\x1b", 20);
    console.Type("v", 30);
    ktr7test::Program program{console, Level::kQuiet};
    ktr7test::RunKeyLoop(program, ktr7test::ProgramKeys());
    EXPECT_EQ(fake::Adapter::Instance().Made(), fake::Adapter::Instance().Expected());
    EXPECT_EQ(console.out,
              kLabels + At(16, "10.00s") + At(46, " 0.00s") + "\nFirmware version: 2-03\n");
}

TEST(UptimeDisplay, ADeviceRestartIsShownAndTheDifferenceCountsFromIt) {
    std::vector<fake::Call> script;
    Append(script, UptimeQuery(20), 50);       // t=0 to 49
    Append(script, UptimeQuery(0, 512));       // t=50: the device restarted, 0.5 s ago
    Append(script, UptimeQuery(0, 512), 199);  // t=51 to 249
    Append(script, UptimeQuery(0, 717));       // t=250: 0.2002 s on in 0.200 s
    const Display display = RunDisplay(Level::kQuiet, script, {{"\x1b", 250}});
    EXPECT_EQ(display.out, kLabels + At(16, "20.00s") + At(46, " 0.00s") +  // t=0
                               At(16, "0.50s") + At(46, " 0.00s") +         // t=50
                               At(72, "1009.90") + At(72, "1004.95") +      // t=101, 202
                               At(16, "0.70s") + At(46, " 0.00s") + "\n");  // t=250
    // The rate goes on from the display's start: 203 queries in 202 ms.
    EXPECT_EQ(display.screen[0],
              "Device uptime: 0.70s          Diff. to PC/s:  0.00s         Queries/s: 1004.95");
}

TEST(UptimeDisplay, ARestartBetweenTwoRunsIsShownAtTheFirstQuery) {
    std::vector<fake::Call> script;
    Append(script, UptimeQuery(20), 3);   // first run, t=0 to 2
    Append(script, UptimeQuery(5), 102);  // the device restarted: second run, t=10 to 111
    fake::Adapter::Instance().Script(script);
    testsupport::ScriptedConsole console;
    console.Type("U", 0);
    console.Type("\x1b", 2);
    console.Type("U", 10);
    console.Type("\x1b", 111);
    ktr7test::Program program{console, Level::kQuiet};
    ktr7test::RunKeyLoop(program, ktr7test::ProgramKeys());
    EXPECT_EQ(fake::Adapter::Instance().Made(), fake::Adapter::Instance().Expected());
    EXPECT_EQ(console.out, kLabels + At(16, "20.00s") + At(46, " 0.00s") + "\n" + kLabels +
                               At(16, "5.00s") + At(46, " 0.00s") + At(72, "1009.90") + "\n");
    EXPECT_EQ(program.last_shown_uptime, 5.0);
}

// Where the console cannot place the cursor, or the label row does not fit on the screen, the
// values come as plain lines: the first once the rate is due, then one a second. The device's
// uptime stands at 10 s throughout; lines at t=101 and t=1102.
struct FormCase {
    const char *name;
    bool places_cursor;
    int width;
    std::string out;
};

void PrintTo(const FormCase &c, std::ostream *os) {
    *os << c.name;
}

class UptimeDisplayForm : public testing::TestWithParam<FormCase> {};

TEST_P(UptimeDisplayForm, FollowsTheScreen) {
    std::vector<fake::Call> script;
    Append(script, UptimeQuery(10), 1103);
    const FormCase &c = GetParam();
    const Display display =
        RunDisplay(Level::kQuiet, script, {{"\x1b", 1102}}, [&](testsupport::ScriptedConsole &con) {
            con.places_cursor = c.places_cursor;
            con.width = c.width;
        });
    EXPECT_EQ(display.out, c.out);
}

const std::string kPlainLines =
    "Device uptime: 10.00s         Diff. to PC/s: -0.10s         Queries/s: 1009.90\n"
    "Device uptime: 10.00s         Diff. to PC/s: -1.10s         Queries/s: 1000.91\n";
// Rates at t=101, 202, ... 1010: 102 queries in 101 ms, 203 in 202 ms, ...
const std::string kInPlace = kLabels + At(16, "10.00s") + At(46, " 0.00s") + At(72, "1009.90") +
                             At(72, "1004.95") + At(72, "1003.30") + At(72, "1002.48") +
                             At(72, "1001.98") + At(72, "1001.65") + At(72, "1001.41") +
                             At(72, "1001.24") + At(72, "1001.10") + At(72, "1000.99") + "\n";

const FormCase kForms[] = {
    {"DumbTerminal", false, 100, kPlainLines},
    {"FileOrPipe", false, 0, kPlainLines},
    {"Width79", true, 79, kPlainLines},
    {"Width60", true, 60,
     "Device uptime: 10.00s         Diff. to PC/s: -0.10s\nQueries/s: 1009.90\n"
     "Device uptime: 10.00s         Diff. to PC/s: -1.10s\nQueries/s: 1000.91\n"},
    {"Width20", true, 20,
     "Device uptime: 10.00s\nDiff. to PC/s: -0.10s\nQueries/s: 1009.90\n"
     "Device uptime: 10.00s\nDiff. to PC/s: -1.10s\nQueries/s: 1000.91\n"},
    {"Width80", true, 80, kInPlace},
    {"WidthUnknown", true, 0, kInPlace},
};

INSTANTIATE_TEST_SUITE_P(Screens, UptimeDisplayForm, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<FormCase> &test) {
                             return std::string(test.param.name);
                         });

TEST(UptimeDisplay, APlainLineKeepsABlankAfterAValueLongerThanItsField) {
    std::vector<fake::Call> script;
    Append(script, UptimeQuery(3600000000u), 102);  // a million hours, t=0 to 101
    const Display display = RunDisplay(Level::kQuiet, script, {{"\x1b", 101}},
                                       [](testsupport::ScriptedConsole &con) { con.width = 60; });
    EXPECT_EQ(display.out,
              "Device uptime: 1000000:00:00.00 Diff. to PC/s: -0.10s\nQueries/s: 1009.90\n");
}

// After a resize, or a stop and a continue, the display waits for the screen to stay as it is
// for more than 100 ms, then goes on from a new row: a new label row with its values at once, or
// plain lines on a screen too narrow for it.
struct ChangeCase {
    struct Change {
        uint32_t at_ms;
        int width;
        std::string shown;  // what the shell writes meanwhile
    };
    const char *name;
    int width;  // at the start
    std::vector<Change> changes;
    uint32_t esc_ms;
    std::string out;
    std::vector<std::string> screen;
};

void PrintTo(const ChangeCase &c, std::ostream *os) {
    *os << c.name;
}

class UptimeDisplayChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(UptimeDisplayChange, StartsANewRowOnceTheScreenHasSettled) {
    const ChangeCase &c = GetParam();
    std::vector<fake::Call> script;
    Append(script, UptimeQuery(10), static_cast<int>(c.esc_ms) + 1);
    const Display display = RunDisplay(
        Level::kQuiet, script, {{"\x1b", c.esc_ms}}, [&](testsupport::ScriptedConsole &con) {
            con.width = c.width;
            for (const ChangeCase::Change &change : c.changes)
                con.ChangeScreen(change.at_ms, change.width, change.shown);
        });
    EXPECT_EQ(display.out, c.out);
    EXPECT_EQ(display.screen, c.screen);
}

const std::string kFirstRow = kLabels + At(16, "10.00s") + At(46, " 0.00s");
// The values at t=151, 100 ms after a change at t=50: 0 - 0.151 s, 152 queries in 151 ms.
const std::string kValuesAt151 = At(16, "10.00s") + At(46, "-0.15s") + At(72, "1006.62") + "\n";
const std::string kRowAt151 =
    "Device uptime: 10.00s         Diff. to PC/s: -0.15s         Queries/s: 1006.62";
const std::string kRowBefore =
    "Device uptime: 10.00s         Diff. to PC/s:  0.00s         Queries/s: ";

INSTANTIATE_TEST_SUITE_P(
    Changes, UptimeDisplayChange,
    testing::Values(
        ChangeCase{
            "Continued",
            80,
            {{50, 80, "\n[1]+  Stopped    KTR-7-Test\n$ fg\nKTR-7-Test\n"}},
            151,
            kFirstRow + kLabels + kValuesAt151,
            {kRowBefore, "[1]+  Stopped    KTR-7-Test", "$ fg", "KTR-7-Test", kRowAt151, ""}},
        ChangeCase{"Widened",
                   100,
                   {{50, 120, ""}},
                   151,
                   kFirstRow + "\n" + kLabels + kValuesAt151,
                   {kRowBefore, kRowAt151, ""}},
        ChangeCase{"NarrowedBelowTheLabelRow",
                   100,
                   {{50, 60, ""}},
                   151,
                   kFirstRow + "\nDevice uptime: 10.00s         Diff. to PC/s: -0.15s\n"
                               "Queries/s: 1006.62\n",
                   {kRowBefore, "Device uptime: 10.00s         Diff. to PC/s: -0.15s",
                    "Queries/s: 1006.62", ""}},
        ChangeCase{"WidenedToTheLabelRow",
                   60,
                   {{50, 80, ""}},
                   151,
                   kLabels + kValuesAt151,
                   {kRowAt151, ""}},
        // A window dragged to its new size: one new row, 100 ms after the last change.
        ChangeCase{
            "Dragged",
            80,
            {{50, 90, ""}, {100, 100, ""}, {140, 110, ""}},
            241,
            kFirstRow + "\n" + kLabels + At(16, "10.00s") + At(46, "-0.24s") + At(72, "1004.15") +
                "\n",
            {kRowBefore,
             "Device uptime: 10.00s         Diff. to PC/s: -0.24s         Queries/s: 1004.15",
             ""}}),
    [](const testing::TestParamInfo<ChangeCase> &test) { return std::string(test.param.name); });

TEST(StatusKeys, EitherCaseExceptThatUStartsTheDisplay) {
    std::vector<fake::Call> script = Housekeeping(1, 1, 1);
    Append(script, Housekeeping(1, 1, 1));
    Append(script, UptimeQuery(2));
    const auto run = RunKeys(Level::kQuiet, script, "kKu\x1b");
    EXPECT_EQ(run.made, run.expected);
    const std::string line =
        "5V: +0.001V,\t3V: +0.001V,\tTemperature: -273.14\xF8"
        "C\n";
    EXPECT_EQ(run.out, line + line + "Uptime: 2.00s\n");
}

}  // namespace
