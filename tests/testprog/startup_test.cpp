// KTR-7-Test's start-up and end through the real binary on the simulated adapter: switches and
// the usage text, both version checks, opening the port, the initial flush, exit statuses, and
// which adapter calls each outcome makes (from the adapter's trace).
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "key_table.h"
#include "program.h"
#include "startup.h"
#include "support/process.h"
#include "support/scripted_console.h"

namespace {

using testsupport::InputFrom;
using testsupport::OutputReaderGone;
using testsupport::OutputTo;
using testsupport::OutputToPipelineEnded;
using testsupport::ProcessResult;
using testsupport::RunProcess;

// The path of the built program under test, given to the compiler as KTR7_TEST_PROGRAM; every run
// in this file starts that binary.
const char kProgram[] = KTR7_TEST_PROGRAM;

const std::string kOpened = "Communication port opened\n";
// Taken from the program's own key table, so a change to the help text does not break the
// comparisons below.
const std::string kHelp = ktr7test::kHelpText;
const std::string kFinished = "Program finished";
const std::string kFlushed = "Buffers flushed\n";
// Everything debug mode prints before the help, in order: both version checks, opening the port,
// then the flush; runs that stop early are compared against the first lines of it plus their
// error.
const std::string kDebugStart =
    "Checking Ostrel.dll Version...\n"
    "Ostrel.dll Version: 1.02\n"
    "Checking KTR-7.dll Version...\n"
    "KTR-7.dll Version: 1.20\n"
    "Opening the communication port...\n"
    "Communication port opened\n"
    "Flushing communication buffers of the Ostrel adapter...\n"
    "Communication buffers of the Ostrel adapter were flushed\n";

// The expected usage text for a program called name; the date is already in the form WithoutDate
// leaves, and name appears both in the header and after "Usage:".
std::string Usage(const std::string &name) {
    return name + " ver. 1.10, compilation date: DATE\n" +
           " KTR-7 device tools, made by the KTR-7 tools team: https://ktr7-tools.example.org\n" +
           "\nUsage: " + name +
           " [Switches]\n  Switch: { -option, /option }\n"
           "    options: Q, q: quiet mode          D, d: debug mode\n";
}

// The compilation date is the compiler's, in its "Mmm dd yyyy" form.
std::string WithoutDate(const std::string &out) {
    // Only the compilation date differs from build to build, so it is replaced before comparing;
    // the day may be padded with a space, so a single-digit day still matches.
    return std::regex_replace(out,
                              std::regex("compilation date: [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}\n"),
                              "compilation date: DATE\n");
}

// Runs the binary with the simulated adapter's trace written to a file of the test's own, so each
// case can check which adapter calls its outcome made.
class StartUp : public testing::Test {
  protected:
    ProcessResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                      const std::string &input = {},
                      const testsupport::Redirection &redirection = {}) {
        // The old trace is removed before each run so Calls() sees only this run; if no trace is
        // written, the stream in Calls() fails to open and it returns an empty string.
        env["OSTREL_TRACE"] = trace_path_;
        std::remove(trace_path_.c_str());
        // Callers pass only the switches; argv[0] is the program's path, as a shell would give it.
        args.insert(args.begin(), kProgram);
        return RunProcess(kProgram, args, env, input, redirection);
    }

    // The adapter calls made, by function name, one per line; empty when none was made. A call's
    // line is its time, a tab, then the call.
    std::string Calls() const {
        std::ifstream file(trace_path_);
        std::string calls, line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#') continue;
            // For a line "T\tOstrel_Open(1)" this keeps "Ostrel_Open"; a line with no tab gives
            // npos + 1, which wraps to 0, so the whole line is used up to its first '('.
            const std::string call = line.substr(line.find('\t') + 1);
            calls += call.substr(0, call.find('(')) + "\n";
        }
        return calls;
    }

    // One file per test: CTest may run the cases side by side.
    const std::string trace_path_ = testing::TempDir() + "startup_trace_" +
                                    testing::UnitTest::GetInstance()->current_test_info()->name() +
                                    ".txt";
};

TEST_F(StartUp, NormalModeConfirmsPortAndFlush) {
    // The input is empty, so the program ends right after its help and the closing text, which has
    // no line end.
    const ProcessResult r = Run({});
    EXPECT_EQ(r.out, kOpened + kFlushed + kHelp + kFinished);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Exactly three adapter calls: nothing more reaches the device while no key arrives.
    EXPECT_EQ(Calls(), "Ostrel_Version\nOstrel_Open\nOstrel_Flush_LPT\n");
}

TEST_F(StartUp, OutputBySwitches) {
    // Quiet prints nothing; debug wins over quiet in either order; '-' and '/' both lead a switch,
    // in either letter case.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-q"}, ""},
        {{"/Q"}, ""},
        {{"-Q"}, ""},
        {{"/q", "-q"}, ""},
        {{"-d"}, kDebugStart + kHelp + kFinished},
        {{"/D"}, kDebugStart + kHelp + kFinished},
        {{"-D"}, kDebugStart + kHelp + kFinished},
        {{"/d"}, kDebugStart + kHelp + kFinished},
        {{"-d", "-q"}, kDebugStart + kHelp + kFinished},
        {{"-q", "-d"}, kDebugStart + kHelp + kFinished},
    };
    for (const auto &[args, out] : cases) {
        const ProcessResult r = Run(args);
        EXPECT_EQ(r.out, out) << args[0];
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(StartUp, RefusedArgumentsPrintOnlyTheUsageAndCallNothing) {
    // Refused: switches of more than one letter, a bare sign, unknown letters, anything without a
    // leading sign, an empty argument, and a bad argument after a good one, as in "-d", "1".
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{{"-qd"},
                                                                                      {"-quiet"},
                                                                                      {"/debug"},
                                                                                      {"/x"},
                                                                                      {"-"},
                                                                                      {"/"},
                                                                                      {"1"},
                                                                                      {"-d", "1"},
                                                                                      {"q"},
                                                                                      {""}}) {
        const ProcessResult r = Run(args);
        EXPECT_EQ(WithoutDate(r.out), Usage("KTR-7-Test")) << args.back();
        // 255 is the status for refused arguments, and the empty trace shows the check comes
        // before any adapter call.
        EXPECT_EQ(r.status, 255) << args.back();
        EXPECT_EQ(Calls(), "") << args.back();
    }
}

TEST_F(StartUp, ProgramNameIsTheFileNameUpToItsFirstDot) {
    // The name is what follows the last '\' or '/', cut at its first dot: "./a.b.exe" gives "a",
    // not "a.b"; the fourth case mixes both separators.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Tools\\KTR-7-Test.exe", "KTR-7-Test"},
        {"/opt/ktr7/bin/KTR-7-Test", "KTR-7-Test"},
        {"./a.b.exe", "a"},
        {"D:\\x/y\\tool", "tool"},
        {"plain", "plain"},
    };
    for (const auto &[argv0, name] : cases) {
        // argv[0] is set apart from the binary's path, with "-x" refused so the usage shows the
        // name; ProgramName is also checked in-process.
        const ProcessResult r = RunProcess(kProgram, {argv0, "-x"});
        EXPECT_EQ(WithoutDate(r.out), Usage(name)) << argv0;
        EXPECT_EQ(ktr7test::ProgramName(argv0.c_str()), name);
    }
}

TEST_F(StartUp, AcceptsAdapterVersionsOfMajorVersionOne) {
    // Major version 1 is accepted whatever the minor byte.
    for (const char *version : {
             "0x0100",
             "0x01FF",
         }) {
        const ProcessResult r = Run({"-q"}, {{"OSTREL_VERSION", version}});
        EXPECT_EQ(r.out, "") << version;
        EXPECT_EQ(r.status, 0) << version;
    }
    const ProcessResult r = Run({"-d"}, {{"OSTREL_VERSION", "0x01FF"}});
    // The minor byte is printed in decimal, so 0x01FF shows as 1.255.
    EXPECT_NE(r.out.find("Ostrel.dll Version: 1.255\n"), std::string::npos);
}

TEST_F(StartUp, RejectsOtherAdapterVersionsAtEveryLevelBeforeOpening) {
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"0x0200", "Wrong Ostrel.dll Version, expected 1.00, found 2.00\n"},
        {"0x00FF", "Wrong Ostrel.dll Version, expected 1.00, found 0.255\n"},
    };
    for (const auto &[version, line] : cases) {
        // Even in quiet mode the refusal line is printed.
        EXPECT_EQ(Run({"-q"}, {{"OSTREL_VERSION", version}}).out, line);
        const ProcessResult debug = Run({"-d"}, {{"OSTREL_VERSION", version}});
        EXPECT_EQ(debug.out, "Checking Ostrel.dll Version...\n" + line);
        // Status 254 for a refused version, and only Ostrel_Version is called: the port is never
        // opened.
        EXPECT_EQ(debug.status, 254);
        EXPECT_EQ(Calls(), "Ostrel_Version\n");
    }
}

TEST_F(StartUp, OpenFailureReportsOnceAndEndsWithStatusOneWithoutFlush) {
    const std::map<std::string, std::string> env = {
        {"OSTREL_FAULT", "open=3"},
        {"OSTREL_FAULT_MESSAGE", "Port busy"},
        {"OSTREL_FAULT_IO_MESSAGE", "LPT1 in use"},
    };
    // The line joins the adapter's message and its I/O message; it is the same at every output
    // level.
    const std::string error = "Error at Ostrel_Open: Port busy, I/O Error Message: LPT1 in use\n";
    EXPECT_EQ(Run({}, env).out, error);
    EXPECT_EQ(Run({"-q"}, env).out, error);
    const ProcessResult debug = Run({"-d"}, env);
    // Only the part from "Opening" on is compared; the version lines before it are covered by
    // kDebugStart.
    EXPECT_EQ(debug.out.substr(debug.out.find("Opening")),
              "Opening the communication port...\n" + error);
    EXPECT_EQ(debug.status, 1);
    // Status 1 ends the start-up before the flush.
    EXPECT_EQ(Calls(), "Ostrel_Version\nOstrel_Open\n");  // no flush
}

TEST_F(StartUp, FlushFailureIsReportedAndTheStartUpGoesOn) {
    const std::map<std::string, std::string> env = {{"OSTREL_FAULT", "flush"},
                                                    {"OSTREL_FAULT_IO_MESSAGE", "no answer"}};
    // No OSTREL_FAULT_MESSAGE is set here, so the adapter's message is "Injected fault".
    const std::string error =
        "Error at Ostrel_Flush_LPT: Injected fault, I/O Error Message: no answer\n";
    EXPECT_EQ(Run({}, env).out, kOpened + error + kHelp + kFinished);
    // Quiet mode drops the confirmations but not the error line.
    EXPECT_EQ(Run({"-q"}, env).out, error);
    const ProcessResult debug = Run({"-d"}, env);
    EXPECT_EQ(
        debug.out.substr(debug.out.find("Flushing")),
        "Flushing communication buffers of the Ostrel adapter...\n" + error + kHelp + kFinished);
    EXPECT_EQ(debug.status, 0);
}

TEST_F(StartUp, PipedEscEndsAtOnceWithKeysBehindIt) {
    // Esc is read first, so the "qq" behind it is never taken as keys.
    const ProcessResult r = RunProcess(kProgram, {kProgram, "-q"}, {}, "\x1bqq");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    const ProcessResult normal = RunProcess(kProgram, {kProgram}, {}, "?\x1b?");
    // kHelp appears twice: once at start-up and once for the '?' before Esc; the '?' after Esc is
    // never read.
    EXPECT_EQ(normal.out, kOpened + kFlushed + kHelp + kHelp + kFinished);
}

// Keys from a pipe: the output is the program's texts byte for byte, none of the input in it; what
// the program prints after an entry follows its prompt directly.
TEST_F(StartUp, PipedEntriesLeaveNothingOfTheInputInTheOutput) {
    const std::string intensity = "Enter the new laser intensity (1-100): ";
    const std::string wrong_intensity =
        "Wrong value specified! The intensity must be in the range from 1 to 100.\n";
    // Input and expected output: "I55" prints nothing after its prompt, an empty or blank line is
    // refused, setting slot 0 prints nothing so 'v' follows the prompt, and "-2Dh junk" is
    // accepted as -45.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"I55\n\x1b", intensity},
        {"I0.5\n", intensity + wrong_intensity},
        {"I\n\n  \n", intensity + wrong_intensity},  // the input ends at the prompt
        {"O0\nv", "Enter the new QMB slot number: Firmware version: 2-03\n"},
        {"S-2Dh junk\ns", "Enter the new laser phase (-180-+180): Laser phase: -45 deg\n"},
    };
    for (const auto &[keys, out] : cases) {
        const ProcessResult r = RunProcess(kProgram, {kProgram, "-q"}, {}, keys);
        EXPECT_EQ(r.out, out) << keys;
        EXPECT_EQ(r.status, 0) << keys;
    }
}

// Output that cannot be written, or input that cannot be read, ends the program at once: one line
// on standard error naming the stream and the reason, exit status 3, and nothing more goes to the
// device (the laser is not switched on unseen). A pipeline whose reader has gone (| head -c1) ends
// it quietly by SIGPIPE instead, as it ends a Unix filter.
TEST_F(StartUp, AFailedStandardStreamEndsTheProgramWithStatusThree) {
    // What the trace should show: start-up, then one send and receive for the first 'v'.
    const std::string opened = "Ostrel_Version\nOstrel_Open\nOstrel_Flush_LPT\n";
    const std::string version_read = "Ostrel_Send\nOstrel_Receive\n";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        testsupport::Redirection redirection;
        std::string err;
        std::string calls;
        // Every case ends with status 3 except the pipeline one, which ends by SIGPIPE, shown as
        // 128 + SIGPIPE.
        int status = 3;
    };
    // "full disk from the start" fails on the first confirmation after the open, so no flush; "a
    // directory as input" fails before any key, so no send.
    const Case cases[] = {
        {"full disk",
         {"-q"},
         OutputTo("/dev/full"),
         "KTR-7-Test: cannot write standard output: No space left on device\n",
         opened + version_read},
        {"full disk from the start",
         {},
         OutputTo("/dev/full"),
         "KTR-7-Test: cannot write standard output: No space left on device\n",
         "Ostrel_Version\nOstrel_Open\n"},
        {"reader gone",
         {"-q"},
         OutputReaderGone(),
         "KTR-7-Test: cannot write standard output: Broken pipe\n",
         opened + version_read},
        {"pipeline ended",
         {"-q"},
         OutputToPipelineEnded(),
         "",
         opened + version_read,
         128 + SIGPIPE},
        {"a directory as input",
         {"-q"},
         InputFrom("/"),
         "KTR-7-Test: cannot read standard input: Is a directory\n",
         opened},
    };
    for (const Case &c : cases) {
        // The same keys each time: 'v', then "L1", then 'v'; every expected trace stops at the
        // first version read or earlier, so the "L1" line never reaches the device.
        const ProcessResult r = Run(c.args, {}, "vL1\nv", c.redirection);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(Calls(), c.calls) << c.name;
    }
}

TEST_F(StartUp, ABadAdapterConfigurationFailsOpenWithItsText) {
    // A simulated slot outside 0 to 255 fails the open with status 1, the reason carried as the
    // I/O message.
    const ProcessResult r = Run({"-q"}, {{"OSTREL_SIM_SLOT", "300"}});
    EXPECT_EQ(r.out,
              "Error at Ostrel_Open: Invalid adapter configuration, I/O Error Message: "
              "OSTREL_SIM_SLOT='300' is not a QMB slot (0 to 255) or none\n");
    EXPECT_EQ(r.status, 1);
}

// The device library's version check, in-process: the real library always reports 1.20.

uint16_t Version0200() {
    // Fixed version results for the in-process check: above, below and at the accepted major
    // version.
    return 0x0200;
}
uint16_t Version00FF() {
    return 0x00FF;
}
uint16_t Version0100() {
    return 0x0100;
}

TEST(VersionCheck, DeviceLibraryVersionIsJudgedLikeTheAdapters) {
    const struct {
        uint16_t (*version)();
        ktr7test::Level level;
        bool accepted;
        const char *out;
    } cases[] = {
        {Version0200, ktr7test::Level::kQuiet, false,
         "Wrong KTR-7.dll Version, expected 1.00, found 2.00\n"},
        {Version00FF, ktr7test::Level::kDebug, false,
         "Checking KTR-7.dll Version...\nWrong KTR-7.dll Version, expected 1.00, found 0.255\n"},
        {Version0100, ktr7test::Level::kDebug, true,
         "Checking KTR-7.dll Version...\nKTR-7.dll Version: 1.00\n"},
        {Version0100, ktr7test::Level::kNormal, true, ""},
    };
    for (const auto &c : cases) {
        testsupport::ScriptedConsole console;
        // The Program writes to a scripted console, so its output can be compared without a
        // process.
        ktr7test::Program program{console, c.level};
        // A copy, so kDeviceLibrary itself stays as it was for later cases; only its version
        // function and the level vary.
        ktr7test::LibraryVersion library = ktr7test::kDeviceLibrary;
        library.library.version = c.version;
        EXPECT_EQ(ktr7test::CheckVersion(program, library), c.accepted);
        // An accepted version prints nothing in normal mode, while a refused one prints its line
        // even in quiet mode.
        EXPECT_EQ(console.out, c.out);
    }
}

}  // namespace
