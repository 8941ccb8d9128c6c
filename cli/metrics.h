// The readings as a file in Prometheus' text exposition format, for the node exporter's textfile
// collector: gauges in Prometheus' base units (volts, degrees Celsius, hertz, seconds, ratios),
// each family with its # HELP and # TYPE lines and every series labelled with the slot.
//
//   ktr7_up{slot}                         1 when a KTR-7 answered at the slot, else 0
//   ktr7_supply_volts{slot,rail}          rail 5v, 3v
//   ktr7_temperature_celsius{slot}
//   ktr7_clock_hertz{slot,clock}          clock cpu, peripheral, adc, dac, memory
//   ktr7_uptime_seconds{slot}
//   ktr7_laser_enabled{slot}              1 when the laser is switched on
//   ktr7_laser_intensity_ratio{slot}      1 is 100 %
//   ktr7_laser_duty_cycle_ratio{slot}
//   ktr7_laser_phase_degrees{slot}
//   ktr7_detector_amplification{slot}
//
// A reading the device marks missing, or that failed, leaves its series out (a family without
// series leaves out its # lines too); when no KTR-7 answered, ktr7_up 0 is the only series.
#ifndef KTR7_CLI_METRICS_H
#define KTR7_CLI_METRICS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quantities.h"

namespace ktr7cli {

struct MetricsSample {
    uint8_t slot = 0;
    bool up = false;
    // By Quantity; nothing for a reading not taken or failed.
    std::array<std::optional<ktr7::Reading>, ktr7::kQuantityCount> readings;
};

// The quantities that have series, in the file's order.
std::vector<ktr7::Quantity> MetricQuantities();

// The whole file.
std::string RenderMetrics(const MetricsSample &sample);

}  // namespace ktr7cli

#endif  // KTR7_CLI_METRICS_H
