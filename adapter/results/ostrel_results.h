// The results our stand-in adapter library returns, by name. They are the stand-in's own: the
// real adapter library's results are not known here, so a program built against it prints its
// results as numbers. Ostrel.h, the real library's interface, declares none of these.
//
// Injected faults (OSTREL_FAULT) return whatever result their rule names, so a code alone never
// proves which refusal happened; the error texts say.
#ifndef OSTREL_RESULTS_H
#define OSTREL_RESULTS_H

#include <array>
#include <cstdint>

namespace ostrel {

enum Result : int32_t {
    kOk = 0,
    kNotOpen = -1,         // a transfer or flush before Ostrel_Open
    kBadArgument = -2,     // an argument outside what the call takes
    kNoAcknowledge = -3,   // no device acknowledges at the selected slot
    kUnknownCode = -4,     // a command code the device does not know
    kWrongLength = -5,     // a length that does not fit the command code
    kNoReadPending = -6,   // a receive without a read transaction of this thread under way
    kConfigError = -7,     // configuration, trace or state file unusable; a state not saved
    kBusError = -8,        // a real I2C bus failed other than by a missing acknowledge
    kReplayDiverged = -9,  // a replayed call differs from the recording, or comes after its end
    kTraceLost = -10,      // the trace lost a line
    kNoAddress = -11,      // the selected slot has no bus address: nothing can answer there
    kInternalError = -12,  // the adapter failed inside (memory ran out): the call ended unfinished
};

struct ResultName {
    Result result;
    const char *name;
};

inline constexpr std::array<ResultName, 13> kResultNames = {{
    {kOk, "success"},
    {kNotOpen, "not open"},
    {kBadArgument, "invalid argument"},
    {kNoAcknowledge, "no acknowledge"},
    {kUnknownCode, "unknown command code"},
    {kWrongLength, "wrong length"},
    {kNoReadPending, "no read transaction"},
    {kConfigError, "configuration error"},
    {kBusError, "bus error"},
    {kReplayDiverged, "replay diverged"},
    {kTraceLost, "trace incomplete"},
    {kNoAddress, "no address"},
    {kInternalError, "internal error"},
}};

// The stand-in's name of a result, or nullptr for a code it never returns on its own.
constexpr const char *ResultNameOf(int32_t result) {
    for (const ResultName &entry : kResultNames) {
        if (entry.result == result) return entry.name;
    }
    return nullptr;
}

}  // namespace ostrel

#endif  // OSTREL_RESULTS_H
