// The KTR-7's quantities as the programs built on the device library name, range, scale and
// print them: one row per quantity, with the library calls that read and write it and the limits
// outside which a reading calls for attention. The command-line tool, the device server and the
// console program take their names, units, ranges, resolutions and alarm limits from here, and
// the Python package's table is checked against it.
//
// Ranges are the accepted entries of a setting, both bounds included. They are the operator's
// ranges, which lie within what the device library clamps to (protocol.h) and may be narrower
// (the laser intensity: the library lets 1 to 200 % through, an entry is refused above 100 %): a
// typing error is refused rather than clamped into something the operator did not mean.
#ifndef KTR7_QUANTITIES_H
#define KTR7_QUANTITIES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ktr7 {

enum class Quantity : uint8_t {
    kLaserState,
    kLaserIntensity,
    kLaserDutyCycle,
    kLaserPhase,
    kDetectorAmplification,
    kDecoderXPlain,
    kDecoderXSwapped,
    kDecoderYPlain,
    kDecoderYSwapped,
    kSupply5V,
    kSupply3V,
    kTemperature,
    kClockCpu,
    kClockPeripheral,
    kClockAdc,
    kClockDac,
    kClockMemory,
    kUptime,
    kFirmwareVersion,
    kFirmwareDate,
    kProductId,
    kProductNumber,
};
inline constexpr std::size_t kQuantityCount = 22;

enum class Kind : uint8_t {
    kFlag,     // 0 (false) or 1 (true)
    kInteger,  // a whole number
    kReal,     // a number at the quantity's resolution
    kText,
};

// How a value of a writable quantity is typed.
enum class Notation : uint8_t {
    kReadOnly,
    // Decimal, hexadecimal with a trailing "h" or binary with a trailing "b" (7Bh, 1111011b); a
    // sign only where the range reaches below 0.
    kIntegral,
    // Decimal, with an optional sign, fraction and exponent.
    kDecimal,
};

// The device library marks a missing supply or temperature reading as -1.0, and the device
// reports a clock it does not have as a negative frequency: a measurement below 0, or a NaN, is
// missing.
constexpr bool IsMissingMeasurement(double value) {
    return !(value >= 0.0);
}

// 0 degrees Celsius in kelvin, the unit of the temperature.
inline constexpr double kZeroCelsiusInKelvin = 273.15;

// The limits outside which a reading calls for attention (a Tango attribute's alarm limits), both
// bounds within; set false: none.
struct AlarmLimits {
    bool set = false;
    double lower = 0.0;
    double upper = 0.0;
};

// A value read from the device: a number (a flag as 0 or 1), a text, or a reading the device
// marks missing. The firmware version is a text ("2.03") whose number is its version word.
struct Reading {
    bool missing = false;
    double number = 0.0;
    std::string text;
};

// The outcome of the library calls behind a read or a write: result 0 when every call
// succeeded, else the first failing call's result and that function's name.
struct CallResult {
    int32_t result = 0;
    const char *function = "";

    bool failed() const { return result != 0; }
};

struct QuantityInfo {
    Quantity id;
    const char *name;         // "laser.intensity"
    const char *unit;         // the unit's symbol: "%", "deg", "V", "K", "Hz", "s"; "" for none
    const char *unit_name;    // the unit in words, for documentation: "percent", "volts", ...
    const char *description;  // one line, for help texts and attribute descriptions
    Kind kind;
    int decimals;  // resolution: digits after the decimal point (0 for integers and flags)
    Notation notation;
    double lower;  // writable quantities: the accepted range, both bounds included
    double upper;
    // One complete exchange through the device library each; the adapter's port is open and the
    // slot selected. write is null for read-only quantities; its value lies within the range.
    CallResult (*read)(Reading &reading);
    CallResult (*write)(double value);
    AlarmLimits alarm = {};

    constexpr bool writable() const { return notation != Notation::kReadOnly; }
};

// Every quantity, in the order of Quantity.
const std::array<QuantityInfo, kQuantityCount> &Quantities();

const QuantityInfo &Info(Quantity id);

// The quantity of that name, or nullptr.
const QuantityInfo *FindQuantity(std::string_view name);

// Whether value lies within the range of a writable quantity (false for NaN and infinities).
bool InRange(const QuantityInfo &info, double value);

// The number rounded to the quantity's resolution: what the device can tell apart, without the
// digits a binary float adds (5.012, never 5.011999893188477).
double AtResolution(const QuantityInfo &info, double number);

// The number as text at the quantity's resolution, in the C locale's notation ("5.012",
// "48000000").
std::string FormatNumber(const QuantityInfo &info, double number);

}  // namespace ktr7

#endif  // KTR7_QUANTITIES_H
