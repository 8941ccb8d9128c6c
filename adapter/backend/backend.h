// What lies behind the adapter's frame (api/adapter.h): the interfaces a backend implements and
// the Status every call returns. The frame runs each call under its lock and keeps the error
// texts; a Backend carries the call out. Most backends are a Bus behind the frame's BusBackend,
// which checks the arguments, keeps the open port, the selected slot and the read transaction,
// and injects the configured faults; a Bus only moves the bytes.
#ifndef OSTREL_BACKEND_H
#define OSTREL_BACKEND_H

#include <cstdint>
#include <string>
#include <utility>

#include "ostrel_results.h"

namespace ostrel {

// A call's outcome: kOk, or a refusal (ostrel_results.h) with the two error texts the host
// fetches. Injected faults return the result their rule names.
struct Status {
    int32_t result = kOk;
    std::string message;
    std::string io_message;

    explicit operator bool() const { return result != kOk; }  // true: failed
};

inline Status Failure(int32_t result, std::string message, std::string io_message) {
    return Status{result, std::move(message), std::move(io_message)};
}

// Largest transfer the adapter accepts in one call.
inline constexpr int32_t kLongestTransfer = 255;

// The QMB slots are 0 to kLastSlot, the slot byte's every value.
inline constexpr uint8_t kLastSlot = 255;

// What lies behind the adapter. Calls arrive with valid arguments, on an open port.
class Bus {
  public:
    virtual ~Bus() = default;
    virtual Status Open() = 0;
    virtual Status Flush() = 0;
    virtual Status Probe(uint8_t slot, bool &present) = 0;
    // final false: the command code of a read transaction (count 1), answered by Receive.
    virtual Status Send(uint8_t slot, const uint8_t *data, int32_t count, bool final) = 0;
    // The answer to code of the read transaction under way: count bytes, or for text the text's
    // characters padded with zeros to count.
    virtual Status Receive(uint8_t slot, uint8_t code, uint8_t *data, int32_t count, bool text) = 0;
};

// What carries the adapter's calls out, behind its frame. Arguments arrive as the host passed
// them; a call stores into the host's storage only what it returns on success. ReceiveString
// fills max_length characters (the text padded with zeros); the frame adds the terminating zero.
// Calls arrive one at a time.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual uint16_t Version() = 0;
    virtual Status Open() = 0;
    virtual Status Flush() = 0;
    virtual Status GetSlot(uint8_t *slot, int32_t one, int32_t zero) = 0;
    virtual Status SetSlot(uint8_t slot, int32_t one, int32_t zero) = 0;
    virtual Status Check(int32_t one, uint8_t *present) = 0;
    virtual Status Send(int32_t one, const uint8_t *data, int32_t count, int32_t final) = 0;
    virtual Status Receive(int32_t one, uint8_t *data, int32_t count, int32_t final) = 0;
    virtual Status ReceiveString(int32_t one, char *text, int32_t max_length, int32_t final) = 0;
};

}  // namespace ostrel

#endif  // OSTREL_BACKEND_H
