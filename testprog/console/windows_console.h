// The console on Windows. From the console: keys without echo (_kbhit, _getch), line entries
// from standard input in the console's own line mode, the cursor through the console screen
// buffer. When standard input is a pipe or a file, keys and entries are its bytes, read by one
// reader that both share, as on POSIX systems. A read error other than the end of input, or a
// write that fails, throws StreamFailure.
#ifndef KTR7TEST_WINDOWS_CONSOLE_H
#define KTR7TEST_WINDOWS_CONSOLE_H

#include <chrono>
#include <string>

#include "console.h"

namespace ktr7test {

class WindowsConsole final : public Console {
  public:
    WindowsConsole();
    ~WindowsConsole() override;
    WindowsConsole(const WindowsConsole &) = delete;
    WindowsConsole &operator=(const WindowsConsole &) = delete;

    void Write(std::string_view text) override;
    void WriteAtCursor(std::string_view text) override;
    bool KeyWaiting() override;
    int ReadKey() override;
    bool ReadLine(std::string &line) override;
    int CursorColumn() override;
    void MoveToColumn(int column) override;
    void ClearToEndOfRow() override;
    bool CanPlaceCursor() override;
    int Width() override;
    bool ScreenChanged() override;
    std::string_view DegreeSign() override;
    uint32_t Milliseconds() override;
    void Sleep1ms() override;
    void WaitForKey() override;

  private:
    enum class Read { kData, kNothing, kEnded };
    // Standard input that is not the console: appends what it holds to buffer_. With wait false
    // it returns kNothing at once from a pipe that has nothing yet.
    Read Fill(bool wait);
    int ReadInputKey();
    bool ReadInputLine(std::string &line);
    void Output(std::string_view text);

    void *input_;  // the console's input and screen buffer handles (HANDLE)
    void *output_;
    const bool output_is_console_;
    const bool input_is_console_;
    bool peek_pipe_;       // standard input is a pipe that tells how much it holds
    std::string buffer_;   // input from a pipe or a file not taken yet
    bool ended_ = false;   // that input has ended for good
    int column_ = 1;       // where the output left the cursor, when it is not the console
    int seen_width_ = -1;  // the screen buffer's width at the last ScreenChanged; -1 before it
    std::chrono::steady_clock::time_point start_;
};

}  // namespace ktr7test

#endif  // KTR7TEST_WINDOWS_CONSOLE_H
