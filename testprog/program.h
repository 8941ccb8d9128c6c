// The program's context, which every command is given: the console and the output level fixed at
// start-up, and the one value that lives from one command to another.
#ifndef KTR7TEST_PROGRAM_H
#define KTR7TEST_PROGRAM_H

#include "console/console.h"

namespace ktr7test {

// Debug mode adds progress lines; quiet mode suppresses the port and flush confirmations, the
// help at start, the uptime display's hint line and the closing line.
enum class Level { kQuiet, kNormal, kDebug };

struct Program {
    Console &console;
    Level level = Level::kNormal;

    // The uptime the continuous display showed last, 0 at start. It outlives a run of the
    // display: an uptime below it, at the first query of the next run or during a run, means the
    // device has restarted (or its uptime wrapped) since it was shown, and the display then shows
    // the new uptime at once instead of waiting for it to pass the old one.
    double last_shown_uptime = 0.0;

    bool debug() const { return level == Level::kDebug; }
    bool quiet() const { return level == Level::kQuiet; }
};

}  // namespace ktr7test

#endif  // KTR7TEST_PROGRAM_H
