// The simulated QMB backplane: slots 0 to 255, any of them holding a simulated device that speaks
// the device protocol byte by byte. With a bus clock configured, every transfer takes as long as
// it would on a real I2C bus. With a state file, the devices' settings and power-on times are
// loaded when the port opens and saved after every write.
#ifndef OSTREL_SIM_BACKPLANE_H
#define OSTREL_SIM_BACKPLANE_H

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "backend.h"
#include "sim_device.h"
#include "sim_state.h"

namespace ostrel {

// Bit-times of the I2C framing: 9 bits per byte with its acknowledge, one each for START,
// repeated START and STOP.
inline constexpr uint32_t kBitsPerByte = 9;
constexpr uint32_t ReadCommandBits() {
    return 1 + kBitsPerByte * 2;
}  // START, address, code
constexpr uint32_t ReadAnswerBits(uint32_t n) {
    return 1 + kBitsPerByte * (1 + n) + 1;
}
constexpr uint32_t WriteBits(uint32_t count) {
    return 1 + kBitsPerByte * (1 + count) + 1;
}
constexpr uint32_t ProbeBits() {
    return 1 + kBitsPerByte + 1;
}
static_assert(ReadCommandBits() + ReadAnswerBits(6) == 84, "a 6-byte read is 84 bit-times");

// The emulated bus's pace. A transfer waits its bus time less what the transfers before it took
// beyond theirs; an overrun longer than kLongestMadeUp (the process was stopped, say) is made up
// only that far.
class BusPace {
  public:
    static constexpr std::chrono::nanoseconds kLongestMadeUp = std::chrono::milliseconds(10);

    // How long a transfer of duration bus time waits.
    std::chrono::nanoseconds Wait(std::chrono::nanoseconds duration) const {
        return duration - std::min(behind_, duration);
    }
    // A transfer of duration bus time took took.
    void Took(std::chrono::nanoseconds duration, std::chrono::nanoseconds took) {
        behind_ = std::min(behind_ + took - duration, kLongestMadeUp);
    }

  private:
    std::chrono::nanoseconds behind_{0};
};

class SimulatedBackplane final : public Bus {
  public:
    // The devices take the time from clock.
    explicit SimulatedBackplane(const BackplaneDescription &backplane,
                                std::shared_ptr<const SimClock> clock = SystemClock());

    Status Open() override;
    Status Flush() override;
    Status Probe(uint8_t slot, bool &present) override;
    Status Send(uint8_t slot, const uint8_t *data, int32_t count, bool final) override;
    Status Receive(uint8_t slot, uint8_t code, uint8_t *data, int32_t count, bool text) override;

    // The device in slot, or null.
    SimulatedDevice *device(uint8_t slot) const { return slots_[slot].get(); }

  private:
    Status Acknowledge(uint8_t slot, uint32_t bits);
    void Spend(uint32_t bits);
    Status LoadState();
    Status SaveState(const SimulatedDevice &device);

    std::shared_ptr<const SimClock> clock_;
    uint32_t bus_khz_;
    BusPace pace_;
    std::array<std::unique_ptr<SimulatedDevice>, kLastSlot + 1> slots_;
    std::string state_path_;
    std::unique_ptr<StateFile> state_;  // once loaded: the locked state file
};

}  // namespace ostrel

#endif  // OSTREL_SIM_BACKPLANE_H
