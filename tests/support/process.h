// A program run as a child process, for the tests and the benchmarks: run to its end with its
// standard input given and its standard output and error collected (RunProcess), or started and
// then played with, on pipes or on a pseudo-terminal of its own (Child).
//
// Every child gets the same environment rules: every OSTREL_* variable of the test's environment
// is removed, so that the caller's shell cannot change a test, then the caller's additions are
// made, a variable given an empty value being taken out. It starts with every signal at its
// default action and none blocked, and never leaves a core file.
#ifndef KTR7_TESTS_PROCESS_H
#define KTR7_TESTS_PROCESS_H

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Environment = std::map<std::string, std::string>;

struct ProcessResult {
    int status = -1;  // exit status as a POSIX shell shows it (0 to 255), 128 + n for signal n
    std::string out;
    std::string err;           // or, when the program could not be started, why
    long peak_memory_kib = 0;  // the largest resident set the process had
};

struct TerminalSize {
    int width = 100;
    int height = 30;
};

// Where the child's standard streams go instead of the pipes that the test writes to and reads.
struct Redirection {
    std::string input_file;   // standard input read from this file
    std::string output_file;  // standard output written to this file, e.g. /dev/full
    // Standard output a pipe whose reader has gone, with SIGPIPE ignored (otherwise the signal
    // would end the process at its first write).
    bool output_reader_gone = false;
    // With output_reader_gone: SIGPIPE at its default action, as in a shell's pipeline whose
    // reader has ended (head -c1), so that the first write ends the process.
    bool sigpipe_default = false;
    // Standard error this process's own, for a child that runs on unread (a server): what it
    // says shows as it comes, and no pipe fills up.
    bool shared_error = false;
    // Standard input, output and error on a pseudo-terminal of this size, which is the controlling
    // terminal of a session of the child's own. The test plays the terminal: what it types is
    // the terminal's input, and it reads everything the program writes, escape sequences
    // included; nothing answers a cursor position query unless the test does.
    std::optional<TerminalSize> terminal;
};

// The child's standard streams on a pseudo-terminal of its own.
Redirection OnTerminal(TerminalSize size = {});
// One stream elsewhere, the others on the test's pipes.
Redirection InputFrom(const std::string &file);
Redirection OutputTo(const std::string &file);
Redirection OutputReaderGone();
Redirection OutputToPipelineEnded();

// Runs path (looked up on PATH when it has no slash, as a shell does) with args, argv[0] being
// args[0], gives it input on its standard input and waits for its end.
ProcessResult RunProcess(const std::string &path, const std::vector<std::string> &args,
                         const Environment &env = {}, const std::string &input = {},
                         const Redirection &redirection = {});

// A program started as a child process and left running: the test types to it, reads what it
// writes as it comes, signals it and waits for its end. When the object goes while the program
// still runs, the program is killed.
class Child {
  public:
    // Starts path with args as RunProcess does. Its standard input stays open until the child
    // ends, unless Send closes it.
    Child(const std::string &path, const std::vector<std::string> &args,
          const Environment &env = {}, const Redirection &redirection = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Empty when the program started; otherwise why it could not.
    const std::string &failure() const { return failure_; }
    // The side of the pseudo-terminal that the test plays (tcgetattr on it reads the settings
    // the program gave its terminal), or -1.
    int terminal() const { return terminal_; }
    // The settings the pseudo-terminal had before the program started.
    const termios &settings_before() const { return settings_before_; }

    // Writes bytes to its standard input or its terminal at once, as keys typed.
    void Type(const std::string &bytes);
    // Writes input to its standard input as the program takes it, while its output is read, and
    // then closes its standard input.
    void Send(const std::string &input);

    // Reads what the program writes for up to timeout_ms; false when nothing came.
    bool Read(int timeout_ms);
    // Reads everything the program writes in the next ms milliseconds.
    void ReadFor(int ms);
    // Reads what the program writes until condition holds (asked after each read) or the time is
    // up; whether it holds.
    bool WaitUntil(const std::function<bool()> &condition, int timeout_ms = 5000);
    // Until text has come at or after offset from of the output.
    bool WaitForOutput(const std::string &text, std::size_t from = 0, int timeout_ms = 5000);
    // What it has written to its standard output (or its terminal) and to its standard error.
    const std::string &output() const { return output_; }
    const std::string &errors() const { return errors_; }

    void Signal(int signal_number);
    bool Running();
    // Waits for its end while reading what it writes (so that it never waits on a full pipe or
    // terminal), then reads the rest. Its exit status as a shell shows it, or -1 when it has not
    // ended within timeout_ms (a negative timeout waits as long as it takes).
    int Wait(int timeout_ms = 5000);
    // Once it has ended: its use of resources (ru_maxrss: its largest resident set in KiB).
    const rusage &usage() const { return usage_; }

  private:
    void Start(const std::string &path, const std::vector<std::string> &args,
               const Environment &env, const Redirection &redirection);
    bool Reap(int options);
    bool Streaming() const;  // whether there is output to read or input to write

    pid_t pid_ = -1;
    int terminal_ = -1;
    int input_ = -1;
    int output_fd_ = -1;
    int errors_fd_ = -1;
    std::string failure_;
    std::string pending_input_;
    bool close_input_when_sent_ = false;
    std::string output_;
    std::string errors_;
    int exit_status_ = -1;
    termios settings_before_{};
    rusage usage_{};
};

}  // namespace testsupport

#endif  // KTR7_TESTS_PROCESS_H
