/*
 * Runs the program from its command line to its exit status. Run parses the switches into an
 * output level, or prints usage and stops. It then checks the adapter library's version and then
 * the device library's, opens the port, flushes the buffers, runs the key loop and ends the
 * program. RunProgram wraps Run and turns a StreamFailure into one line on standard error and
 * kExitStreamFailed.
 */
#include "startup.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Ostrel.h"
#include "key_loop.h"
#include "key_table.h"
#include "output.h"

namespace ktr7test {
namespace {

// Kept inside this file, unlike kDeviceLibrary, which the header declares extern so other files
// can repeat the device check.
const LibraryVersion kAdapterLibrary = {
    ktr7::kAdapterLibrary,
    "Checking Ostrel.dll Version...\n",
    "Ostrel.dll Version: %s\n",
    "Wrong Ostrel.dll Version, expected 1.00, found %s\n",
};

}  // namespace

const LibraryVersion kDeviceLibrary = {
    ktr7::kDeviceLibrary,
    "Checking KTR-7.dll Version...\n",
    "KTR-7.dll Version: %s\n",
    "Wrong KTR-7.dll Version, expected 1.00, found %s\n",
};

namespace {

bool OpenPort(Program &program) {
    Debug(program, "Opening the communication port...\n");
    if (Ostrel_Open() != 0) {
        ReportError(program, "Ostrel_Open");
        return false;
    }
    if (!program.quiet()) program.console.Write("Communication port opened\n");
    return true;
}

// The output level selected by the switches, or nothing when an argument is not accepted.
std::optional<Level> ParseSwitches(int argc, const char *const *argv) {
    bool quiet = false;
    bool debug = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        // Each argument must be exactly two characters, '-' or '/' followed by one letter. "-q"
        // and "/D" pass, while "-qd", "q" and "-" reject the whole command line. The check on
        // argument[1] stops the read of argument[2] from passing the terminator.
        if ((argument[0] != '-' && argument[0] != '/') || argument[1] == '\0' ||
            argument[2] != '\0') {
            return std::nullopt;
        }
        // The cast keeps a negative char out of toupper, where it would be undefined.
        switch (std::toupper(static_cast<unsigned char>(argument[1]))) {
            case 'Q':
                quiet = true;
                break;
            case 'D':
                debug = true;
                break;
            default:
                return std::nullopt;
        }
    }
    // Debug mode wins over quiet mode.
    return debug ? Level::kDebug : quiet ? Level::kQuiet : Level::kNormal;
}

void PrintUsage(Console &console, const std::string &name) {
    console.Write(Format("%s ver. 1.10, compilation date: %s\n", name.c_str(), __DATE__));
    console.Write(
        " KTR-7 device tools, made by the KTR-7 tools team: https://ktr7-tools.example.org\n");
    console.Write("\nUsage: ");
    console.Write(
        Format("%s [Switches]\n  Switch: { -option, /option }\n"
               "    options: Q, q: quiet mode          D, d: debug mode\n",
               name.c_str()));
}

}  // namespace

std::string ProgramName(const char *argv0) {
    const char *name = argv0;
    // The name keeps moving to just past the latest separator. "C:\tools\ktr7test.exe" gives
    // "ktr7test.exe", which strcspn cuts at its first '.' to "ktr7test". An empty argv0 gives "".
    for (const char *p = argv0; *p; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return std::string(name, std::strcspn(name, "."));
}

// Any 1.xx is accepted, although the rejection line says "expected 1.00": that line is the
// program's established text.
bool CheckVersion(Program &program, const LibraryVersion &library) {
    Debug(program, library.checking);
    const uint16_t word = library.library.version();
    const std::string version = ktr7::VersionText(word);
    // A rejection is written at every output level, but the accepted version only in debug mode.
    if (!ktr7::VersionAccepted(library.library, word)) {
        program.console.Write(Format(library.rejected, version.c_str()));
        return false;
    }
    Debug(program, Format(library.accepted, version.c_str()));
    return true;
}

namespace {

int Run(int argc, const char *const *argv, Console &console) {
    const std::optional<Level> level = ParseSwitches(argc, argv);
    if (!level) {
        // With argc 0 the name is taken from "" rather than from argv[0].
        PrintUsage(console, ProgramName(argc > 0 ? argv[0] : ""));
        return kExitUsage;
    }
    Program program{console, *level};
    // Short-circuit order: the device library is checked only once the adapter's version is
    // accepted, and the port is opened only after both checks pass.
    if (!CheckVersion(program, kAdapterLibrary) || !CheckVersion(program, kDeviceLibrary)) {
        return kExitWrongVersion;
    }
    if (!OpenPort(program)) return kExitOpenFailed;
    FlushBuffers(program);
    RunKeyLoop(program, ProgramKeys());
    EndProgram(program);
    return kExitNormal;
}

}  // namespace

int RunProgram(int argc, const char *const *argv, Console &console) {
    try {
        return Run(argc, argv, console);
    } catch (const StreamFailure &failure) {
        const std::string name = ProgramName(argc > 0 ? argv[0] : "");
        // An argv[0] that yields no name falls back to a fixed program name.
        std::fprintf(stderr, "%s: %s\n", name.empty() ? "KTR-7-Test" : name.c_str(),
                     failure.what());
        return kExitStreamFailed;
    }
}

}  // namespace ktr7test
