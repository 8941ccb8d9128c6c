/*
 * Implements Session over the adapter and device libraries: StartUp runs first, then SelectSlot,
 * before probes, reads and writes. Every failed call goes to Fail, which hands the function's name
 * to FailurePath; that path writes through the overridden ErrorLine, which also marks the run as
 * failed.
 */
#include "session.h"

#include "KTR-7.h"
#include "Ostrel.h"
#include "libraries.h"
#include "slots.h"

namespace ktr7cli {
namespace {

struct NamedLibrary {
    const char *name;
    ktr7::Library library;
};

// The libraries StartUp checks, in this order; the name is how the version message speaks of each.
constexpr NamedLibrary kLibraries[] = {
    {"adapter library Ostrel", ktr7::kAdapterLibrary},
    {"device library KTR-7", ktr7::kDeviceLibrary},
};

}  // namespace

void Complain(std::FILE *stream, const std::string &message) {
    std::fprintf(stream, "ktr7: %s\n", message.c_str());
    std::fflush(stream);
}

bool Session::StartUp() {
    for (const NamedLibrary &named : kLibraries) {
        const uint16_t word = named.library.version();
        // A refused version ends the start-up before the port is opened; nothing went through
        // ErrorLine, so any_failed_ is set here.
        if (!ktr7::VersionAccepted(named.library, word)) {
            Complain(errors_, std::string("the ") + named.name + " has version " +
                                  ktr7::VersionText(word) + ", expected " +
                                  std::to_string(named.library.accepted_major) + ".xx");
            any_failed_ = true;
            return false;
        }
    }
    if (Ostrel_Open() != 0) {
        ktr7::ReportFailure(*this, "Ostrel_Open");  // no flush: the port is not open
        return false;
    }
    ktr7::FlushAdapter(*this);
    return true;
}

bool Session::SelectSlot(uint8_t slot) {
    // Any nonzero result is a failure.
    if (const int32_t result = Ostrel_SetSlot(slot, 1, 0)) {
        Fail({result, "Ostrel_SetSlot"});
        return false;
    }
    return true;
}

std::optional<bool> Session::KtrPresent() {
    uint8_t present = 0;
    if (const int32_t result = KTR_7_Check(&present)) {
        Fail({result, "KTR_7_Check"});
        return std::nullopt;
    }
    return present != 0;
}

std::optional<SlotHolds> Session::Probe() {
    uint8_t acknowledged = 0;
    const int32_t result = Ostrel_Check(1, &acknowledged);
    // Checked before the general failure test: a slot without an address is an answer for the
    // scan, not a reported failure.
    if (ktr7::SlotHasNoAddress(result)) return SlotHolds::kNoAddress;
    if (result != 0) {
        Fail({result, "Ostrel_Check"});
        return std::nullopt;
    }
    // Only a slot that acknowledges is asked for the KTR-7's identification; a failure there is
    // already reported by KtrPresent.
    if (acknowledged == 0) return SlotHolds::kNothing;
    const std::optional<bool> ktr7 = KtrPresent();
    if (!ktr7) return std::nullopt;
    return *ktr7 ? SlotHolds::kKtr7 : SlotHolds::kOtherDevice;
}

std::optional<ktr7::Reading> Session::Read(const ktr7::QuantityInfo &info) {
    ktr7::Reading reading;
    if (const ktr7::CallResult call = info.read(reading); call.failed()) {
        Fail(call);
        return std::nullopt;
    }
    return reading;
}

bool Session::Write(const ktr7::QuantityInfo &info, double value) {
    if (const ktr7::CallResult call = info.write(value); call.failed()) {
        Fail(call);
        return false;
    }
    return true;
}

void Session::Fail(const ktr7::CallResult &call) {
    ktr7::FailurePath(*this, call.function);
}

void Session::ErrorLine(const std::string &line) {
    std::fputs(line.c_str(), errors_);
    std::fflush(errors_);
    // Every error line counts as a failed call, which decides the exit status.
    any_failed_ = true;
}

}  // namespace ktr7cli
