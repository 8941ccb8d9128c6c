// The terminal's modes on a POSIX system. The settings found at start are saved once and put
// back on every way out: a normal end, exit(), std::terminate, a sanitizer's report, and every
// catchable signal whose default action ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGABRT, SIGSEGV, SIGALRM, SIGUSR1, ...), which then ends it as it would have. Only
// SIGKILL, which cannot be caught, leaves the terminal as the program had it. Ctrl+Z (SIGTSTP)
// leaves the program's mode for the shell and SIGCONT takes it up again.
#ifndef KTR7TEST_POSIX_TERMINAL_H
#define KTR7TEST_POSIX_TERMINAL_H

namespace ktr7test::posix {

enum class TerminalMode {
    kOriginal,  // as found at start
    kKeys,      // single keys: no line editing, no echo; signal keys and output processing kept
    kLine,      // a line entry: line editing and echo
};

// Saves the settings of the terminal on fd and installs the restoring handlers. False when fd
// is not a terminal; the other functions then do nothing.
bool InitTerminal(int fd);

void SetTerminalMode(TerminalMode mode);

// Whether the terminal was resized (SIGWINCH), or the program continued after a stop (SIGCONT),
// since the previous call: the screen may then be wider or narrower, and the shell may have
// written on it. The first call starts the watch for resizes.
bool ScreenChanged();

}  // namespace ktr7test::posix

#endif  // KTR7TEST_POSIX_TERMINAL_H
