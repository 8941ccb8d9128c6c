// Laser, detector and decoder settings: the lower-case key reads a setting and prints it, the
// upper-case key asks for a new value, checks it against its quantity's range and writes it.
// An entry that is not a complete number, like the end of the input, is refused as an entry out
// of range is: nothing is sent, so a typing error never disables the laser, zeroes the phase or
// rewrites an axis of the decoder. The integral entries (laser state, phase, the decoder's channel
// and choice) take the decimal, "h" and "b" notations the help promises; the float entries
// (intensity, duty cycle, amplification) are decimal.
#include <array>
#include <optional>
#include <string>

#include "commands.h"
#include "decoder.h"
#include "indexed_table.h"
#include "number_entry.h"
#include "number_parse.h"
#include "output.h"
#include "quantities.h"

namespace ktr7test {
namespace {

constexpr char kWrongValue[] = "Wrong value specified!\n";

// A single-value setting's command texts. Its quantity in the shared table gives the range, both
// bounds included, the notation of an entry and the library calls that read and write it; the
// prompt and the rejection show the range's bounds as integers.
struct SettingCommand {
    ktr7::Quantity quantity;
    const char *getting;       // debug header of the reading key
    const char *reading;       // the value read
    const char *setting_text;  // debug header of the setting key
    const char *prompt;
    const char *rejection;
    const char *confirmation;  // the value as entered; what the library clamps does not show
};

constexpr std::array<SettingCommand, kSettingCount> kSettings = {{
    {ktr7::Quantity::kLaserState, "Getting laser state:\n", "Laser state: %s\n",
     "Setting laser state:\n", "Enter the new laser state (disabled:0, enabled:1): ", kWrongValue,
     "Laser state set: %s\n"},
    {ktr7::Quantity::kLaserIntensity, "Getting laser intensity:\n", "Laser intensity: %.1f%%\n",
     "Setting laser intensity:\n", "Enter the new laser intensity (%d-%d): ",
     "Wrong value specified! The intensity must be in the range from %d to %d.\n",
     "Laser intensity set: %.1f%%\n"},
    {ktr7::Quantity::kLaserDutyCycle, "Getting laser duty cycle:\n", "Laser duty cycle: %.1f%%\n",
     "Setting laser duty cycle:\n", "Enter the new laser duty cycle (%d-%d): ",
     "Wrong value specified! The duty cycle must be in the range from %d to %d.\n",
     "Laser duty cycle set: %.1f%%\n"},
    {ktr7::Quantity::kLaserPhase, "Getting laser phase:\n", "Laser phase: %+d deg\n",
     "Setting laser phase:\n", "Enter the new laser phase (%+d-%+d): ",
     "Wrong value specified! The phase must be in the range from %d to %d.\n",
     "Laser phase set: %+d deg\n"},
    {ktr7::Quantity::kDetectorAmplification, "Getting detector amplification:\n",
     "Detector amplification: %.2f\n", "Setting detector amplification:\n",
     "Enter the new amplification (%d-%d): ",
     "Wrong value specified! The amplification must be in the range from %d to %d.\n",
     "Detector amplification set: %.2f\n"},
}};

static_assert(ktr7::IsIndexedBy(kSettings, &SettingCommand::quantity),
              "kSettings must be indexed by quantity");

const SettingCommand &Command(ktr7::Quantity quantity) {
    return kSettings[static_cast<std::size_t>(quantity)];
}

// A value in one of a setting's formats, by its quantity's kind: a flag as "enabled" or
// "disabled", an integer as an int, a real number as a double.
std::string ValueText(const char *format, const ktr7::QuantityInfo &info, double value) {
    if (info.kind == ktr7::Kind::kFlag)
        return Format(format, value != 0.0 ? "enabled" : "disabled");
    if (info.kind == ktr7::Kind::kInteger) return Format(format, static_cast<int>(value));
    return Format(format, value);
}

// Fills a prompt's or a rejection's placeholders with the range's bounds.
std::string WithBounds(const char *format, const ktr7::QuantityInfo &info) {
    return Format(format, static_cast<int>(info.lower), static_cast<int>(info.upper));
}

// The accepted range of a decoder entry, both bounds included.
struct Bounds {
    int64_t lower;
    int64_t upper;
};

constexpr Bounds kDecoderChannel{0, 1};
constexpr Bounds kDecoderChoice{0, 3};

// The next entry as an integral number within bounds, in decimal, "h" or "b" notation. Nothing
// when it is not such a number, lies outside or the input has ended.
std::optional<int64_t> EnterIntegral(Program &program, Bounds bounds) {
    const std::optional<std::string> word = ReadEntryWord(program.console);
    if (!word) return std::nullopt;
    const std::optional<int64_t> entry = ktr7::ParseIntegral(*word, ktr7::Sign::kRefused);
    if (!entry || *entry < bounds.lower || *entry > bounds.upper) return std::nullopt;
    return entry;
}

void WrongValue(Program &program) {
    program.console.Write(kWrongValue);
}

// The output of a decoder axis, by the configuration choice that selects it: the Plain flag is
// set for the choices 2 and 3, the Swapped flag for 1 and 3.
struct AxisTexts {
    const char *x;
    const char *y;
};

constexpr std::array<AxisTexts, 4> kAxisTexts = {{
    {"(X1-X2)/2S", "(Y1-Y2)/2S"},
    {"(X2-X1)/2S", "(Y2-Y1)/2S"},
    {"X1-X2", "Y1-Y2"},
    {"X2-X1", "Y2-Y1"},
}};

// An axis's two flags, by their bits.
struct Axis {
    char name;
    uint8_t plain;
    uint8_t swapped;
};

constexpr Axis kXAxis{'X', ktr7::kDecoderXPlainBit, ktr7::kDecoderXSwappedBit};
constexpr Axis kYAxis{'Y', ktr7::kDecoderYPlainBit, ktr7::kDecoderYSwappedBit};

std::size_t AxisChoice(const ktr7::DecoderFlags &flags, const Axis &axis) {
    const bool plain = flags[ktr7::DecoderFlagIndex(axis.plain)] != 0;
    const bool swapped = flags[ktr7::DecoderFlagIndex(axis.swapped)] != 0;
    return (plain ? 2u : 0u) + (swapped ? 1u : 0u);
}

// The outputs the flags select, as the configuration's line ends.
std::string Outputs(const ktr7::DecoderFlags &flags) {
    return Format("X=%s,\tY=%s,\tS=(X1+X2+Y1+Y2)/4\n", kAxisTexts[AxisChoice(flags, kXAxis)].x,
                  kAxisTexts[AxisChoice(flags, kYAxis)].y);
}

}  // namespace

void ShowSetting(Program &program, ktr7::Quantity quantity) {
    const SettingCommand &command = Command(quantity);
    const ktr7::QuantityInfo &info = ktr7::Info(command.quantity);
    Debug(program, command.getting);
    ktr7::Reading reading;
    if (const ktr7::CallResult call = info.read(reading); call.failed()) {
        return Fail(program, call.function);
    }
    program.console.Write(ValueText(command.reading, info, reading.number));
}

void EnterSetting(Program &program, ktr7::Quantity quantity) {
    const SettingCommand &command = Command(quantity);
    const ktr7::QuantityInfo &info = ktr7::Info(command.quantity);
    Debug(program, command.setting_text);
    program.console.Write(WithBounds(command.prompt, info));
    const std::optional<std::string> word = ReadEntryWord(program.console);
    const std::optional<double> value = word ? ktr7::ParseSetting(info, *word) : std::nullopt;
    if (!value) return program.console.Write(WithBounds(command.rejection, info));
    if (const ktr7::CallResult call = info.write(*value); call.failed()) {
        return Fail(program, call.function);
    }
    Debug(program, ValueText(command.confirmation, info, *value));
}

void GetDecoderConfiguration(Program &program) {
    Debug(program, "Getting decoder configuration:\n");
    ktr7::DecoderFlags flags{};
    if (const ktr7::CallResult call = ktr7::ReadDecoder(flags); call.failed()) {
        return Fail(program, call.function);
    }
    program.console.Write("Decoder configuration: " + Outputs(flags));
}

// One axis at a time: the device's configuration is read every time and written back with only
// the chosen axis changed, so whatever set the other axis survives.
void SetDecoderConfiguration(Program &program) {
    Debug(program, "Setting decoder configuration:\n");
    program.console.Write("Enter the channel number (X=0, Y=1): ");
    const std::optional<int64_t> channel = EnterIntegral(program, kDecoderChannel);
    if (!channel) return WrongValue(program);
    const Axis &chosen = *channel == 0 ? kXAxis : kYAxis;
    const char axis = chosen.name;
    program.console.Write(
        Format("Enter the new decoder configuration ((%c1-%c2)/2S:0, (%c2-%c1)/2S:1, %c1-%c2:2, "
               "%c2-%c1:3): ",
               axis, axis, axis, axis, axis, axis, axis, axis));
    const std::optional<int64_t> choice = EnterIntegral(program, kDecoderChoice);
    if (!choice) return WrongValue(program);

    ktr7::DecoderFlags flags{};
    if (const ktr7::CallResult call = ktr7::ReadDecoder(flags); call.failed()) {
        return Fail(program, call.function);
    }
    flags[ktr7::DecoderFlagIndex(chosen.plain)] = *choice / 2 != 0 ? 1 : 0;
    flags[ktr7::DecoderFlagIndex(chosen.swapped)] = *choice % 2 != 0 ? 1 : 0;
    if (const ktr7::CallResult call = ktr7::WriteDecoder(flags); call.failed()) {
        return Fail(program, call.function);
    }
    Debug(program, "Decoder configuration set: " + Outputs(flags));
}

}  // namespace ktr7test
