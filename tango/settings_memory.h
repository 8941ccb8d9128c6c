// The settings the device server memorizes in its database, and the rule by which a start writes
// them back. Nothing here depends on Tango.
//
// A KTR-7 keeps its settings while it has power, and KTR-7-Test or ktr7 may change them while the
// server is stopped: what the device holds is the truth, unless the device has restarted since the
// settings were memorized. That shows in its power-on time, the PC's clock less the device's
// uptime: the server records it with the memorized settings, and a start that finds a power-on
// time later than the record, beyond the clocks' tolerance, has found a restarted device.
#ifndef KTR7DS_SETTINGS_MEMORY_H
#define KTR7DS_SETTINGS_MEMORY_H

#include <optional>
#include <string>
#include <vector>

#include "quantities.h"

namespace ktr7ds {

// The device property that keeps the record: the power-on time, then when it was taken, each as
// UTC text (TimeText).
inline constexpr const char *kPowerOnProperty = "SettingsPowerOn";

// Times are the PC's wall clock, seconds since 1970-01-01 UTC, so that a record outlives a reboot.
struct PowerOnRecord {
    double power_on = 0.0;
    double taken = 0.0;
};

// How much later than recorded a device's power-on time may seem without a restart: a fixed part
// for the time between reading the PC's clock and the device's uptime, the uptime's resolution
// and the PC's clock adjustments, and a part that grows with the time since the record, for the
// device's clock running slow against the PC's (a crystal's error is tens of ppm).
inline constexpr double kPowerOnToleranceS = 2.0;
inline constexpr double kClockErrorTolerance = 1e-3;  // 1000 ppm

double PowerOnTolerance(const PowerOnRecord &record, double now);

// Whether a device found powered on at power_on, at now, has restarted since the record.
bool RestartedSince(const PowerOnRecord &record, double power_on, double now);

// "2026-12-13T14:08:48.250Z": UTC to the millisecond.
std::string TimeText(double seconds);
std::optional<double> ParseTime(const std::string &text);

// The record as the property's values, and back; nullopt unless both values are times.
std::vector<std::string> RecordValues(const PowerOnRecord &record);
std::optional<PowerOnRecord> ParseRecord(const std::vector<std::string> &values);

// A memorized value as the database keeps it ("12.5", "-45", "true") as the number of a setting of
// that kind; nullopt when it is none. The range is the caller's to check.
std::optional<double> ParseMemorized(const ktr7::QuantityInfo &info, const std::string &text);

// A setting's range as the server's texts give it: "1.0 to 100.0 %".
std::string RangeText(const ktr7::QuantityInfo &info);

// dev_status's texts when a restarted device does not get its settings back; name is the
// attribute's, memorized the value as the database keeps it:
//   Memorized LaserIntensity '150' is not a value from 1.0 to 100.0 %: no setting written back
std::string UnusableMemorizedText(const char *name, const ktr7::QuantityInfo &info,
                                  const std::string &memorized);
//   Memorized LaserDutyCycle '30' refused: Error at ...; the settings after it were not written
//   back
std::string RefusedMemorizedText(const char *name, const std::string &memorized,
                                 const std::string &failure);

}  // namespace ktr7ds

#endif  // KTR7DS_SETTINGS_MEMORY_H
