// What ktr7 needs of its operating system, behind one interface: platform_posix.cpp and
// platform_windows.cpp implement it, and nothing else in ktr7 is specific to a system.
#ifndef KTR7_CLI_PLATFORM_H
#define KTR7_CLI_PLATFORM_H

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace ktr7cli {

// Whether standard input is a terminal, where a person can answer a question.
bool StandardInputIsTerminal();

// From this call on, Ctrl+C and SIGTERM (on Windows Ctrl+C and Ctrl+Break) no longer end the
// process: they are stop requests, which WaitForStop sees. A sample under way is thus completed
// and written before the process ends. A signal that was ignored when ktr7 started stays ignored.
void TakeStopRequests();

// Waits up to timeout; true as soon as a stop has been requested (also before the call). Without
// TakeStopRequests, it just waits.
bool WaitForStop(std::chrono::nanoseconds timeout);

// The calendar time t in UTC.
std::tm UtcTime(std::time_t t);

// A file name in path's folder for a file to be renamed to path: hidden on POSIX systems, and
// ending in .tmp, so that a reader of *.prom files never takes it; unique to this process.
std::string TemporaryPathBeside(const std::string &path);

// The id of this process, to make a file name no other process uses at the same time.
long ProcessId();

// Writes file's buffered data and asks the system to put it on the disk; false on failure.
bool SyncFile(std::FILE *file);

// Renames from to to, replacing to in one step if it exists (a reader sees the old file or the
// new one, never neither). Returns "" on success, else the system's reason.
std::string RenameReplacing(const std::string &from, const std::string &to);

// The system's text for the error number of the C library (errno).
std::string ErrorText(int error_number);

}  // namespace ktr7cli

#endif  // KTR7_CLI_PLATFORM_H
