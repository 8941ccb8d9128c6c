// Runs a program as a child process with a chosen argv[0], environment additions and standard
// input, and collects its standard output, standard error and exit status.
#ifndef KTR7_TESTS_PROCESS_H
#define KTR7_TESTS_PROCESS_H

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int status = -1;  // exit status as a POSIX shell shows it (0 to 255), 128 + n for signal n
    std::string out;
    std::string err;
    long peak_memory_kib = 0;  // the largest resident set the process had
};

// Standard input and output elsewhere than the pipes that RunProcess feeds and collects.
struct Redirection {
    std::string input_file;   // standard input read from this file
    std::string output_file;  // standard output written to this file, e.g. /dev/full
    // Standard output a pipe whose reader has gone, with SIGPIPE ignored (otherwise the signal
    // would end the process at its first write).
    bool output_reader_gone = false;
};

// argv[0] is args[0]; env adds to (or replaces in) the environment, from which every OSTREL_*
// variable is removed first so that the caller's shell cannot change a test. The process starts
// with SIGPIPE at its default unless redirection says otherwise.
ProcessResult RunProcess(const std::string &path, const std::vector<std::string> &args,
                         const std::map<std::string, std::string> &env = {},
                         const std::string &input = {}, const Redirection &redirection = {});

// In a child just forked: runs path with args (argv[0] is args[0]) in the environment RunProcess
// gives, except that a variable of env given empty is taken out. Never returns: status 127 when
// the program cannot be run.
[[noreturn]] void ExecInTestEnvironment(const std::string &path,
                                        const std::vector<std::string> &args,
                                        const std::map<std::string, std::string> &env);

}  // namespace testsupport

#endif  // KTR7_TESTS_PROCESS_H
