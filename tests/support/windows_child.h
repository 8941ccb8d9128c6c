// Windows: a program started as a child process, its standard error (and its standard output,
// unless the test gives one) going into a file the test reads back.
#ifndef KTR7_TESTS_WINDOWS_CHILD_H
#define KTR7_TESTS_WINDOWS_CHILD_H

#include <windows.h>

#include <string>

namespace testsupport {

// A new empty file in the temporary folder.
std::string TempPath(const char *prefix);

std::string ReadFileText(const std::string &path);

class WindowsChild {
  public:
    // Starts program with command_line. input (null: the test's own standard input) and
    // standard_output are handed over: the test keeps no copy of them, so that the program alone
    // decides when its input ends.
    WindowsChild(const char *program, std::string command_line, HANDLE input = nullptr,
                 HANDLE standard_output = nullptr, DWORD creation_flags = 0);
    ~WindowsChild();  // ends the program if it still runs
    WindowsChild(const WindowsChild &) = delete;
    WindowsChild &operator=(const WindowsChild &) = delete;

    bool started() const { return started_; }
    DWORD id() const { return process_.dwProcessId; }
    bool Running() const;

    // The exit status once the program has ended on its own, -1 if it still runs after a limit
    // far longer than any test's run takes.
    int Wait() const;

    // What the program wrote to the file so far.
    std::string Output() const;

    // Waits until the output holds text, or gives up after the same limit.
    bool OutputReaches(const std::string &text) const;

  private:
    std::string output_path_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

}  // namespace testsupport

#endif  // KTR7_TESTS_WINDOWS_CHILD_H
