// The program from its start to the key loop, and its exit statuses.
#ifndef KTR7TEST_STARTUP_H
#define KTR7TEST_STARTUP_H

#include <cstdint>
#include <optional>
#include <string>

#include "libraries.h"
#include "program.h"

namespace ktr7test {

enum ExitStatus : int {
    kExitNormal = 0,         // Esc or end of input in the key loop
    kExitOpenFailed = 1,     // Ostrel_Open failed
    kExitStreamFailed = 3,   // standard input or output failed (StreamFailure)
    kExitUsage = -1,         // the command line was not accepted (255 in a POSIX shell)
    kExitWrongVersion = -2,  // a library's version was not accepted (254)
};

// The program's name from argv[0]: after the last "\" or "/", up to the first ".".
std::string ProgramName(const char *argv0);

// A library's version check (libraries.h) with the program's own lines.
struct LibraryVersion {
    ktr7::Library library;
    const char *checking;  // debug line before the check
    const char *accepted;  // debug line with the version found (its VersionText)
    const char *rejected;  // line with the version found, at every level
};
bool CheckVersion(Program &program, const LibraryVersion &library);
extern const LibraryVersion kDeviceLibrary;

// Runs the whole program on console: start-up, key loop, end. Returns the exit status. When the
// console's standard input or output fails, the program ends at once with one line on standard
// error: with the output gone, that is the only place left to say so.
int RunProgram(int argc, const char *const *argv, Console &console);

}  // namespace ktr7test

#endif  // KTR7TEST_STARTUP_H
