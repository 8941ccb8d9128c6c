/*
 * Turns one MetricsSample into Prometheus text. RenderMetrics writes the ktr7_up family first and,
 * only when the sample is up, walks kFamilies in order. For each family it gathers a line from
 * every kSeries entry of that family whose reading is present and not missing. A line is the
 * family name, then Labels (the slot, plus an optional label taken from the last dotted part of
 * the quantity's name), then the value from Converted. MetricQuantities hands the caller the
 * kSeries quantities in order, so it knows what to read.
 */
#include "metrics.h"

#include <cstdio>
#include <string_view>

namespace ktr7cli {
namespace {

using ktr7::Quantity;

// From the device's unit to Prometheus' base unit.
enum class Conversion {
    kNone,
    kPercentToRatio,   // 50 % is 0.5: two more digits of resolution
    kKelvinToCelsius,  // same resolution
};

// One family. Its name and help make the heading, and its conversion applies to every one of its
// series.
struct Family {
    const char *name;
    const char *help;
    const char *label;  // the label that tells its series apart, nullptr for one series
    Conversion conversion;
};

// Positions in kFamilies. The order must match that array, because RenderMetrics compares each
// series' family with the array index.
enum FamilyIndex : std::size_t {
    kSupply,
    kTemperature,
    kClock,
    kUptime,
    kLaserEnabled,
    kLaserIntensity,
    kLaserDutyCycle,
    kLaserPhase,
    kAmplification,
};

constexpr Family kUp = {"ktr7_up", "1 when a KTR-7 answered at the slot, else 0.", nullptr,
                        Conversion::kNone};

constexpr std::array<Family, 9> kFamilies = {{
    {"ktr7_supply_volts", "Supply voltage by rail, in volts.", "rail", Conversion::kNone},
    {"ktr7_temperature_celsius", "Device temperature in degrees Celsius.", nullptr,
     Conversion::kKelvinToCelsius},
    {"ktr7_clock_hertz", "Frequency of the device's clocks, in hertz.", "clock", Conversion::kNone},
    {"ktr7_uptime_seconds", "Time since the device started, in seconds.", nullptr,
     Conversion::kNone},
    {"ktr7_laser_enabled", "1 when the laser is switched on, else 0.", nullptr, Conversion::kNone},
    {"ktr7_laser_intensity_ratio", "Laser intensity as a ratio (1 is 100 %).", nullptr,
     Conversion::kPercentToRatio},
    {"ktr7_laser_duty_cycle_ratio", "Laser duty cycle as a ratio (1 is 100 %).", nullptr,
     Conversion::kPercentToRatio},
    {"ktr7_laser_phase_degrees", "Laser phase in degrees.", nullptr, Conversion::kNone},
    {"ktr7_detector_amplification", "Detector (PSD) amplification factor.", nullptr,
     Conversion::kNone},
}};

// Each series: its family and its quantity. A family's label value is the last part of the
// quantity's name ("supply.5v": rail="5v").
struct Series {
    FamilyIndex family;
    Quantity quantity;
};

// The order here sets the order of lines within a family, and of MetricQuantities' result.
constexpr std::array<Series, 14> kSeries = {{
    {kSupply, Quantity::kSupply5V},
    {kSupply, Quantity::kSupply3V},
    {kTemperature, Quantity::kTemperature},
    {kClock, Quantity::kClockCpu},
    {kClock, Quantity::kClockPeripheral},
    {kClock, Quantity::kClockAdc},
    {kClock, Quantity::kClockDac},
    {kClock, Quantity::kClockMemory},
    {kUptime, Quantity::kUptime},
    {kLaserEnabled, Quantity::kLaserState},
    {kLaserIntensity, Quantity::kLaserIntensity},
    {kLaserDutyCycle, Quantity::kLaserDutyCycle},
    {kLaserPhase, Quantity::kLaserPhase},
    {kAmplification, Quantity::kDetectorAmplification},
}};

std::string Fixed(double number, int decimals) {
    char text[64];
    // Adding 0.0 turns a negative zero into positive zero, so it prints without a minus sign.
    std::snprintf(text, sizeof text, "%.*f", decimals, number + 0.0);
    return text;
}

// The reading in the family's unit, at the device's resolution.
std::string Converted(const ktr7::QuantityInfo &info, const ktr7::Reading &reading,
                      Conversion conversion) {
    // The value is rounded to the device's resolution before conversion. For example, with 1
    // decimal a reading of 42.5 % becomes Fixed(0.425, 3), which prints "0.425".
    const double number = ktr7::AtResolution(info, reading.number);
    switch (conversion) {
        case Conversion::kPercentToRatio:
            return Fixed(number / 100.0, info.decimals + 2);
        case Conversion::kKelvinToCelsius:
            return Fixed(number - ktr7::kZeroCelsiusInKelvin, info.decimals);
        case Conversion::kNone:
            break;
    }
    return Fixed(number, info.decimals);
}

std::string Labels(uint8_t slot, const Family &family, const ktr7::QuantityInfo &info) {
    std::string labels = "{slot=\"" + std::to_string(slot) + "\"";
    if (family.label != nullptr) {
        const std::string_view name = info.name;
        // With no dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is used.
        // "clock.cpu" gives clock="cpu".
        labels += std::string(",") + family.label + "=\"" +
                  std::string(name.substr(name.rfind('.') + 1)) + "\"";
    }
    return labels + "}";
}

std::string Heading(const Family &family) {
    return std::string("# HELP ") + family.name + " " + family.help + "\n# TYPE " + family.name +
           " gauge\n";
}

}  // namespace

std::vector<Quantity> MetricQuantities() {
    std::vector<Quantity> quantities;
    quantities.reserve(kSeries.size());
    for (const Series &series : kSeries)
        quantities.push_back(series.quantity);
    return quantities;
}

std::string RenderMetrics(const MetricsSample &sample) {
    std::string text = Heading(kUp) + kUp.name + "{slot=\"" + std::to_string(sample.slot) + "\"} " +
                       (sample.up ? "1" : "0") + "\n";
    if (!sample.up) return text;
    for (std::size_t f = 0; f < kFamilies.size(); ++f) {
        const Family &family = kFamilies[f];
        std::string lines;
        for (const Series &series : kSeries) {
            const std::optional<ktr7::Reading> &reading =
                sample.readings[static_cast<std::size_t>(series.quantity)];
            // An empty optional (not read or failed), or a reading the device marks missing, adds
            // no line.
            if (series.family != f || !reading || reading->missing) continue;
            const ktr7::QuantityInfo &info = ktr7::Info(series.quantity);
            lines += family.name + Labels(sample.slot, family, info) + " " +
                     Converted(info, *reading, family.conversion) + "\n";
        }
        // The heading is only written once the family has at least one line.
        if (!lines.empty()) text += Heading(family) + lines;
    }
    return text;
}

}  // namespace ktr7cli
