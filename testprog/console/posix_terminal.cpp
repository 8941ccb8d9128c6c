#include "posix_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

// A sanitizer's runtime ends the program after its report without a signal and without exit();
// it calls this back first. Declared weak: without a sanitizer it is absent (null).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace ktr7test::posix {
namespace {

// Signal handlers read these; they are written before the handlers are installed.
int g_fd = -1;
termios g_original{};
termios g_keys{};
termios g_line{};
volatile sig_atomic_t g_mode = static_cast<int>(TerminalMode::kOriginal);
// Set by the signal handlers, taken by ScreenChanged: exchanged, so that no notice falls between
// its test and its reset.
std::atomic<bool> g_screen_changed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");
bool g_watching_screen = false;

// The signals whose default action ends the program; each puts the terminal back first. SIGKILL
// cannot be caught (nor SIGSTOP, which only stops). SIGRTMIN to SIGRTMAX end it as well.
// clang-format off
constexpr int kEndingSignals[] = {
    // Ctrl+C, kill, the terminal gone, Ctrl+\, a pipe whose reader has gone
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
    // abort() and faults, timers and limits, and the rest that nobody handles here
    SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP, SIGALRM, SIGPROF, SIGVTALRM,
    SIGXCPU, SIGXFSZ, SIGIO, SIGUSR1, SIGUSR2,
#ifdef __linux__
    SIGSTKFLT, SIGPWR,
#endif
};
// clang-format on

const termios &Settings(TerminalMode mode) {
    switch (mode) {
        case TerminalMode::kKeys:
            return g_keys;
        case TerminalMode::kLine:
            return g_line;
        case TerminalMode::kOriginal:
            break;
    }
    return g_original;
}

// TCSANOW: a mode change must neither wait for output nor discard keys typed ahead.
void Apply(TerminalMode mode) {
    tcsetattr(g_fd, TCSANOW, &Settings(mode));
}

void Install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// Puts the terminal back, then lets the signal end the program as it would have.
void OnEndingSignal(int signal_number) {
    const int saved_errno = errno;
    tcsetattr(g_fd, TCSANOW, &g_original);
    signal(signal_number, SIG_DFL);
    raise(signal_number);  // delivered when the handler returns
    errno = saved_errno;
}

// Ctrl+Z: give the shell its terminal back, stop, and take up the mode again on continuing.
void OnStop(int) {
    const int saved_errno = errno;
    tcsetattr(g_fd, TCSANOW, &g_original);
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    Install(SIGTSTP, OnStop);
    Apply(static_cast<TerminalMode>(g_mode));
    errno = saved_errno;
}

void OnContinue(int) {
    const int saved_errno = errno;
    g_screen_changed = true;  // the shell wrote on the screen while the program was stopped
    Apply(static_cast<TerminalMode>(g_mode));
    errno = saved_errno;
}

// Only a signal at its default action gets a handler. One the program was started with set to
// be ignored stays ignored (nohup, a session without job control); one that has a handler
// already belongs to whoever installed it (a sanitizer's runtime reports SIGSEGV, and its death
// callback puts the terminal back).
void InstallOverDefault(int signal_number, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
        Install(signal_number, handler);
    }
}

void InstallEndingHandlers() {
    for (const int signal_number : kEndingSignals)
        InstallOverDefault(signal_number, OnEndingSignal);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        InstallOverDefault(signal_number, OnEndingSignal);
#endif
}

void OnScreenChange(int) {
    g_screen_changed = true;
}

void RestoreAtExit() {
    tcsetattr(g_fd, TCSANOW, &g_original);
}

// std::terminate ends the program through abort(), which ends it even where SIGABRT is ignored.
std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void RestoreAtTerminate() {
    tcsetattr(g_fd, TCSANOW, &g_original);
    if (g_previous_terminate != nullptr) g_previous_terminate();  // says why, then aborts
    std::abort();
}

}  // namespace

bool InitTerminal(int fd) {
    if (g_fd >= 0) return true;
    termios original{};
    if (!isatty(fd) || tcgetattr(fd, &original) != 0) return false;
    g_original = original;

    g_keys = original;
    g_keys.c_lflag &=
        ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);  // whole keys, silent
    g_keys.c_lflag |= ISIG;                          // Ctrl+C, Ctrl+\ and Ctrl+Z still signal
    g_keys.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl+S and Ctrl+Q are keys, not flow control
    g_keys.c_iflag |= ICRNL;                         // Enter arrives as a line feed
    g_keys.c_oflag |= OPOST | ONLCR;                 // "\n" still returns the carriage
    g_keys.c_cc[VMIN] = 1;                           // a read returns at least one byte
    g_keys.c_cc[VTIME] = 0;                          // with no inter-byte timer

    g_line = original;
    g_line.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;  // edited, echoed lines
    g_line.c_iflag |= ICRNL;
    g_line.c_oflag |= OPOST | ONLCR;

    g_fd = fd;
    InstallEndingHandlers();
    InstallOverDefault(SIGTSTP, OnStop);
    InstallOverDefault(SIGCONT, OnContinue);
    std::atexit(RestoreAtExit);
    g_previous_terminate = std::set_terminate(RestoreAtTerminate);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(RestoreAtExit);
    return true;
}

void SetTerminalMode(TerminalMode mode) {
    if (g_fd < 0) return;
    g_mode = static_cast<int>(mode);
    Apply(mode);
}

bool ScreenChanged() {
    if (!g_watching_screen) {
        g_watching_screen = true;
        InstallOverDefault(SIGWINCH, OnScreenChange);
        // Without the terminal's modes (keys from a file) a continue is only noted.
        if (g_fd < 0) InstallOverDefault(SIGCONT, OnScreenChange);
    }
    return g_screen_changed.exchange(false);
}

}  // namespace ktr7test::posix
