// Any text as a backplane description file and as a state file: never a crash; a refused text
// says where and why; an accepted description gives devices within their ranges, each slot once,
// and a backplane whose every KTR-7 answers every read code; an accepted state is written back
// as a text that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Ostrel.h"
#include "instance.h"
#include "sim_description.h"
#include "sim_state.h"

namespace {

// Accumulates with &&: the clock offset must be within its range, the uptime non-negative, both
// texts within their protocol lengths, the time constant positive, and every reading's nominal
// value within range with noise between 0 and its upper bound.
bool WithinRanges(const ostrel::DeviceDescription &device) {
    bool within = device.clock_ppm >= ostrel::kClockPpmRange.lower &&
                  device.clock_ppm <= ostrel::kClockPpmRange.upper && device.initial_uptime >= 0 &&
                  device.product_id.size() <= ktr7::TextLength(ktr7::Code::kProductId) &&
                  device.firmware_date.size() <= ktr7::TextLength(ktr7::Code::kFirmwareDate) &&
                  device.thermal.time_constant > 0;
    for (const ostrel::ReadingInfo &info : ostrel::kReadings) {
        const ostrel::ReadingModel &model = device.reading(info.id);
        within = within && model.nominal >= info.nominal.lower &&
                 model.nominal <= info.nominal.upper && model.noise >= 0 &&
                 model.noise <= info.noise.upper;
    }
    return within;
}

void CheckDescription(const std::string &text) {
    ostrel::Config config;
    const std::string error =
        ostrel::ParseDescription(text, ostrel::DeviceDescription{}, config.sim);
    if (!error.empty()) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return;
    }
    // Starting at -1 lets slot 0 through; requiring strictly increasing slots proves each slot
    // appears once.
    int previous_slot = -1;
    for (const ostrel::DeviceDescription &device : config.sim.devices) {
        if (device.slot <= previous_slot || !WithinRanges(device)) std::abort();
        previous_slot = device.slot;
    }
    // The accepted description becomes the live simulated backplane, and opening it must succeed.
    ostrel::ResetInstance(config);
    if (Ostrel_Open() != ostrel::kOk) std::abort();
    for (const ostrel::DeviceDescription &device : config.sim.devices) {
        if (Ostrel_SetSlot(device.slot, 1, 0) != ostrel::kOk) std::abort();
        for (const ktr7::Command &command : ktr7::kCommandTable) {
            const ktr7::CommandLayout &layout = command.layout;
            const auto code = static_cast<uint8_t>(command.code);
            uint8_t answer[82];
            const bool answered =
                Ostrel_Send(1, &code, 1, 0) == ostrel::kOk &&
                (layout.text_length > 0
                     ? Ostrel_ReceiveString(1, reinterpret_cast<char *>(answer), layout.text_length,
                                            1) == ostrel::kOk
                     : Ostrel_Receive(1, answer, layout.answer_size, 1) == ostrel::kOk);
            const bool ktr7 = device.kind == ostrel::DeviceKind::kKtr7;
            // A KTR-7 must answer every code; any other kind must answer identification and refuse
            // the rest.
            if (answered != (ktr7 || command.code == ktr7::Code::kIdentification)) std::abort();
        }
    }
}

void CheckState(const std::string &text) {
    ostrel::DeviceStates states;
    const std::string error = ostrel::ParseState(text, states);
    if (!error.empty()) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return;
    }
    ostrel::DeviceStates again;
    // Formatting the parsed state and parsing it again must succeed and give the same number of
    // slots.
    if (!ostrel::ParseState(ostrel::FormatState(states), again).empty() ||
        again.size() != states.size()) {
        std::abort();
    }
    for (const auto &[slot, state] : states) {
        const ostrel::DeviceState &back = again[slot];
        // Only the settings and power-on time are compared per slot.
        if (!(back.settings == state.settings) || back.power_on_utc_us != state.power_on_utc_us) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    // The same text is tried both as a description and as a state file.
    CheckDescription(text);
    CheckState(text);
    return 0;
}
