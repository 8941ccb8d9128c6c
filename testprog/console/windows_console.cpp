#include "windows_console.h"

#include <conio.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "keys.h"

namespace ktr7test {
namespace {

// _getch delivers a key without a character as 0, or as 224 for the grey cursor and editing
// keys, followed by its extended code. Both prefixes count alike: otherwise the grey Up key would
// arrive as "H" and set the laser duty cycle.
constexpr int kExtendedPrefix = 0;
constexpr int kGreyKeyPrefix = 224;
constexpr unsigned kTimerResolutionMs = 1;  // Sleep(1) sleeps about 1 ms, not a 15.6 ms tick
constexpr int kTabWidth = 8;
constexpr DWORD kReadChunk = 4096;
constexpr std::size_t kLongestLine = 4096;  // a longer entry line is cut; its rest is dropped

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool IsPipe(HANDLE handle) {
    return GetFileType(handle) == FILE_TYPE_PIPE;
}

bool ScreenInfo(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO &info) {
    return GetConsoleScreenBufferInfo(output, &info) != 0;
}

// The system's text for a Windows error code, without its line end and final full stop, as the
// C library words an error on POSIX systems.
std::string SystemText(DWORD error) {
    char text[256] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string reason(text, std::min<std::size_t>(length, sizeof text));
    while (!reason.empty() && std::strchr("\r\n. ", reason.back()) != nullptr)
        reason.pop_back();
    return reason.empty() ? "error " + std::to_string(error) : reason;
}

// Standard input or output has failed for good (error: the failed call's GetLastError): the
// program ends (StreamFailure).
[[noreturn]] void StreamFailed(const char *what, DWORD error) {
    throw StreamFailure(std::string(what) + ": " + SystemText(error));
}

int AdvanceColumn(int column, std::string_view text) {
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            column = 1;
        } else if (c == '\t') {
            column = ((column - 1) / kTabWidth + 1) * kTabWidth + 1;
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            ++column;
        }
    }
    return column;
}

}  // namespace

WindowsConsole::WindowsConsole()
    : input_(GetStdHandle(STD_INPUT_HANDLE)),
      output_(GetStdHandle(STD_OUTPUT_HANDLE)),
      output_is_console_(IsConsole(output_)),
      input_is_console_(IsConsole(input_)),
      peek_pipe_(!input_is_console_ && IsPipe(input_)),
      start_(std::chrono::steady_clock::now()) {
    timeBeginPeriod(kTimerResolutionMs);
}

WindowsConsole::~WindowsConsole() {
    std::fflush(stdout);
    timeEndPeriod(kTimerResolutionMs);
}

// All of text, or the program ends: output that is lost must not pass for success. The C
// runtime's write leaves the system's error of the failed WriteFile behind it.
void WindowsConsole::Output(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        StreamFailed(kCannotWrite, GetLastError());
    }
    column_ = AdvanceColumn(column_, text);
}

void WindowsConsole::Write(std::string_view text) {
    Output(text);
}

// Directly to the console, past standard output's buffer; into standard output when that is not
// the console.
void WindowsConsole::WriteAtCursor(std::string_view text) {
    if (!output_is_console_) return Output(text);
    std::fflush(stdout);
    DWORD written = 0;
    if (!WriteConsoleA(output_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        StreamFailed(kCannotWrite, GetLastError());
    }
}

// Standard input that is not the console is read as it is, in large reads: a file has its next
// bytes or its end at once; a pipe is asked first how much it holds when the caller must not
// wait. A pipe that cannot be asked (a socket, or under wine a pipe of the host system) is read
// like a file: the read then waits for its next bytes. The end of the input ends it for good; a
// failure to read it (a handle not open for reading, a device error) ends the program
// (StreamFailure).
WindowsConsole::Read WindowsConsole::Fill(bool wait) {
    if (ended_) return Read::kEnded;
    DWORD wanted = kReadChunk;
    if (!wait && peek_pipe_) {
        DWORD available = 0;
        if (PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
            if (available == 0) return Read::kNothing;
            wanted = std::min(available, kReadChunk);
        } else if (GetLastError() == ERROR_BROKEN_PIPE) {
            ended_ = true;  // the writer has closed it
            return Read::kEnded;
        } else {
            peek_pipe_ = false;
        }
    }
    char chunk[kReadChunk];
    DWORD got = 0;
    if (!ReadFile(input_, chunk, wanted, &got, nullptr)) {
        const DWORD error = GetLastError();
        // A pipe whose writer has closed it, or a file at its end.
        if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
            StreamFailed(kCannotRead, error);
        got = 0;
    }
    if (got == 0) {
        ended_ = true;
        return Read::kEnded;
    }
    buffer_.append(chunk, got);
    return Read::kData;
}

bool WindowsConsole::KeyWaiting() {
    if (input_is_console_) return _kbhit() != 0;
    if (buffer_.empty()) Fill(false);
    return !buffer_.empty() || ended_;
}

// A byte from a pipe or a file is a key of its own: there are no key sequences to decode. NUL
// is Ctrl+@, as the console delivers it.
int WindowsConsole::ReadInputKey() {
    while (buffer_.empty()) {
        if (Fill(true) == Read::kEnded) return kEndOfInput;
    }
    const auto byte = static_cast<unsigned char>(buffer_.front());
    buffer_.erase(0, 1);
    return byte == 0 ? ExtendedKey(kCtrlAt) : byte;
}

int WindowsConsole::ReadKey() {
    std::fflush(stdout);
    if (!input_is_console_) return ReadInputKey();
    const int code = _getch();
    if (code == kExtendedPrefix || code == kGreyKeyPrefix) return ExtendedKey(_getch());
    return code;
}

// A line from a pipe or a file ends at CR, LF or CR LF; bytes read ahead of it stay for the
// next key or entry. Nothing of it is shown: the output holds only what the program writes.
bool WindowsConsole::ReadInputLine(std::string &line) {
    std::size_t end = buffer_.find_first_of("\r\n");
    while (end == std::string::npos && !ended_) {
        if (buffer_.size() > kLongestLine) buffer_.resize(kLongestLine);
        const std::size_t before = buffer_.size();
        if (Fill(true) == Read::kData) end = buffer_.find_first_of("\r\n", before);
    }
    if (end == std::string::npos) {
        if (buffer_.empty()) return false;
        end = buffer_.size();
    }
    line.assign(buffer_, 0, std::min(end, kLongestLine));
    std::size_t taken = end;
    if (taken < buffer_.size()) taken += buffer_.compare(taken, 2, "\r\n") == 0 ? 2u : 1u;
    buffer_.erase(0, taken);
    return true;
}

bool WindowsConsole::ReadLine(std::string &line) {
    std::fflush(stdout);
    line.clear();
    if (!input_is_console_) return ReadInputLine(line);
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, stdin) != nullptr) {
        line += chunk;
        if (!line.empty() && line.back() == '\n') break;
    }
    if (std::ferror(stdin)) StreamFailed(kCannotRead, GetLastError());
    if (line.empty()) return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    column_ = 1;  // the console has echoed the line and its end
    return true;
}

int WindowsConsole::CursorColumn() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!output_is_console_ || !ScreenInfo(output_, info)) return column_;
    return info.dwCursorPosition.X + 1;
}

void WindowsConsole::MoveToColumn(int column) {
    if (column < 1) column = 1;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output_is_console_ && ScreenInfo(output_, info)) {
        std::fflush(stdout);
        COORD position = info.dwCursorPosition;
        position.X = static_cast<SHORT>(column - 1);
        SetConsoleCursorPosition(output_, position);
        return;
    }
    // Written to a file or pipe: a later column on a new line, so that nothing is lost.
    if (column < column_) Output("\n");
    Output(std::string(static_cast<std::size_t>(column - column_), ' '));
}

void WindowsConsole::ClearToEndOfRow() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!output_is_console_ || !ScreenInfo(output_, info)) return;
    std::fflush(stdout);
    const DWORD length = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    DWORD done = 0;
    FillConsoleOutputCharacterA(output_, ' ', length, info.dwCursorPosition, &done);
    FillConsoleOutputAttribute(output_, info.wAttributes, length, info.dwCursorPosition, &done);
}

// The console places the cursor through its screen buffer; a file or a pipe has no cursor.
bool WindowsConsole::CanPlaceCursor() {
    return output_is_console_;
}

// The screen buffer's width: the row a line fills before it wraps.
int WindowsConsole::Width() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!output_is_console_ || !ScreenInfo(output_, info)) return 0;
    return info.dwSize.X;
}

// A console window is resized through its screen buffer; nothing stops the program under it.
bool WindowsConsole::ScreenChanged() {
    const int width = Width();
    const bool changed = seen_width_ >= 0 && width != seen_width_;
    seen_width_ = width;
    return changed;
}

// The degree sign of the console's code page: 0xF8 in the PC's 437 and 850, or UTF-8.
std::string_view WindowsConsole::DegreeSign() {
    return GetConsoleOutputCP() == CP_UTF8 ? "\xC2\xB0" : "\xF8";
}

uint32_t WindowsConsole::Milliseconds() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()));
}

void WindowsConsole::Sleep1ms() {
    if (!KeyWaiting()) Sleep(1);
}

// The console's input handle is signalled while input events wait. Events that _kbhit does not
// count as a key (mouse, focus, key releases, Shift alone) are taken out, or the wait would
// return at once again. A pipe or a file is read until it delivers a byte or ends.
void WindowsConsole::WaitForKey() {
    while (!KeyWaiting()) {
        if (!input_is_console_) {
            Fill(true);
            continue;
        }
        WaitForSingleObject(input_, INFINITE);
        INPUT_RECORD record;
        DWORD count = 0;
        if (!_kbhit() && PeekConsoleInputA(input_, &record, 1, &count) && count == 1) {
            ReadConsoleInputA(input_, &record, 1, &count);
        }
    }
}

}  // namespace ktr7test
