// The KTR-7's command protocol over the adapter: command codes, answer and payload sizes,
// scales and markers. The device library and the simulated device both speak it from here.
//
// Every exchange starts with a one-byte command code. A read sends the code alone and takes a
// fixed-size answer or a text back; a write sends the code with its payload. Fields wider than
// one byte are little-endian (byte_order.h).
#ifndef KTR7_PROTOCOL_H
#define KTR7_PROTOCOL_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "indexed_table.h"

namespace ktr7 {

enum class Code : uint8_t {
    kIdentification = 0x00,
    kProductId = 0x01,
    kProductNumber = 0x02,
    kFirmwareVersion = 0x03,
    kFirmwareDate = 0x04,
    kUptime = 0x05,
    kSupply5V = 0x06,
    kSupply3V = 0x07,
    kTemperature = 0x08,
    kClockCpu = 0x09,
    kClockPeripheral = 0x0A,
    kClockAdc = 0x0B,
    kClockDac = 0x0C,
    kClockMemory = 0x0D,
    kLaserState = 0x0E,
    kLaserIntensity = 0x0F,
    kLaserDutyCycle = 0x10,
    kLaserPhase = 0x11,
    kDetectorAmplification = 0x12,
    kDecoderConfiguration = 0x13,
};

// How one code is answered and written. answer_size is the fixed answer of a read, or 0 for a
// text answer, whose maximum length is text_length; payload_size is the number of bytes that
// follow the code in a write, 0 for codes that are only read.
struct CommandLayout {
    Code code;
    uint8_t answer_size;
    uint8_t text_length;
    uint8_t payload_size;
};

inline constexpr std::array<CommandLayout, 20> kCommandTable = {{
    {Code::kIdentification, 2, 0, 0},
    {Code::kProductId, 0, 81, 0},
    {Code::kProductNumber, 4, 0, 0},
    {Code::kFirmwareVersion, 2, 0, 0},
    {Code::kFirmwareDate, 0, 16, 0},
    {Code::kUptime, 6, 0, 0},
    {Code::kSupply5V, 2, 0, 0},
    {Code::kSupply3V, 2, 0, 0},
    {Code::kTemperature, 2, 0, 0},
    {Code::kClockCpu, 4, 0, 0},
    {Code::kClockPeripheral, 4, 0, 0},
    {Code::kClockAdc, 4, 0, 0},
    {Code::kClockDac, 4, 0, 0},
    {Code::kClockMemory, 4, 0, 0},
    {Code::kLaserState, 1, 0, 1},
    {Code::kLaserIntensity, 2, 0, 2},
    {Code::kLaserDutyCycle, 2, 0, 2},
    {Code::kLaserPhase, 2, 0, 2},
    {Code::kDetectorAmplification, 2, 0, 2},
    {Code::kDecoderConfiguration, 1, 0, 1},
}};

// The table is indexed by code; a code outside it is not part of the protocol.
constexpr bool IsKnownCode(uint8_t code) {
    return code < kCommandTable.size();
}
constexpr const CommandLayout &Layout(Code code) {
    return kCommandTable[static_cast<uint8_t>(code)];
}
constexpr uint8_t AnswerSize(Code code) {
    return Layout(code).answer_size;
}
constexpr uint8_t TextLength(Code code) {
    return Layout(code).text_length;
}
constexpr uint8_t PayloadSize(Code code) {
    return Layout(code).payload_size;
}

static_assert(IsIndexedBy(kCommandTable, &CommandLayout::code),
              "kCommandTable must be indexed by command code");

// The answer to kIdentification that identifies a KTR-7 (bytes 0x58, 0x96).
inline constexpr uint16_t kIdentificationWord = 0x9658;

// Markers for a missing reading, compared on the raw field.
inline constexpr uint16_t kSupplyMissing = 0x8000;
inline constexpr uint16_t kTemperatureMissing = 0xFFFF;

// Scales of the raw fields.
inline constexpr double kVoltsPerMillivolt = 0.001;
inline constexpr double kKelvinPerCount = 0.01;
inline constexpr double kUptimeCountsPerSecond = 1024.0;
inline constexpr double kTenth = 0.1;

// Legal ranges of the settings: a value outside is clamped into its range before it is written.
// The float bounds are single precision, like the caller's value they are compared with.
struct FloatRange {
    float lower;
    float upper;
};
inline constexpr FloatRange kLaserIntensityRange{1.0f, 200.0f};  // percent
inline constexpr FloatRange kLaserDutyCycleRange{1.0f, 99.0f};   // percent
inline constexpr FloatRange kAmplificationRange{1.0f, 100.0f};   // factor
inline constexpr int32_t kLaserPhaseMin = -180;                  // degrees
inline constexpr int32_t kLaserPhaseMax = 180;
inline constexpr double kTenthsPerUnit = 10.0;

// Decoder configuration byte: bits 2 to 5; all other bits are sent as 0 and ignored on reading.
inline constexpr uint8_t kDecoderXPlain = 0x04;
inline constexpr uint8_t kDecoderYPlain = 0x08;
inline constexpr uint8_t kDecoderXSwapped = 0x10;
inline constexpr uint8_t kDecoderYSwapped = 0x20;

// What each command's field means in the device's terms, for showing a transfer to a person (the
// adapter's trace): the quantity's name, how its raw field reads, and its unit. A read's answer
// and a write's payload of the same code share the field (the sizes are in kCommandTable).
enum class FieldKind : uint8_t {
    kWord,      // unsigned 16-bit, shown in hexadecimal (the identification word)
    kText,      // zero-terminated characters
    kUnsigned,  // unsigned integer of the field's size, times the scale
    kSigned,    // two's complement integer of the field's size, times the scale
    kVersion,   // high byte major, low byte minor in hundredths
    kUptime,    // unsigned 32-bit whole seconds, then unsigned 16-bit count of 1/1024 s
    kState,     // 0 disabled, any other value enabled
    kDecoder,   // the decoder configuration's flag bits
};

inline constexpr int32_t kNoMarker = -1;

struct CommandMeaning {
    Code code;
    const char *name;  // "laser intensity"
    FieldKind kind;
    double scale;      // units per count of the raw integer
    const char *unit;  // "%"; "" for a plain number
    int32_t missing;   // the raw value that marks a missing reading, or kNoMarker
};

inline constexpr std::array<CommandMeaning, 20> kCommandMeanings = {{
    {Code::kIdentification, "identification word", FieldKind::kWord, 1.0, "", kNoMarker},
    {Code::kProductId, "product identification", FieldKind::kText, 1.0, "", kNoMarker},
    {Code::kProductNumber, "product number", FieldKind::kUnsigned, 1.0, "", kNoMarker},
    {Code::kFirmwareVersion, "firmware version", FieldKind::kVersion, 1.0, "", kNoMarker},
    {Code::kFirmwareDate, "firmware date", FieldKind::kText, 1.0, "", kNoMarker},
    {Code::kUptime, "uptime", FieldKind::kUptime, 1.0 / kUptimeCountsPerSecond, "s", kNoMarker},
    {Code::kSupply5V, "5 V supply", FieldKind::kUnsigned, kVoltsPerMillivolt, "V", kSupplyMissing},
    {Code::kSupply3V, "3 V supply", FieldKind::kUnsigned, kVoltsPerMillivolt, "V", kSupplyMissing},
    {Code::kTemperature, "temperature", FieldKind::kUnsigned, kKelvinPerCount, "K",
     kTemperatureMissing},
    {Code::kClockCpu, "CPU clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker},
    {Code::kClockPeripheral, "peripheral clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker},
    {Code::kClockAdc, "ADC clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker},
    {Code::kClockDac, "DAC clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker},
    {Code::kClockMemory, "memory clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker},
    {Code::kLaserState, "laser state", FieldKind::kState, 1.0, "", kNoMarker},
    {Code::kLaserIntensity, "laser intensity", FieldKind::kUnsigned, kTenth, "%", kNoMarker},
    {Code::kLaserDutyCycle, "laser duty cycle", FieldKind::kUnsigned, kTenth, "%", kNoMarker},
    {Code::kLaserPhase, "laser phase", FieldKind::kSigned, 1.0, "deg", kNoMarker},
    {Code::kDetectorAmplification, "detector amplification", FieldKind::kUnsigned, kTenth, "",
     kNoMarker},
    {Code::kDecoderConfiguration, "decoder configuration", FieldKind::kDecoder, 1.0, "", kNoMarker},
}};

constexpr const CommandMeaning &Meaning(Code code) {
    return kCommandMeanings[static_cast<uint8_t>(code)];
}

static_assert(IsIndexedBy(kCommandMeanings, &CommandMeaning::code, kCommandTable.size()),
              "kCommandMeanings must be indexed by command code");

// Each kind of field has the size it is read with: its code's answer, and any payload, hold it.
constexpr bool FieldHasItsSize(const CommandMeaning &meaning) {
    const CommandLayout &layout = Layout(meaning.code);
    const uint8_t size = layout.answer_size;
    const bool payload_fits = layout.payload_size == 0 || layout.payload_size == size;
    switch (meaning.kind) {
        case FieldKind::kText:
            return size == 0 && layout.text_length > 0 && layout.payload_size == 0;
        case FieldKind::kUnsigned:
        case FieldKind::kSigned:
            return (size == 1 || size == 2 || size == 4) && payload_fits;
        case FieldKind::kWord:
        case FieldKind::kVersion:
            return size == 2 && payload_fits;
        case FieldKind::kUptime:
            return size == 6 && payload_fits;
        case FieldKind::kState:
        case FieldKind::kDecoder:
            return size == 1 && payload_fits;
    }
    return false;
}

constexpr bool EveryFieldHasItsSize() {
    for (const CommandMeaning &meaning : kCommandMeanings) {
        if (!FieldHasItsSize(meaning)) return false;
    }
    return true;
}
static_assert(EveryFieldHasItsSize(), "a field's kind must fit its code's answer and payload");

// The decoder configuration's flags by name, in the library's order.
struct DecoderFlagName {
    uint8_t mask;
    const char *name;
};
inline constexpr std::array<DecoderFlagName, 4> kDecoderFlagNames = {{
    {kDecoderXPlain, "XPlain"},
    {kDecoderYPlain, "YPlain"},
    {kDecoderXSwapped, "XSwapped"},
    {kDecoderYSwapped, "YSwapped"},
}};

}  // namespace ktr7

#endif  // KTR7_PROTOCOL_H
