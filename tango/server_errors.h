// What the device server's exceptions carry: the reasons of its DevFailed errors and, for a failed
// library call, the errors that hand each fact of the failure to a client whole, so that a client
// (the Python package's Tango transport) rebuilds the failure exactly, whatever the adapter's
// texts hold. Needs no Tango: the Python package's table is generated from it.
#ifndef KTR7DS_SERVER_ERRORS_H
#define KTR7DS_SERVER_ERRORS_H

#include <array>
#include <cstdint>

#include "indexed_table.h"

namespace ktr7ds {

// A failed library call raises a DevFailed of these errors, in this order, all with the same
// origin (the attribute or command: "KTR7::read LaserIntensity"). The first is the one a Tango
// client shows; each description holds one fact, unchanged:
//
//   KTR7_CallFailed  Error at KTR_7_GetLaserIntensity: Bus glitch, I/O Error Message: SDA held low
//   KTR7_Function    KTR_7_GetLaserIntensity
//   KTR7_Result      -99                       (the call's result, in decimal)
//   KTR7_Message     Bus glitch                (the adapter's error text)
//   KTR7_IOMessage   SDA held low              (the adapter's I/O error text)
enum class FailureFact : uint8_t { kLine, kFunction, kResult, kMessage, kIoMessage };

struct FailureError {
    const char *reason;
    FailureFact fact;
    const char *field;  // the fact's name in the Python package (its exception's attribute)
};

inline constexpr std::array<FailureError, 5> kFailureErrors = {{
    {"KTR7_CallFailed", FailureFact::kLine, "line"},
    {"KTR7_Function", FailureFact::kFunction, "function"},
    {"KTR7_Result", FailureFact::kResult, "result"},
    {"KTR7_Message", FailureFact::kMessage, "message"},
    {"KTR7_IOMessage", FailureFact::kIoMessage, "io_message"},
}};
static_assert(ktr7::IsIndexedBy(kFailureErrors, &FailureError::fact),
              "kFailureErrors must list the facts in their order");

// No KTR-7 answers at the device's slot: one error, its description the prefix and the slot in
// decimal ("no KTR-7 at slot 9").
inline constexpr const char *kNoDeviceReason = "KTR7_NoDevice";
inline constexpr const char *kNoDevicePrefix = "no KTR-7 at slot ";

// The other refusals, each one error with a description for people.
inline constexpr const char *kBadSlotReason = "KTR7_BadSlot";        // Slot names no slot
inline constexpr const char *kOutOfRangeReason = "KTR7_OutOfRange";  // a write outside range
inline constexpr const char *kNoDatabaseReason = "KTR7_NoDatabase";  // a property change

}  // namespace ktr7ds

#endif  // KTR7DS_SERVER_ERRORS_H
