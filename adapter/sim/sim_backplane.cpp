#include "sim_backplane.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "text_format.h"

namespace ostrel {
namespace {

using ktr7::Code;

Status UnknownCode(uint8_t slot, DeviceKind kind, uint8_t code) {
    return Failure(kUnknownCode, "Unknown command code",
                   kind == DeviceKind::kKtr7
                       ? Format("the KTR-7 does not know command code 0x%02X", code)
                       : Format("the device at QMB slot %u is no KTR-7: it answers only "
                                "command code 0x00, not 0x%02X",
                                slot, code));
}

}  // namespace

SimulatedBackplane::SimulatedBackplane(const BackplaneDescription &backplane,
                                       std::shared_ptr<const SimClock> clock)
    : clock_(std::move(clock)), bus_khz_(backplane.bus_khz), state_path_(backplane.state_path) {
    for (const DeviceDescription &description : backplane.devices) {
        slots_[description.slot] =
            std::make_unique<SimulatedDevice>(description, backplane.seed, *clock_);
    }
}

// A sleep may end a millisecond and more after its time when the system wakes the simulator late;
// the last stretch is waited out on the clock. What a transfer took beyond its bus time all the
// same is made up by the transfers after it, so that over a run of transfers the bus keeps its
// clock rate.
void SimulatedBackplane::Spend(uint32_t bits) {
    if (bus_khz_ == 0) return;
    using Clock = std::chrono::steady_clock;
    const auto duration = std::chrono::nanoseconds(uint64_t{bits} * 1000000u / bus_khz_);
    const auto start = Clock::now();
    const auto deadline = start + pace_.Wait(duration);
    constexpr auto kSpinPart = std::chrono::microseconds(150);
    if (deadline - start > kSpinPart) std::this_thread::sleep_until(deadline - kSpinPart);
    auto now = Clock::now();
    while (now < deadline)
        now = Clock::now();
    pace_.Took(duration, now - start);
}

Status SimulatedBackplane::Acknowledge(uint8_t slot, uint32_t bits) {
    if (slots_[slot]) {
        Spend(bits);
        return {};
    }
    Spend(ProbeBits());  // the address byte goes unanswered, then STOP
    return Failure(kNoAcknowledge, "No acknowledge",
                   Format("no device answers at QMB slot %u", slot));
}

Status SimulatedBackplane::Open() {
    if (state_path_.empty() || state_) return {};
    return LoadState();
}

// Each KTR-7 takes its settings and power-on time from the state file; one the file does not
// hold yet keeps those it started with, and the file records it from now on. A file that holds
// every device is not written: reads go on where nothing can be written (a full disk).
Status SimulatedBackplane::LoadState() {
    Status status;
    std::unique_ptr<StateFile> file = StateFile::Open(state_path_, status);
    if (!file) return status;
    DeviceStates &states = file->states();
    bool lacking = !file->found();
    for (const auto &device : slots_) {
        if (!device || device->kind() != DeviceKind::kKtr7) continue;
        if (const auto kept = states.find(device->slot()); kept != states.end()) {
            device->Restore(kept->second.settings, kept->second.power_on_utc_us);
        } else {
            states[device->slot()] = {device->settings(), device->PowerOnUtcUs()};
            lacking = true;
        }
    }
    if (lacking) {
        if (Status saved = file->Save()) return saved;
    }
    state_ = std::move(file);
    return {};
}

Status SimulatedBackplane::SaveState(const SimulatedDevice &device) {
    if (!state_) return {};
    state_->states()[device.slot()].settings = device.settings();
    return state_->Save();
}

Status SimulatedBackplane::Flush() {
    return {};
}

Status SimulatedBackplane::Probe(uint8_t slot, bool &present) {
    Spend(ProbeBits());
    present = slots_[slot] != nullptr;
    return {};
}

Status SimulatedBackplane::Send(uint8_t slot, const uint8_t *data, int32_t count, bool final) {
    const uint8_t code = data[0];
    const uint32_t bits = final ? WriteBits(static_cast<uint32_t>(count - 1)) : ReadCommandBits();
    if (Status status = Acknowledge(slot, bits)) return status;
    SimulatedDevice &device = *slots_[slot];
    if (!ktr7::IsKnownCode(code) || !device.Knows(static_cast<Code>(code))) {
        return UnknownCode(slot, device.kind(), code);
    }
    if (!final) return {};  // the code of a read transaction; Receive answers it

    const auto command = static_cast<Code>(code);
    const uint8_t payload = ktr7::PayloadSize(command);
    if (payload == 0) {
        return Failure(kWrongLength, "Wrong transfer length",
                       Format("command code 0x%02X is only read; it takes no payload", code));
    }
    if (static_cast<uint32_t>(count - 1) != payload) {
        return Failure(kWrongLength, "Wrong transfer length",
                       Format("command code 0x%02X takes %u payload bytes, not %u", code, payload,
                              static_cast<unsigned>(count - 1)));
    }
    device.Write(command, data + 1);
    return SaveState(device);
}

Status SimulatedBackplane::Receive(uint8_t slot, uint8_t code, uint8_t *data, int32_t count,
                                   bool text) {
    if (Status status = Acknowledge(slot, ReadAnswerBits(static_cast<uint32_t>(count)))) {
        return status;
    }
    SimulatedDevice &device = *slots_[slot];
    const auto command = static_cast<Code>(code);  // known to the device: Send refused any other
    const bool text_code = ktr7::TextLength(command) > 0;
    if (text != text_code) {
        return Failure(kWrongLength, "Wrong transfer length",
                       Format(text_code ? "command code 0x%02X answers with a text"
                                        : "command code 0x%02X answers with %u bytes, not a text",
                              code, ktr7::AnswerSize(command)));
    }
    if (text) {
        const std::string &answer = device.Text(command);
        const std::size_t length = std::min(answer.size(), static_cast<std::size_t>(count));
        // The adapter adds the terminating zero behind the count bytes.
        std::copy_n(answer.begin(), length, data);
        std::fill(data + length, data + count, uint8_t{0});
        return {};
    }
    if (static_cast<uint32_t>(count) != ktr7::AnswerSize(command)) {
        return Failure(kWrongLength, "Wrong transfer length",
                       Format("command code 0x%02X answers with %u bytes, not %u", code,
                              ktr7::AnswerSize(command), static_cast<unsigned>(count)));
    }
    device.Answer(command, data);
    return {};
}

}  // namespace ostrel
