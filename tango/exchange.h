// The adapter as the device server shares it among its devices, and one KTR-7 as a device of the
// server reaches it. Nothing here depends on Tango.
//
// The adapter keeps one open port, one selected slot and the texts of the last failure, and a
// device read is two adapter calls that must follow each other. So every exchange of every device
// runs whole under one lock: the port opened when first needed (and only once it succeeds), the
// device's slot selected, the library calls, and after a failure the fetch of the two error texts
// and the flush of the adapter's buffers. Clients in many threads, the polling thread and several
// devices in one server can therefore never interleave one read's send and receive.
#ifndef KTR7DS_EXCHANGE_H
#define KTR7DS_EXCHANGE_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "quantities.h"

namespace ktr7ds {

// What the last exchange with a device showed.
enum class Health : uint8_t {
    kAnswering,  // every call succeeded
    kFailed,     // a call failed; text names the function and carries the adapter's two texts
    kAbsent,     // no KTR-7 answers at the slot; text says so
};

// The library call behind a kFailed outcome, as the failure path fetched its texts.
struct FailedCall {
    std::string function;
    int32_t result = 0;
    std::string message;
    std::string io_message;
};

struct Outcome {
    Health health = Health::kAnswering;
    std::string text;
    FailedCall call;  // kFailed only

    bool ok() const { return health == Health::kAnswering; }
};

// "no KTR-7 at slot 5"
std::string AbsentText(uint8_t slot);

// A QMB slot as a property gives it: a decimal number of the slots (0 to 255), nothing else.
std::optional<uint8_t> ParseSlot(const std::string &text);

// The one adapter of the process and its lock.
class SharedAdapter {
  public:
    // Library calls run with the port open and the slot selected.
    using Calls = std::function<ktr7::CallResult()>;

    using Lock = std::unique_lock<std::mutex>;

    // The lock that every exchange holds, with the bookkeeping that goes with it.
    Lock Hold() { return Lock(mutex_); }

    // With the lock held (held is the proof): opens the port unless it is open, selects slot and
    // runs calls. On a failure of any of these the outcome carries the error line of the common
    // failure path (failure.h), without its line end, and the adapter's buffers are flushed so
    // that no half-done transaction lingers.
    Outcome Run(const Lock &held, uint8_t slot, const Calls &calls);

  private:
    Outcome Failed(const char *function, int32_t result);

    std::mutex mutex_;
    bool open_ = false;
};

SharedAdapter &ProcessAdapter();

// One KTR-7 at one QMB slot. After a failure, or before the first exchange, the device is checked
// for first (KTR_7_Check), so that an empty slot reads "no KTR-7 at slot N" rather than the
// adapter's refusal of some command, and a device that answers again is used again: no restart.
class DeviceLink {
  public:
    DeviceLink(SharedAdapter &adapter, uint8_t slot);

    uint8_t slot() const { return slot_; }

    // One quantity read or written. value lies within the quantity's range: the caller checks it.
    Outcome Read(const ktr7::QuantityInfo &info, ktr7::Reading &reading);
    Outcome Write(const ktr7::QuantityInfo &info, double value);

    // Presence: present is whether a KTR-7 answers at the slot; an empty slot is kAbsent.
    Outcome Check(bool &present);

    // Empties the adapter's buffers. A failure counts as the device's; a success proves nothing
    // about the device, so it leaves the last outcome as it was.
    Outcome Flush();

    // The outcome of the device's last exchange (kAbsent, unchecked, before the first).
    Outcome Last() const;

  private:
    // One exchange under the adapter's lock, with the presence check first when always_check or
    // when the last exchange did not succeed; records its outcome.
    Outcome Exchange(bool always_check, const SharedAdapter::Calls &calls);

    SharedAdapter &adapter_;
    uint8_t slot_;
    // Both under the adapter's lock.
    Outcome last_;
    bool verified_ = false;  // the last exchange succeeded: no presence check before the next
};

}  // namespace ktr7ds

#endif  // KTR7DS_EXCHANGE_H
