// KTR-7-Test under conditions an operator's terminal can bring about: keys from a file with the
// output on a terminal, a terminal that never answers the cursor position query, a megabyte
// pasted at a prompt, a gigabyte line from a file, output that cannot be written, signals that
// end the program, and keys typed while a slow command runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/terminal.h"

// Present (not null) when a sanitizer's runtime is linked in, as it is into the program then.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using testsupport::Child;
using testsupport::Pause;
using testsupport::Redirection;
using testsupport::Started;
using testsupport::Terminal;

const char kProgram[] = KTR7_TEST_PROGRAM;

// KTR-7-Test on a pseudo-terminal of its own with no shell around it, so that nothing but the
// program itself can put the terminal back: the test plays the terminal and compares its
// settings after the program with those before. With output_file, its standard output goes
// there instead.
Child OnPty(const std::string &output_file = "") {
    Redirection redirection = testsupport::OnTerminal();
    redirection.output_file = output_file;
    return Child(kProgram, {kProgram, "-q"}, {}, redirection);
}

std::string SettingsText(const termios &t) {
    std::string text = std::to_string(t.c_iflag) + ":" + std::to_string(t.c_oflag) + ":" +
                       std::to_string(t.c_cflag) + ":" + std::to_string(t.c_lflag);
    for (const cc_t c : t.c_cc)
        text += ":" + std::to_string(c);
    return text;
}

// The terminal's settings now, read from the side the test plays.
std::string Settings(const Child &program) {
    termios t{};
    return tcgetattr(program.terminal(), &t) == 0 ? SettingsText(t) : "unreadable";
}

// Until the program has put the terminal into its key mode: no line editing, no echo.
bool WaitForKeyMode(Child &program) {
    return program.WaitUntil([&] {
        termios t{};
        return tcgetattr(program.terminal(), &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
    });
}

bool SanitizerBuild() {
    return __sanitizer_set_death_callback != nullptr;
}

TEST(Robustness, KeysFromAFileEndWithTheFileAndLeaveTheTerminalAsItWas) {
    const std::string keys = testing::TempDir() + "robustness_keys.txt";
    std::ofstream(keys) << "vn";
    Terminal terminal(kProgram, {"-q"}, {}, 100, 30, keys);
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitStatus(), 0);
    EXPECT_EQ(terminal.Text(), "Firmware version: 2-03\nProduct number: 7000123");
    EXPECT_EQ(terminal.SettingsAfter(), terminal.SettingsBefore());
    std::remove(keys.c_str());
}

// The program on a pseudo-terminal whose other side, this test, never answers a cursor position
// query: the display still starts and Esc still ends it.
TEST(Robustness, ATerminalThatNeverAnswersTheCursorQueryIsNoHang) {
    // TERM: a terminal that places the cursor, wherever the test runs.
    Child program(kProgram, {kProgram, "-q"}, {{"TERM", "xterm"}}, testsupport::OnTerminal());
    Pause(200);
    program.Type("U");
    EXPECT_TRUE(program.WaitForOutput("\x1b[6n"));   // it asks ...
    EXPECT_TRUE(program.WaitForOutput("\x1b[16G"));  // ... and, unanswered, writes its first value
    program.Type("\x1b");                            // Esc ends the display
    Pause(200);
    program.Type("v");
    EXPECT_TRUE(program.WaitForOutput("Firmware version: 2-03"));
    program.Type("\x1b");
    // The program ends within a few seconds (at most), its output kept flowing meanwhile.
    EXPECT_EQ(program.Wait(10000), 0);
}

TEST(Robustness, AMegabytePastedAtAPromptIsOneRefusedEntryAndNoKeys) {
    Terminal terminal(kProgram, {"-q"});
    Started(terminal);
    terminal.Type("I");
    ASSERT_TRUE(terminal.WaitForText("Enter the new laser intensity (1-100):"));
    // Letters that are commands: taken as keys, they would scan the bus and read the slot.
    terminal.Paste(std::string(1 << 20, 'q') + "o");
    Pause(500);
    terminal.Press({"Enter"});
    ASSERT_TRUE(terminal.WaitForText("The intensity must be in the range", 10000))
        << terminal.Text();
    terminal.Type("i");
    ASSERT_TRUE(terminal.WaitForText("Laser intensity: 50.0%"));
    const std::string screen = terminal.Text();
    EXPECT_EQ(screen.find("Device found"), std::string::npos);
    EXPECT_EQ(screen.find("QMB slot number"), std::string::npos);
    EXPECT_TRUE(terminal.Running());
}

// An entry line from a file is kept up to the entry limit and the rest dropped as it arrives: a
// line of a gigabyte costs no more memory than a short one. The file is sparse: it takes no disk.
TEST(Robustness, AGigabyteEntryLineFromAFileTakesNoMoreMemoryThanAShortOne) {
    const std::string path =
        testing::TempDir() + "robustness_long_line_" + std::to_string(getpid()) + ".txt";
    const auto peak_kib = [&](off_t size) {
        std::ofstream(path) << "I";  // the rest of the line: zero bytes
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        const auto run = testsupport::RunProcess(kProgram, {kProgram, "-q"}, {}, {},
                                                 testsupport::InputFrom(path));
        EXPECT_EQ(run.out,
                  "Enter the new laser intensity (1-100): Wrong value specified! The intensity "
                  "must be in the range from 1 to 100.\n");
        EXPECT_EQ(run.status, 0);
        return run.peak_memory_kib;
    };
    const long short_line = peak_kib(2);
    const long gigabyte_line = peak_kib(off_t{1} << 30);
    std::remove(path.c_str());
    EXPECT_LT(gigabyte_line - short_line, 1024)
        << "peak " << gigabyte_line << " KiB against " << short_line << " KiB";
}

// Output that cannot be written ends the program (exit status 3): the terminal is put back, and
// the one line on standard error says why.
TEST(Robustness, OutputThatCannotBeWrittenEndsTheProgramWithTheTerminalPutBack) {
    Child program = OnPty("/dev/full");
    ASSERT_TRUE(WaitForKeyMode(program));
    program.Type("v");
    EXPECT_EQ(program.Wait(), 3);
    EXPECT_EQ(Settings(program), SettingsText(program.settings_before()));
    EXPECT_EQ(program.output(),
              "KTR-7-Test: cannot write standard output: No space left on device\r\n");
}

// Every catchable signal whose default action ends the program puts the terminal back and then
// ends it as it would have (SIGINT, SIGTERM, SIGHUP and SIGQUIT: terminal_test). Built with a
// sanitizer, the sanitizer's own handler may report a fault signal instead; it puts the terminal
// back as well.
struct EndingSignal {
    const char *name;
    int number;
};

void PrintTo(const EndingSignal &s, std::ostream *os) {
    *os << s.name;
}

class EndingSignals : public testing::TestWithParam<EndingSignal> {};

TEST_P(EndingSignals, PutTheTerminalBackAndEndTheProgram) {
    const EndingSignal &ending = GetParam();
    Child program = OnPty();
    ASSERT_TRUE(WaitForKeyMode(program));
    program.Signal(ending.number);
    const int status = program.Wait();  // as a shell shows it
    const bool by_the_signal = status == 128 + ending.number;
    const bool by_a_sanitizer = SanitizerBuild() && status > 0 && status < 128;
    EXPECT_TRUE(by_the_signal || by_a_sanitizer) << status;
    EXPECT_EQ(Settings(program), SettingsText(program.settings_before()));
}

const EndingSignal kEndingSignals[] = {
    // The faults a program may cause itself.
    {"ABRT", SIGABRT},
    {"BUS", SIGBUS},
    {"FPE", SIGFPE},
    {"ILL", SIGILL},
    {"SEGV", SIGSEGV},
    {"SYS", SIGSYS},
    {"TRAP", SIGTRAP},
    // Timers and limits.
    {"ALRM", SIGALRM},
    {"PROF", SIGPROF},
    {"VTALRM", SIGVTALRM},
    {"XCPU", SIGXCPU},
    {"XFSZ", SIGXFSZ},
    // Sent by other programs.
    {"IO", SIGIO},
    {"USR1", SIGUSR1},
    {"USR2", SIGUSR2},
    {"STKFLT", SIGSTKFLT},
    {"PWR", SIGPWR},
    {"RTMIN", SIGRTMIN},
    {"RTMAX", SIGRTMAX},
};

INSTANTIATE_TEST_SUITE_P(Each, EndingSignals, testing::ValuesIn(kEndingSignals),
                         [](const testing::TestParamInfo<EndingSignal> &test) {
                             return std::string(test.param.name);
                         });

TEST(Robustness, KeysTypedDuringASlowCommandAreTakenAfterwardsInOrder) {
    // At 1 kHz the housekeeping's three queries take a good part of a second on the bus.
    Terminal terminal(kProgram, {"-q"}, {{"OSTREL_BUS_KHZ", "1"}});
    Started(terminal);
    terminal.Type("k");
    Pause(20);
    terminal.Type("vqn");
    ASSERT_TRUE(terminal.WaitForText("Product number: 7000123", 10000)) << terminal.Text();
    const auto rows = terminal.Rows();
    EXPECT_EQ(rows[0].substr(0, 4), "5V: ");
    EXPECT_EQ(rows[1], "Firmware version: 2-03");
    EXPECT_EQ(rows[2], "Device found");
    EXPECT_EQ(rows[3], "Product number: 7000123");
}

}  // namespace
