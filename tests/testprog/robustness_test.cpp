// KTR-7-Test under conditions an operator's terminal can bring about: keys from a file with the
// output on a terminal, a terminal that never answers the cursor position query, a megabyte
// pasted at a prompt, a gigabyte line from a file, output that cannot be written, signals that
// end the program, and keys typed while a slow command runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/terminal.h"

// Present (not null) when a sanitizer's runtime is linked in, as it is into the program then.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using testsupport::Pause;
using testsupport::Started;
using testsupport::Terminal;

const char kProgram[] = KTR7_TEST_PROGRAM;

// KTR-7-Test on a pseudo-terminal of its own with no shell around it, so that nothing but the
// program itself can put the terminal back: the test plays the terminal and compares its
// settings after the program with those before.
class OnPty {
  public:
    explicit OnPty(const std::vector<std::string> &args, const std::string &output_file = "") {
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
        before_ = Settings();
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            login_tty(slave);  // a session of its own, with this terminal on 0, 1 and 2
            if (!output_file.empty()) dup2(open(output_file.c_str(), O_WRONLY), 1);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int signal_number = 1; signal_number < NSIG; ++signal_number)
                signal(signal_number, SIG_DFL);
            for (const char *name : {"OSTREL_FAULT", "OSTREL_TRACE", "OSTREL_BUS_KHZ"})
                unsetenv(name);
            std::vector<char *> argv = {const_cast<char *>(kProgram)};
            for (const std::string &arg : args)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(kProgram, argv.data());
            _exit(127);
        }
        close(slave);
    }
    ~OnPty() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    OnPty(const OnPty &) = delete;
    OnPty &operator=(const OnPty &) = delete;

    // The terminal's settings, readable from its master side.
    std::string Settings() const {
        termios t{};
        if (tcgetattr(master_, &t) != 0) return "unreadable";
        std::string text = std::to_string(t.c_iflag) + ":" + std::to_string(t.c_oflag) + ":" +
                           std::to_string(t.c_cflag) + ":" + std::to_string(t.c_lflag);
        for (const cc_t c : t.c_cc)
            text += ":" + std::to_string(c);
        return text;
    }
    const std::string &SettingsBefore() const { return before_; }

    // Until the program has put the terminal into its key mode: no line editing, no echo.
    bool WaitForKeyMode() {
        return Until([&] {
            termios t{};
            return tcgetattr(master_, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
        });
    }

    void Type(const std::string &keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void Signal(int signal_number) { kill(pid_, signal_number); }

    // The program's wait status once it has ended, -1 if it does not end in time.
    int Wait() {
        Until([&] { return waitpid(pid_, &status_, WNOHANG) == pid_; });
        Drain();
        return status_;
    }

    // What the program wrote to the terminal.
    const std::string &Seen() const { return seen_; }

  private:
    // Polls condition while taking what the program writes, for five seconds at most.
    template <typename Condition>
    bool Until(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Drain(5);
        }
        return true;
    }
    void Drain(int wait_ms = 0) {
        pollfd fd{master_, POLLIN, 0};
        char chunk[4096];
        while (poll(&fd, 1, wait_ms) > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) break;
            seen_.append(chunk, static_cast<std::size_t>(n));
            wait_ms = 0;
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string before_;
    std::string seen_;
};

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
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("OSTREL_FAULT");
        setenv("TERM", "xterm", 1);  // a terminal that places the cursor, wherever the test runs
        execl(kProgram, kProgram, "-q", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string seen;
    auto read_until = [&](const std::string &text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 20) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) break;
            seen.append(chunk, static_cast<std::size_t>(n));
        }
        return seen.find(text) != std::string::npos;
    };
    Pause(200);
    ASSERT_EQ(write(master, "U", 1), 1);
    EXPECT_TRUE(read_until("\x1b[6n"));      // it asks ...
    EXPECT_TRUE(read_until("\x1b[16G"));     // ... and, unanswered, writes its first value
    ASSERT_EQ(write(master, "\x1b", 1), 1);  // Esc ends the display
    Pause(200);
    ASSERT_EQ(write(master, "v", 1), 1);
    EXPECT_TRUE(read_until("Firmware version: 2-03"));
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    // The program ends within a few seconds (at most), its output kept flowing meanwhile.
    int status = -1;
    pid_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((got = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd fd{master, POLLIN, 0};
        char chunk[512];
        if (poll(&fd, 1, 10) > 0 && read(master, chunk, sizeof chunk) <= 0) Pause(10);
    }
    if (got == 0) kill(child, SIGKILL);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
        testsupport::Redirection from_file;
        from_file.input_file = path;
        const auto run = testsupport::RunProcess(kProgram, {kProgram, "-q"}, {}, {}, from_file);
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
    OnPty program({"-q"}, "/dev/full");
    ASSERT_TRUE(program.WaitForKeyMode());
    program.Type("v");
    const int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(program.Settings(), program.SettingsBefore());
    EXPECT_EQ(program.Seen(),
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
    OnPty program({"-q"});
    ASSERT_TRUE(program.WaitForKeyMode());
    program.Signal(ending.number);
    const int status = program.Wait();
    const bool by_the_signal = WIFSIGNALED(status) && WTERMSIG(status) == ending.number;
    const bool by_a_sanitizer = SanitizerBuild() && WIFEXITED(status) && WEXITSTATUS(status) != 0;
    EXPECT_TRUE(by_the_signal || by_a_sanitizer) << status;
    EXPECT_EQ(program.Settings(), program.SettingsBefore());
}

INSTANTIATE_TEST_SUITE_P(
    Each, EndingSignals,
    testing::Values(EndingSignal{"ABRT", SIGABRT}, EndingSignal{"ALRM", SIGALRM},
                    EndingSignal{"BUS", SIGBUS}, EndingSignal{"FPE", SIGFPE},
                    EndingSignal{"ILL", SIGILL}, EndingSignal{"IO", SIGIO},
                    EndingSignal{"PROF", SIGPROF}, EndingSignal{"SEGV", SIGSEGV},
                    EndingSignal{"SYS", SIGSYS}, EndingSignal{"TRAP", SIGTRAP},
                    EndingSignal{"USR1", SIGUSR1}, EndingSignal{"USR2", SIGUSR2},
                    EndingSignal{"VTALRM", SIGVTALRM}, EndingSignal{"XCPU", SIGXCPU},
                    EndingSignal{"XFSZ", SIGXFSZ}, EndingSignal{"STKFLT", SIGSTKFLT},
                    EndingSignal{"PWR", SIGPWR}, EndingSignal{"RTMIN", SIGRTMIN},
                    EndingSignal{"RTMAX", SIGRTMAX}),
    [](const testing::TestParamInfo<EndingSignal> &info) { return std::string(info.param.name); });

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
