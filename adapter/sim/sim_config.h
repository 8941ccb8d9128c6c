// What the simulated backplane holds: which QMB slots hold a device, and how each device
// identifies itself, reads, keeps time and starts up. Built from the OSTREL_SIM_* variables and
// the backplane description file (sim_description.h); the simulated devices take it from here.
#ifndef OSTREL_SIM_CONFIG_H
#define OSTREL_SIM_CONFIG_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol.h"

namespace ostrel {

enum class DeviceKind : uint8_t {
    kKtr7,   // a KTR-7 that speaks the whole protocol
    kOther,  // another kind of device: it acknowledges, answers only the identification code
};

// A range of accepted values, both bounds included, and its unit for messages.
struct ValueRange {
    double lower;
    double upper;
    const char *unit;
};

// The device's clock error in ppm: positive, its uptime runs fast.
inline constexpr ValueRange kClockPpmRange{-100000.0, 100000.0, "ppm"};
// Seconds the device has been on when the library loads (the uptime's 32-bit whole seconds).
inline constexpr ValueRange kUptimeRange{0.0, 4294967295.0, "s"};
inline constexpr uint64_t kLargestSeed = 0xFFFFFFFFu;
// Slot s of the default backplane holds the KTR-7 with product number kFirstProductNumber + s.
inline constexpr uint32_t kFirstProductNumber = 7000123;

// The three housekeeping readings, in the order of the device's codes 0x06 to 0x08.
enum class ReadingId : uint8_t { k5V, k3V, kTemperature };
inline constexpr std::size_t kReadingCount = 3;

struct ReadingInfo {
    ReadingId id;
    const char *word;         // its name in OSTREL_SIM_MISSING and the description file
    ValueRange nominal;       // volts or kelvin
    ValueRange noise;         // half the width of the live noise's even spread, same unit
    double counts_per_unit;   // raw field counts per volt or kelvin
    uint16_t missing_marker;  // the raw value the device sends for a missing reading
    uint16_t largest_raw;     // the largest raw value that is a reading, not the marker
};

// The supplies' raw millivolts stay below the marker 0x8000; the temperature's hundredths of a
// kelvin below 0xFFFF.
inline constexpr std::array<ReadingInfo, kReadingCount> kReadings = {{
    {ReadingId::k5V, "5V", {0.0, 30.0, "V"}, {0.0, 1.0, "V"}, 1000.0, ktr7::kSupplyMissing, 0x7FFF},
    {ReadingId::k3V, "3V", {0.0, 30.0, "V"}, {0.0, 1.0, "V"}, 1000.0, ktr7::kSupplyMissing, 0x7FFF},
    {ReadingId::kTemperature,
     "TEMP",
     {0.0, 600.0, "K"},
     {0.0, 10.0, "K"},
     100.0,
     ktr7::kTemperatureMissing,
     0xFFFE},
}};

constexpr const ReadingInfo &Info(ReadingId id) {
    return kReadings[static_cast<std::size_t>(id)];
}

// One reading of one device: its nominal value (for the temperature, the ambient one), the live
// noise's spread around it, and whether the device reports it missing.
struct ReadingModel {
    double nominal = 0.0;
    double noise = 0.0;
    bool missing = false;
};

// The live temperature: a first-order approach, with the time constant, to ambient plus rise
// times the laser's drive (intensity and duty cycle as fractions of 100 %; 0 while it is off).
struct ThermalModel {
    double rise = 15.0;           // kelvin at 100 % intensity and 100 % duty cycle
    double time_constant = 30.0;  // seconds
};
inline constexpr ValueRange kRiseRange{0.0, 100.0, "K"};
inline constexpr ValueRange kTimeConstantRange{0.1, 100000.0, "s"};

// The six settings as the device holds them: raw field values, stored as written.
struct DeviceSettings {
    uint8_t laser_state = 0;            // laser off at power-on
    uint16_t laser_intensity = 500;     // 50.0 %
    uint16_t laser_duty_cycle = 500;    // 50.0 %
    int16_t laser_phase = 0;            // degrees
    uint16_t amplification = 10;        // 1.0
    uint8_t decoder_configuration = 0;  // (X1-X2)/2S, (Y1-Y2)/2S

    bool operator==(const DeviceSettings &o) const {
        return laser_state == o.laser_state && laser_intensity == o.laser_intensity &&
               laser_duty_cycle == o.laser_duty_cycle && laser_phase == o.laser_phase &&
               amplification == o.amplification && decoder_configuration == o.decoder_configuration;
    }
};

struct DeviceDescription {
    uint8_t slot = 0;
    DeviceKind kind = DeviceKind::kKtr7;
    uint16_t identification = ktr7::kIdentificationWord;  // the answer to code 0x00
    std::string product_id = "KTR-7 laser and PSD decoder module (simulated)";
    std::optional<uint32_t> product_number;  // empty: kFirstProductNumber + slot
    uint16_t firmware_version = 0x0203;      // 2.03
    std::string firmware_date = "2015-08-17";
    std::array<ReadingModel, kReadingCount> readings = {{
        {5.012, 0.004, false},
        {3.301, 0.003, false},
        {298.15, 0.02, false},  // 25.00 degrees Celsius
    }};
    bool live = false;  // off: the readings are their nominal values, unchanging
    ThermalModel thermal;
    double clock_ppm = 0.0;
    double initial_uptime = 0.0;  // seconds; a state file's power-on time wins
    DeviceSettings settings;      // at power-on; a state file's settings win

    uint32_t ProductNumber() const {
        return product_number ? *product_number : kFirstProductNumber + slot;
    }
    ReadingModel &reading(ReadingId id) { return readings[static_cast<std::size_t>(id)]; }
    const ReadingModel &reading(ReadingId id) const {
        return readings[static_cast<std::size_t>(id)];
    }
};

struct BackplaneDescription {
    std::vector<DeviceDescription> devices{DeviceDescription{}};  // in slot order, one per slot
    uint64_t seed = 1;       // of every random number of the live readings
    std::string state_path;  // empty: the devices forget their state with the process
    uint32_t bus_khz = 0;    // the emulated I2C clock; 0: transfers take no time
};

}  // namespace ostrel

#endif  // OSTREL_SIM_CONFIG_H
