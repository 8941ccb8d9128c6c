// The device as ktr7 reaches it: the start-up KTR-7-Test makes (both libraries' major versions,
// the port opened, the adapter's buffers flushed), the slot selected, and the common failure path
// of a failed call (failure.h) on standard error: one error line naming the function with the
// adapter's two texts, then the buffers flushed.
#ifndef KTR7_CLI_SESSION_H
#define KTR7_CLI_SESSION_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "failure.h"
#include "quantities.h"

namespace ktr7cli {

// "ktr7: " and the message, with a line feed, to stream.
void Complain(std::FILE *stream, const std::string &message);

// What a probe of a slot found.
enum class SlotHolds {
    kNothing,      // no device acknowledges
    kKtr7,         // a KTR-7
    kOtherDevice,  // a device that is not a KTR-7
    kNoAddress,    // on a real I2C bus, a slot our stand-in adapter gives no address (slots.h)
};

class Session final : private ktr7::FailureOutput {
  public:
    explicit Session(std::FILE *errors) : errors_(errors) {}

    // Checks both libraries' major versions, opens the port and flushes the buffers. False when
    // ktr7 cannot go on: a version not accepted or the port not opened (reported). A failed flush
    // is reported and the start-up goes on.
    bool StartUp();

    // Selects the QMB slot later calls go to; false when the call failed (reported).
    bool SelectSlot(uint8_t slot);

    // Whether a KTR-7 answers at the selected slot; nothing when the call failed (reported).
    std::optional<bool> KtrPresent();

    // What the selected slot holds: the adapter's probe, then for a device the KTR-7's
    // identification. Nothing when a call failed (reported).
    std::optional<SlotHolds> Probe();

    // One quantity read or written through the quantity table; nothing (false) when a call
    // failed (reported).
    std::optional<ktr7::Reading> Read(const ktr7::QuantityInfo &info);
    bool Write(const ktr7::QuantityInfo &info, double value);

    // The common failure path: the error line for call, then the flush of the buffers. Called
    // right after the failed call, before any other call into either library.
    void Fail(const ktr7::CallResult &call);

    // Whether any call of this run failed.
    bool any_failed() const { return any_failed_; }

  private:
    void ErrorLine(const std::string &line) override;

    std::FILE *errors_;
    bool any_failed_ = false;
};

}  // namespace ktr7cli

#endif  // KTR7_CLI_SESSION_H
