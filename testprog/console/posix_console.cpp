// Terminal control used here (ECMA-48, as xterm-compatible terminals, tmux and the Linux console
// understand it):
//   ESC [ 6 n        cursor position query; the terminal answers ESC [ row ; column R
//   ESC [ column G   cursor to a column of its row
//   ESC [ K          clear from the cursor to the end of the row
// CanPlaceCursor tells by TERM whether the terminal understands them: unset, empty or "dumb" does
// not.
// Keys arrive as bytes and escape sequences; key_decoder.h turns them into key codes.
#include "posix_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "format.h"
#include "key_decoder.h"
#include "posix_terminal.h"

namespace ktr7test {
namespace {

using posix::TerminalMode;

constexpr int kInput = 0;
constexpr int kEscapeWaitMs = 30;           // the rest of a key's sequence arrives within this
constexpr int kPositionReportWaitMs = 200;  // a terminal that answers does so within this
constexpr std::size_t kLongestLine = 4096;  // a longer entry line is cut; its rest is dropped
constexpr std::size_t kReadChunk = 4096;
constexpr int kTabWidth = 8;

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The column after text, starting from column; UTF-8 continuation bytes take no room.
int AdvanceColumn(int column, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r') {
            column = 1;
        } else if (c == '\t') {
            column = ((column - 1) / kTabWidth + 1) * kTabWidth + 1;
        } else if (c == '\b') {
            column = column > 1 ? column - 1 : 1;
        } else if (byte >= 0x20 && (byte < 0x80 || byte >= 0xC0)) {
            ++column;
        }
    }
    return column;
}

// Standard input or output has failed for good: the terminal goes back as it was found, and the
// program ends (StreamFailure).
[[noreturn]] void StreamFailed(const char *what, int error) {
    posix::SetTerminalMode(TerminalMode::kOriginal);
    throw StreamFailure(std::string(what) + ": " + std::strerror(error));
}

// The first "\n" or "\r" from position from on, or npos. Each is searched for on its own (a
// memchr each), so that a long line is scanned as fast as it is read.
std::size_t FindLineEnd(std::string_view text, std::size_t from) {
    const std::size_t line_feed = text.find('\n', from);
    return std::min(line_feed, text.substr(0, line_feed).find('\r', from));
}

}  // namespace

PosixConsole::PosixConsole()
    : input_is_terminal_(isatty(kInput) == 1),
      output_is_terminal_(isatty(STDOUT_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {
#ifdef __linux__
    // The default timer slack makes a 1 ms sleep last about 1.1 ms; the key loop and the uptime
    // display pause that often, so keep the sleeps close to what they ask for.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    // The character set is the one thing taken from the locale; numbers keep their "." and
    // every other category stays "C".
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    }
    if (input_is_terminal_ && posix::InitTerminal(kInput)) {
        posix::SetTerminalMode(TerminalMode::kKeys);
    }
}

PosixConsole::~PosixConsole() {
    posix::SetTerminalMode(TerminalMode::kOriginal);
}

// An answer to the position query that came after the wait for it was given up is no key.
void PosixConsole::DropLatePositionReport() {
    if (!late_report_possible_) return;
    const PositionReport report = FindPositionReport(buffer_);
    if (report.length == 0) return;
    buffer_.erase(report.offset, report.length);
    late_report_possible_ = false;
}

PosixConsole::Read PosixConsole::Fill(int timeout_ms) {
    if (ended_) return Read::kEnded;
    pollfd input{kInput, POLLIN, 0};
    const int ready = poll(&input, 1, timeout_ms);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return Read::kNothing;
    if (ready < 0) StreamFailed(kCannotRead, errno);
    if (input.revents & POLLNVAL) StreamFailed(kCannotRead, EBADF);  // standard input is closed
    char chunk[kReadChunk];
    const ssize_t n = read(kInput, chunk, sizeof chunk);
    if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        DropLatePositionReport();
        return Read::kData;
    }
    if (n == 0) return Read::kEnded;
    if (errno == EINTR || errno == EAGAIN) return Read::kNothing;
    StreamFailed(kCannotRead, errno);  // a directory, a device error, ...: not the end of input
}

// All of text, or the program ends: output that is lost must not pass for success.
void PosixConsole::Output(std::string_view text, bool tracked) {
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
        if (n > 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd output{STDOUT_FILENO, POLLOUT, 0};  // non-blocking: wait until it takes more
            poll(&output, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            StreamFailed(kCannotWrite, n == 0 ? EIO : errno);
        }
    }
    if (tracked) column_ = AdvanceColumn(column_, text);
}

void PosixConsole::Write(std::string_view text) {
    Output(text, true);
}

void PosixConsole::WriteAtCursor(std::string_view text) {
    Output(text, true);
}

bool PosixConsole::KeyWaiting() {
    if (InputWaiting()) return true;
    if (Fill(0) == Read::kEnded) ended_ = true;
    return InputWaiting();
}

int PosixConsole::ReadKey() {
    for (;;) {
        if (buffer_.empty()) {
            if (ended_) return kEndOfInput;
            if (Fill(-1) == Read::kEnded) ended_ = true;
            continue;
        }
        DecodedKey key = DecodeKey(buffer_, ended_, input_is_terminal_);
        if (key.incomplete()) {
            // A lone ESC, or the start of a sequence: wait briefly for the rest.
            const Read more = Fill(kEscapeWaitMs);
            if (more == Read::kData) continue;
            if (more == Read::kEnded) ended_ = true;
            key = DecodeKey(buffer_, true, input_is_terminal_);
        }
        buffer_.erase(0, key.length);
        return key.code;
    }
}

// Keys typed ahead in key mode: the terminal did not echo them. Only printable characters, so
// that stray key sequences move nothing.
void PosixConsole::Echo(std::string_view typed) {
    std::string shown;
    for (const char c : typed) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) shown += c;
    }
    Output(shown, true);
}

// Reads until a line end arrives and returns where it is, or npos when the input ends first.
// The line starts at the beginning of the buffer; beyond kLongestLine its characters are
// dropped as they come, so that the buffer never holds more than kLongestLine and one read,
// however long the line. On a terminal the line is read in line mode, where the terminal echoes
// and edits what is typed.
std::size_t PosixConsole::ReadRestOfLine() {
    if (input_is_terminal_) posix::SetTerminalMode(TerminalMode::kLine);
    std::size_t end = FindLineEnd(buffer_, 0);
    while (end == std::string::npos) {
        if (buffer_.size() > kLongestLine) buffer_.resize(kLongestLine);
        const std::size_t before = buffer_.size();
        if (Fill(-1) == Read::kEnded) {
            // On a terminal this is Ctrl+D: the entry ends, the input goes on.
            if (!input_is_terminal_) ended_ = true;
            break;
        }
        end = FindLineEnd(buffer_, before);
    }
    if (input_is_terminal_) posix::SetTerminalMode(TerminalMode::kKeys);
    return end;
}

// Keys typed ahead in key mode belong to the line, but the terminal has not echoed them: takes
// those still waiting in the terminal, as far as this line goes, and shows them. Returns where
// the line ends, or npos.
std::size_t PosixConsole::ShowTypedAhead() {
    std::size_t end = FindLineEnd(buffer_, 0);
    while (end == std::string::npos && buffer_.size() <= kLongestLine) {
        const std::size_t before = buffer_.size();
        if (Fill(0) != Read::kData) break;
        end = FindLineEnd(buffer_, before);
    }
    Echo(std::string_view(buffer_).substr(0, std::min({end, buffer_.size(), kLongestLine})));
    return end;
}

// On a terminal the entry shows as it is typed and the cursor then stands on the next line.
// Input that is not a terminal is not shown at all: the output holds the program's own texts
// only, and what the program prints next follows the prompt directly.
bool PosixConsole::ReadLine(std::string &line) {
    std::size_t end = input_is_terminal_ ? ShowTypedAhead() : FindLineEnd(buffer_, 0);
    bool line_end_due = input_is_terminal_;  // unless the terminal echoes Enter
    if (end == std::string::npos) {
        end = ReadRestOfLine();
        if (end != std::string::npos) {
            line_end_due = false;  // echoed by the terminal in its line mode
        } else {
            end = buffer_.size();  // the input ended first
            if (end == 0) {
                if (line_end_due) Output("\n", true);
                return false;
            }
        }
    }
    line.assign(buffer_, 0, std::min(end, kLongestLine));
    std::size_t taken = end;
    if (taken < buffer_.size()) {
        const bool crlf =
            buffer_[taken] == '\r' && taken + 1 < buffer_.size() && buffer_[taken + 1] == '\n';
        taken += crlf ? 2 : 1;
    }
    buffer_.erase(0, taken);
    if (line_end_due) Output("\n", true);
    if (input_is_terminal_) column_ = 1;
    return true;
}

int PosixConsole::CursorColumn() {
    if (!input_is_terminal_ || !output_is_terminal_ || !position_reports_) return column_;
    Output("\x1b[6n", false);
    std::string incoming;
    incoming.swap(buffer_);  // keys typed before the query keep their place
    const std::size_t earlier = incoming.size();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kPositionReportWaitMs);
    for (;;) {
        const PositionReport report =
            FindPositionReport(std::string_view(incoming).substr(earlier));
        if (report.length > 0) {
            incoming.erase(earlier + report.offset, report.length);
            buffer_ = std::move(incoming) + buffer_;
            column_ = report.column;
            return column_;
        }
        const int left = MillisecondsUntil(deadline);
        if (left == 0) break;
        const Read got = Fill(left);
        incoming += buffer_;
        buffer_.clear();
        if (got == Read::kEnded) {
            ended_ = true;
            break;
        }
    }
    // No answer: this terminal does not report; go by what was written from now on.
    position_reports_ = false;
    late_report_possible_ = true;
    buffer_ = std::move(incoming);
    return column_;
}

void PosixConsole::MoveToColumn(int column) {
    if (column < 1) column = 1;
    if (output_is_terminal_) {
        Output(ktr7::Format("\x1b[%dG", column), false);
        column_ = column;
        return;
    }
    // Written to a file or pipe: a later column on a new line, so that nothing is lost.
    if (column < column_) Output("\n", true);
    Output(std::string(static_cast<std::size_t>(column - column_), ' '), true);
}

void PosixConsole::ClearToEndOfRow() {
    if (output_is_terminal_) Output("\x1b[K", false);
}

// TERM names the terminal's kind; unset, empty or "dumb" means it has no cursor control.
bool PosixConsole::CanPlaceCursor() {
    const char *kind = std::getenv("TERM");
    return output_is_terminal_ && kind != nullptr && *kind != '\0' &&
           std::strcmp(kind, "dumb") != 0;
}

int PosixConsole::Width() {
    winsize size{};
    if (!output_is_terminal_ || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

bool PosixConsole::ScreenChanged() {
    return output_is_terminal_ && posix::ScreenChanged();
}

// The degree sign of the PC's code pages 437 and 850 (0xF8), or its UTF-8 form.
std::string_view PosixConsole::DegreeSign() {
    return utf8_ ? "\xC2\xB0" : "\xF8";
}

uint32_t PosixConsole::Milliseconds() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()));
}

void PosixConsole::WaitForKey() {
    while (!InputWaiting()) {
        if (Fill(-1) == Read::kEnded) ended_ = true;
    }
}

// A wait wakes up some tens of microseconds after it was asked to (the time the system takes to
// schedule the program again). The wait asks for 1 ms less that lateness, as measured over the
// last waits, so that on average it lasts the 1 ms it stands for.
// Waits a millisecond, less when input arrives; true when it did. The wait asks for less by the
// lateness of the recent waits, so that it lasts a millisecond on average.
bool PosixConsole::Pause() {
    using std::chrono::nanoseconds;
    constexpr nanoseconds kPause = std::chrono::milliseconds(1);
    constexpr nanoseconds kShortestRequest = kPause / 2;
    const nanoseconds request = std::max(kPause - lateness_, kShortestRequest);
    pollfd input{kInput, POLLIN, 0};
    const timespec wait{0, static_cast<long>(request.count())};
    const auto start = std::chrono::steady_clock::now();
    const int ready = ppoll(&input, 1, &wait, nullptr);  // returns early when a key arrives
    if (ready != 0) return true;
    const auto late = std::chrono::steady_clock::now() - start - request;
    lateness_ += (std::chrono::duration_cast<nanoseconds>(late) - lateness_) / 8;
    lateness_ = std::clamp(lateness_, nanoseconds(0), kPause - kShortestRequest);
    return false;
}

void PosixConsole::Sleep1ms() {
    if (!InputWaiting()) Pause();
}

// One wait that also hears a key already waiting: the usual pass costs one system call.
bool PosixConsole::KeyWaitingOrPause() {
    if (InputWaiting()) return true;
    return Pause() && KeyWaiting();
}

}  // namespace ktr7test
