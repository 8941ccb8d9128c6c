/*
 * Emulates the bus between the adapter and one simulated device. Each Send or Receive first waits
 * out the transfer's bus time and checks the slot. It then checks the command code and length
 * against the ktr7 tables before handing the bytes to SimulatedDevice. A read takes two calls:
 * Send with final false only acknowledges and checks the code, and the following Receive, given
 * the same code, fills the caller's buffer from the device. Open and Flush do nothing and succeed.
 * With no device slot configured, every address goes unanswered.
 */
#include "sim_backplane.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "text_format.h"

namespace ostrel {
namespace {

using ktr7::Code;

Status UnknownCode(uint8_t code) {
    return Failure(kUnknownCode, "Unknown command code",
                   Format("the KTR-7 does not know command code 0x%02X", code));
}

}  // namespace

SimulatedBackplane::SimulatedBackplane(const Config &config)
    : device_slot_(config.device_slot),
      bus_khz_(config.bus_khz),
      device_(config.missing, config.initial_uptime) {}

// A sleep overshoots by tens of microseconds; the last stretch is waited out on the clock so
// that an emulated transfer takes its bus time and not noticeably more.
void SimulatedBackplane::Spend(uint32_t bits) const {
    // A bus speed of zero makes every transfer instant. Returning here also keeps the division
    // below from ever seeing zero.
    if (bus_khz_ == 0) return;
    using Clock = std::chrono::steady_clock;
    // Each bit takes 1000000 / bus_khz nanoseconds: 100 bits at 400 kHz give 100 * 1000000 / 400 =
    // 250000 ns. The 64-bit product keeps large bit counts from overflowing.
    const auto duration = std::chrono::nanoseconds(uint64_t{bits} * 1000000u / bus_khz_);
    const auto deadline = Clock::now() + duration;
    constexpr auto kSpinPart = std::chrono::microseconds(150);
    // Waits up to 150 microseconds are spun whole. Longer ones sleep until 150 microseconds before
    // the deadline and spin the rest.
    if (duration > kSpinPart) std::this_thread::sleep_until(deadline - kSpinPart);
    while (Clock::now() < deadline) {
    }
}

Status SimulatedBackplane::Acknowledge(uint8_t slot, uint32_t bits) {
    // Only the configured slot acknowledges, and only then is the full transfer time spent.
    if (device_slot_ && *device_slot_ == slot) {
        Spend(bits);
        return {};
    }
    // An unanswered address costs only the probe's bus time, not the whole transfer's, before the
    // failure returns.
    Spend(ProbeBits());  // the address byte goes unanswered, then STOP
    return Failure(kNoAcknowledge, "No acknowledge",
                   Format("no device answers at QMB slot %u", slot));
}

Status SimulatedBackplane::Open() {
    return {};
}

Status SimulatedBackplane::Flush() {
    return {};
}

Status SimulatedBackplane::Probe(uint8_t slot, bool &present) {
    Spend(ProbeBits());
    present = device_slot_ && *device_slot_ == slot;
    return {};
}

Status SimulatedBackplane::Send(uint8_t slot, const uint8_t *data, int32_t count, bool final) {
    const uint8_t code = data[0];
    // A final Send is a write, timed by its payload after the code byte; a non-final one is the
    // code byte of a read. The slot is acknowledged before the code is checked, so a wrong slot
    // reports no acknowledge even for an unknown code.
    const uint32_t bits = final ? WriteBits(static_cast<uint32_t>(count - 1)) : ReadCommandBits();
    if (Status status = Acknowledge(slot, bits)) return status;
    if (!ktr7::IsKnownCode(code)) return UnknownCode(code);
    if (!final) return {};  // the code of a read transaction; Receive answers it

    const auto command = static_cast<Code>(code);
    const uint8_t payload = ktr7::PayloadSize(command);
    // A code with no payload is read-only, so any write to it is refused before lengths are
    // compared.
    if (payload == 0) {
        return Failure(kWrongLength, "Wrong transfer length",
                       Format("command code 0x%02X is only read; it takes no payload", code));
    }
    // The payload must match exactly: a code taking 2 payload bytes sent with count 4 carries 3
    // and is refused.
    if (static_cast<uint32_t>(count - 1) != payload) {
        return Failure(kWrongLength, "Wrong transfer length",
                       Format("command code 0x%02X takes %u payload bytes, not %u", code, payload,
                              static_cast<unsigned>(count - 1)));
    }
    device_.Write(command, data + 1);
    return {};
}

Status SimulatedBackplane::Receive(uint8_t slot, uint8_t code, uint8_t *data, int32_t count,
                                   bool text) {
    if (Status status = Acknowledge(slot, ReadAnswerBits(static_cast<uint32_t>(count)))) {
        return status;
    }
    const auto command = static_cast<Code>(code);  // known: Send refused any other
    const bool text_code = ktr7::TextLength(command) > 0;
    // A text receive of a binary code, or the reverse, is refused before any byte of data is
    // written.
    if (text != text_code) {
        return Failure(kWrongLength, "Wrong transfer length",
                       Format(text_code ? "command code 0x%02X answers with a text"
                                        : "command code 0x%02X answers with %u bytes, not a text",
                              code, ktr7::AnswerSize(command)));
    }
    if (text) {
        const std::string &answer = device_.Text(command);
        // A text longer than count is cut to count bytes; a shorter one is padded with zeros up to
        // count. For example, a 10-character answer into count 32 leaves 22 zero bytes.
        const std::size_t length = std::min(answer.size(), static_cast<std::size_t>(count));
        // The adapter adds the terminating zero behind the count bytes.
        std::copy_n(answer.begin(), length, data);
        std::fill(data + length, data + count, uint8_t{0});
        return {};
    }
    // A binary answer is filled only when count equals the code's answer size exactly; nothing is
    // copied otherwise.
    if (static_cast<uint32_t>(count) != ktr7::AnswerSize(command)) {
        return Failure(kWrongLength, "Wrong transfer length",
                       Format("command code 0x%02X answers with %u bytes, not %u", code,
                              ktr7::AnswerSize(command), static_cast<unsigned>(count)));
    }
    device_.Answer(command, data);
    return {};
}

}  // namespace ostrel
