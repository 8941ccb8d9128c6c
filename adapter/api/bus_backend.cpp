/*
 * Carries out each call on a Bus after checking it in a fixed order: arguments and the open port
 * first, then the configured fault rules, then the bus itself. A call refused before InjectedFault
 * counts towards no rule. It keeps the open flag, the selected slot and the read transaction under
 * way. A Send with final flag 0 opens that transaction, and the next Receive or ReceiveString from
 * the same thread ends it. Any later Send also ends it, as does a Flush, SetSlot or Check that
 * gets past its fault rules.
 */
#include "bus_backend.h"

#include <string>
#include <utility>

#include "text_format.h"

namespace ostrel {
namespace {

constexpr int32_t kTransfer = 1;      // the constant first argument of every transfer call
constexpr int32_t kShortestSend = 1;  // the command code alone

// Flush and every transfer call use this. GetSlot and SetSlot work on a closed port too.
Status NotOpen() {
    return Failure(kNotOpen, "The port is not open", "call Ostrel_Open first");
}

}  // namespace

BusBackend::BusBackend(const Config &config, std::unique_ptr<Bus> bus)
    : version_(config.version),
      fault_message_(config.fault_message),
      fault_io_message_(config.fault_io_message),
      bus_(std::move(bus)) {
    // Rules keep their configured order, which decides which firing rule gives the result. Each
    // rule starts with a count of zero.
    for (const FaultRule &rule : config.faults)
        rules_.push_back({rule, 0});
}

// Every rule counts every call it matches, whether or not an earlier rule fires on it too; of
// the rules that fire, the first listed gives the result.
std::optional<Status> BusBackend::InjectedFault(Call call, std::optional<uint8_t> code,
                                                const char *function) {
    const FaultRule *fired = nullptr;
    for (RuleState &state : rules_) {
        const FaultRule &rule = state.rule;
        // A rule without a code matches any call of its kind. A rule with a code matches only
        // calls passing that code, so it never matches a call that passes none.
        if (rule.call != call || (rule.code && rule.code != code)) continue;
        ++state.seen;
        // With nth 0 the rule fires on every match. With nth 3 it fires on the third match only.
        // With nth 3 and and_later it fires on the third match and every one after.
        const bool fires =
            rule.nth == 0 || state.seen == rule.nth || (rule.and_later && state.seen > rule.nth);
        if (fires && !fired) fired = &rule;
    }
    if (!fired) return std::nullopt;
    // A configured detail text replaces the built one. Otherwise the text names the function and,
    // when there is one, the command code in hex.
    std::string io = fault_io_message_;
    if (io.empty()) {
        io = std::string("injected failure of ") + function +
             (code ? Format(" for command code 0x%02X", *code) : std::string());
    }
    return Failure(fired->result, fault_message_, io);
}

Status BusBackend::TransferAllowed(const char *function, int32_t one) const {
    // The first argument is checked before the port, so a wrong one is reported even when the port
    // is closed.
    if (one != kTransfer) {
        return Failure(kBadArgument, "Invalid argument",
                       Format("%s: first argument %d, expected 1", function, one));
    }
    if (!open_) return NotOpen();
    return {};
}

uint16_t BusBackend::Version() {
    return version_;
}

Status BusBackend::Open() {
    // The fault is checked before the bus, so an injected failure leaves the port as it was.
    if (auto fault = InjectedFault(Call::kOpen, std::nullopt, "Ostrel_Open")) return *fault;
    Status status = bus_->Open();
    // Once opened the port stays open. A later failed Open does not close it.
    open_ = open_ || !status;
    return status;
}

Status BusBackend::Flush() {
    // Refused before the fault rules, so a Flush on a closed port counts towards no rule.
    if (!open_) return NotOpen();
    if (auto fault = InjectedFault(Call::kFlush, std::nullopt, "Ostrel_Flush_LPT")) return *fault;
    pending_.reset();
    return bus_->Flush();
}

Status BusBackend::GetSlot(uint8_t *slot, int32_t one, int32_t zero) {
    if (!slot || one != 1 || zero != 0) {
        return Failure(kBadArgument, "Invalid argument",
                       "Ostrel_GetSlot takes a pointer to the slot byte, 1 and 0");
    }
    if (auto fault = InjectedFault(Call::kGetSlot, std::nullopt, "Ostrel_GetSlot")) return *fault;
    *slot = slot_;
    return {};
}

Status BusBackend::SetSlot(uint8_t slot, int32_t one, int32_t zero) {
    if (one != 1 || zero != 0) {
        return Failure(kBadArgument, "Invalid argument", "Ostrel_SetSlot takes the slot, 1 and 0");
    }
    if (auto fault = InjectedFault(Call::kSetSlot, std::nullopt, "Ostrel_SetSlot")) return *fault;
    slot_ = slot;
    // Selecting a slot ends any read transaction under way.
    pending_.reset();
    return {};
}

Status BusBackend::Check(int32_t one, uint8_t *present) {
    if (Status status = TransferAllowed("Ostrel_Check", one)) return status;
    if (!present) {
        return Failure(kBadArgument, "Invalid argument", "Ostrel_Check: no flag to store into");
    }
    if (auto fault = InjectedFault(Call::kCheck, std::nullopt, "Ostrel_Check")) return *fault;
    bool found = false;
    pending_.reset();
    Status status = bus_->Probe(slot_, found);
    // The flag is written only on success, and a failed probe leaves it untouched.
    if (!status) *present = found ? 1 : 0;
    return status;
}

Status BusBackend::Send(int32_t one, const uint8_t *data, int32_t count, int32_t final) {
    if (Status status = TransferAllowed("Ostrel_Send", one)) return status;
    if (!data || count < kShortestSend || count > kLongestTransfer) {
        return Failure(kBadArgument, "Invalid argument",
                       Format("Ostrel_Send: %d bytes at %p; %d to %d bytes expected", count,
                              static_cast<const void *>(data), kShortestSend, kLongestTransfer));
    }
    if (final != 0 && final != 1) {
        return Failure(kBadArgument, "Invalid argument",
                       Format("Ostrel_Send: final flag %d, expected 0 or 1", final));
    }
    // For example, final 0 with count 2 gives kWrongLength. A read transaction sends one byte.
    if (final == 0 && count != 1) {
        return Failure(
            kWrongLength, "Wrong transfer length",
            Format("a read transaction sends the command code alone, not %d bytes", count));
    }
    pending_.reset();  // a new send, from any thread, ends any read transaction under way
    // Send rules match the first byte. The transaction was already ended above, so a failed or
    // faulted send leaves none under way.
    if (auto fault = InjectedFault(Call::kSend, data[0], "Ostrel_Send")) return *fault;
    Status status = bus_->Send(slot_, data, count, final == 1);
    if (!status && final == 0) pending_ = PendingRead{data[0], std::this_thread::get_id()};
    return status;
}

Status BusBackend::ReceiveInto(const char *function, int32_t one, uint8_t *data, int32_t count,
                               int32_t final, bool text) {
    if (Status status = TransferAllowed(function, one)) return status;
    // A string receive may ask for zero characters, while a byte receive needs at least one.
    const int32_t shortest = text ? 0 : 1;
    if (!data || count < shortest || count > kLongestTransfer) {
        return Failure(kBadArgument, "Invalid argument",
                       Format("%s: %d bytes at %p; %d to %d bytes expected", function, count,
                              static_cast<void *>(data), shortest, kLongestTransfer));
    }
    if (final != 1) {
        return Failure(kBadArgument, "Invalid argument",
                       Format("%s: final flag %d, expected 1", function, final));
    }
    if (!pending_) {
        return Failure(kNoReadPending, "No read transaction under way",
                       std::string(function) +
                           " without a preceding Ostrel_Send of a command code with final flag 0");
    }
    if (pending_->thread != std::this_thread::get_id()) {
        // Refused without ending the transaction: it stays with the thread that opened it.
        return Failure(kNoReadPending, "No read transaction under way",
                       std::string(function) +
                           ": the read transaction under way was opened by another thread");
    }
    const uint8_t code = pending_->code;
    pending_.reset();  // the receive ends the transaction, whatever its outcome
    // Receive rules match the command code of the send that opened the transaction, not any byte
    // of the receive.
    if (auto fault = InjectedFault(Call::kReceive, code, function)) return *fault;
    return bus_->Receive(slot_, code, data, count, text);
}

Status BusBackend::Receive(int32_t one, uint8_t *data, int32_t count, int32_t final) {
    return ReceiveInto("Ostrel_Receive", one, data, count, final, false);
}

Status BusBackend::ReceiveString(int32_t one, char *text, int32_t max_length, int32_t final) {
    // The character buffer is passed on as bytes, and the text flag tells the bus and the length
    // check that this is the string form.
    return ReceiveInto("Ostrel_ReceiveString", one, reinterpret_cast<uint8_t *>(text), max_length,
                       final, true);
}

}  // namespace ostrel
