/*
 * Carries out every exchange with the shared adapter. DeviceLink::Exchange takes the adapter's
 * lock and wraps the caller's library calls, with KTR_7_Check first when needed. It hands them to
 * SharedAdapter::Run, which opens the port if it is not open, selects the slot and runs them. On a
 * failure Run gathers the error line and the failed call through FirstError. Each DeviceLink
 * records its outcome in last_ and verified_, and is read and written only under the lock; Flush
 * and Last take the same lock.
 */
#include "exchange.h"

#include "KTR-7.h"
#include "Ostrel.h"
#include "failure.h"
#include "server_errors.h"
#include "slots.h"

namespace ktr7ds {
namespace {

// The failure path's first error line, the failed call's, as an outcome's text (a line without
// its line end), with the call's texts apart. A failed flush after it changes nothing of the
// outcome.
class FirstError final : public ktr7::FailureOutput {
  public:
    void Failed(const char *function, const std::string &message,
                const std::string &io_message) override {
        // Only the first report is kept. The result is set to 0 here and filled in by
        // SharedAdapter::Failed afterwards.
        if (call.function.empty()) call = {function, 0, message, io_message};
    }
    void ErrorLine(const std::string &line) override {
        // Trailing line ends are cut: "Error at X\n\n" keeps "Error at X". A line of nothing but
        // '\n' gives npos + 1 = 0, so text stays empty and the next line is taken.
        if (text.empty()) text = line.substr(0, line.find_last_not_of('\n') + 1);
    }

    std::string text;
    FailedCall call;
};

}  // namespace

std::string AbsentText(uint8_t slot) {
    return kNoDevicePrefix + std::to_string(slot);
}

std::optional<uint8_t> ParseSlot(const std::string &text) {
    using ktr7::kLastSlot;
    // Refusing any text longer than the last slot's digits keeps slot from overflowing in the
    // loop. Leading zeros still count: "007" gives 7.
    if (text.empty() || text.size() > std::to_string(kLastSlot).size()) return std::nullopt;
    unsigned slot = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        slot = slot * 10 + static_cast<unsigned>(c - '0');
    }
    if (slot > kLastSlot) return std::nullopt;
    return static_cast<uint8_t>(slot);
}

Outcome SharedAdapter::Failed(const char *function, int32_t result) {
    FirstError error;
    if (open_) {
        ktr7::FailurePath(error, function);
    } else {
        // The result is filled in here because FirstError records the call with 0.
        ktr7::ReportFailure(error, function);  // no port open, no buffers to flush
    }
    error.call.result = result;
    return {Health::kFailed, error.text, error.call};
}

Outcome SharedAdapter::Run(const Lock &held, uint8_t slot, const Calls &calls) {
    (void)held;
    if (!open_) {
        if (const int32_t result = Ostrel_Open()) return Failed("Ostrel_Open", result);
        // open_ is set only after a successful open, so a failed open is tried again on the next
        // Run.
        open_ = true;
    }
    // The slot is selected on every Run, since another device may have selected its own slot since
    // this one's last exchange.
    if (const int32_t result = Ostrel_SetSlot(slot, 1, 0)) return Failed("Ostrel_SetSlot", result);
    const ktr7::CallResult call = calls();
    if (call.failed()) return Failed(call.function, call.result);
    return {};
}

SharedAdapter &ProcessAdapter() {
    static SharedAdapter adapter;
    return adapter;
}

DeviceLink::DeviceLink(SharedAdapter &adapter, uint8_t slot)
    : adapter_(adapter), slot_(slot), last_{Health::kAbsent, AbsentText(slot), {}} {}

Outcome DeviceLink::Exchange(bool always_check, const SharedAdapter::Calls &calls) {
    const SharedAdapter::Lock held = adapter_.Hold();
    const bool check_first = always_check || !verified_;
    bool absent = false;
    Outcome outcome = adapter_.Run(held, slot_, [&]() -> ktr7::CallResult {
        if (check_first) {
            uint8_t present = 0;
            if (const int32_t result = KTR_7_Check(&present)) return {result, "KTR_7_Check"};
            absent = present == 0;
            if (absent) return {};
        }
        return calls();
    });
    // A call sequence that succeeded only because the check found no device becomes kAbsent. It is
    // not reported as answering.
    if (outcome.ok() && absent) outcome = {Health::kAbsent, AbsentText(slot_), {}};
    // Absent and failed outcomes both clear verified_, so the next exchange checks for the device
    // first.
    verified_ = outcome.ok();
    last_ = outcome;
    return outcome;
}

Outcome DeviceLink::Read(const ktr7::QuantityInfo &info, ktr7::Reading &reading) {
    return Exchange(false, [&] { return info.read(reading); });
}

Outcome DeviceLink::Write(const ktr7::QuantityInfo &info, double value) {
    return Exchange(false, [&] { return info.write(value); });
}

Outcome DeviceLink::Check(bool &present) {
    Outcome outcome = Exchange(true, [] { return ktr7::CallResult{}; });
    // A kFailed check also reports present as false. The caller tells the two apart by the
    // outcome's health.
    present = outcome.ok();
    return outcome;
}

Outcome DeviceLink::Flush() {
    const SharedAdapter::Lock held = adapter_.Hold();
    // There is no presence check here: the flush is about the adapter's buffers, not the device.
    Outcome outcome = adapter_.Run(held, slot_, []() -> ktr7::CallResult {
        if (const int32_t result = Ostrel_Flush_LPT()) return {result, "Ostrel_Flush_LPT"};
        return {};
    });
    if (!outcome.ok()) {
        verified_ = false;
        last_ = outcome;
    }
    return outcome;
}

Outcome DeviceLink::Last() const {
    // last_ is written under the adapter's lock by other threads, so it is read under the same
    // lock.
    const SharedAdapter::Lock held = adapter_.Hold();
    return last_;
}

}  // namespace ktr7ds
