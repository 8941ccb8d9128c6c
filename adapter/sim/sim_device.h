// A simulated device in a slot of the backplane. A KTR-7 answers every read code in that code's
// layout and stores the six settings; a device of another kind answers only the identification
// code, with its own word. With the live model on, the readings carry seeded noise and the
// temperature follows the laser; the uptime runs with the device's clock error.
#ifndef OSTREL_SIM_DEVICE_H
#define OSTREL_SIM_DEVICE_H

#include <array>
#include <cstdint>
#include <string>

#include "protocol.h"
#include "sim_config.h"
#include "sim_models.h"

namespace ostrel {

class SimulatedDevice {
  public:
    // clock must outlive the device.
    SimulatedDevice(const DeviceDescription &description, uint64_t seed, const SimClock &clock);

    uint8_t slot() const { return description_.slot; }
    DeviceKind kind() const { return description_.kind; }
    // Whether the device answers or takes code (a known protocol code).
    bool Knows(ktr7::Code code) const;
    // Fills answer with the AnswerSize(code) bytes of a fixed-size answer of a code it knows.
    void Answer(ktr7::Code code, uint8_t *answer);
    // The text answer of a text code.
    const std::string &Text(ktr7::Code code) const;
    // Applies a write of code with its PayloadSize(code) bytes.
    void Write(ktr7::Code code, const uint8_t *payload);

    // What a state file keeps: the settings, and the power-on time in microseconds since
    // 1970-01-01 UTC (the wall clock's time less the uptime).
    const DeviceSettings &settings() const { return settings_; }
    int64_t PowerOnUtcUs() const;
    void Restore(const DeviceSettings &settings, int64_t power_on_utc_us);

  private:
    // What the device does with each code: one row per code of the protocol, in code order.
    struct Handlers {
        ktr7::Code code;
        void (SimulatedDevice::*answer)(ktr7::Code code, uint8_t *answer);
        void (SimulatedDevice::*write)(const uint8_t *payload);  // null: only read
    };
    static const std::array<Handlers, ktr7::kCommandTable.size()> kHandlers;
    // Whether the table holds every code, in order, with a write for exactly the codes that take
    // a payload; checked when compiling, where the table is indexed.
    static constexpr bool HandlersComplete();

    void AnswerIdentification(ktr7::Code code, uint8_t *answer);
    void AnswerProductNumber(ktr7::Code code, uint8_t *answer);
    void AnswerFirmwareVersion(ktr7::Code code, uint8_t *answer);
    void AnswerText(ktr7::Code code, uint8_t *answer);
    void AnswerUptime(ktr7::Code code, uint8_t *answer);
    void AnswerReading(ktr7::Code code, uint8_t *answer);
    void AnswerClock(ktr7::Code code, uint8_t *answer);
    template <typename Field, Field DeviceSettings::*field>
    void AnswerSetting(ktr7::Code code, uint8_t *answer);
    template <typename Field, Field DeviceSettings::*field>
    void WriteSetting(const uint8_t *payload);

    // The model's temperature in kelvin now, without noise.
    double Temperature() const;
    // The temperature the laser's settings heat the device to, in kelvin.
    double EquilibriumTemperature() const;

    const SimClock &clock_;
    DeviceDescription description_;
    DeviceSettings settings_;
    DriftingUptime uptime_;
    FirstOrderLag temperature_;
    Noise noise_;
};

}  // namespace ostrel

#endif  // OSTREL_SIM_DEVICE_H
