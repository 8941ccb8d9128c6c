// What ktr7 needs of its operating system, behind one interface: platform_posix.cpp and
// platform_windows.cpp implement it, and nothing else in ktr7 is specific to a system.
#ifndef KTR7_CLI_PLATFORM_H
#define KTR7_CLI_PLATFORM_H

#include <chrono>
#include <ctime>

#include "files.h"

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

// The C library's text for an error number (errno), as the file layer words it.
using ktr7::files::ErrorText;

}  // namespace ktr7cli

#endif  // KTR7_CLI_PLATFORM_H
