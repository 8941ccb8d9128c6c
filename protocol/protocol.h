// The KTR-7's command protocol over the adapter: command codes with their answer and payload
// sizes and what their fields mean (one table, kCommandTable), scales and markers. The device
// library and the simulated device both speak it from here, and the adapter's trace shows it.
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

// How one code is answered and written. answer_size is the fixed answer of a read, or 0 for a
// text answer, whose maximum length is text_length; payload_size is the number of bytes that
// follow the code in a write, 0 for codes that are only read.
struct CommandLayout {
    uint8_t answer_size;
    uint8_t text_length;
    uint8_t payload_size;
};

// What a command's field means in the device's terms, for showing a transfer to a person (the
// adapter's trace): the quantity's name, how its raw field reads, and its unit. A read's answer
// and a write's payload of the same code share the field.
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
    const char *name;  // "laser intensity"
    FieldKind kind;
    double scale;      // units per count of the raw integer
    const char *unit;  // "%"; "" for a plain number
    int32_t missing;   // the raw value that marks a missing reading, or kNoMarker
};

// One row per command code: how it is answered and written, and what its field means.
struct Command {
    Code code;
    CommandLayout layout;
    CommandMeaning meaning;
};

// Two lines a row: the code with its layout, then its meaning.
// clang-format off
inline constexpr std::array<Command, 20> kCommandTable = {{
    // code                         {answer size, text length, payload size}
    //     {name, field, scale, unit, missing marker}
    {Code::kIdentification,         {2, 0, 0},
        {"identification word", FieldKind::kWord, 1.0, "", kNoMarker}},
    {Code::kProductId,              {0, 81, 0},
        {"product identification", FieldKind::kText, 1.0, "", kNoMarker}},
    {Code::kProductNumber,          {4, 0, 0},
        {"product number", FieldKind::kUnsigned, 1.0, "", kNoMarker}},
    {Code::kFirmwareVersion,        {2, 0, 0},
        {"firmware version", FieldKind::kVersion, 1.0, "", kNoMarker}},
    {Code::kFirmwareDate,           {0, 16, 0},
        {"firmware date", FieldKind::kText, 1.0, "", kNoMarker}},
    {Code::kUptime,                 {6, 0, 0},
        {"uptime", FieldKind::kUptime, 1.0 / kUptimeCountsPerSecond, "s", kNoMarker}},
    {Code::kSupply5V,               {2, 0, 0},
        {"5 V supply", FieldKind::kUnsigned, kVoltsPerMillivolt, "V", kSupplyMissing}},
    {Code::kSupply3V,               {2, 0, 0},
        {"3 V supply", FieldKind::kUnsigned, kVoltsPerMillivolt, "V", kSupplyMissing}},
    {Code::kTemperature,            {2, 0, 0},
        {"temperature", FieldKind::kUnsigned, kKelvinPerCount, "K", kTemperatureMissing}},
    {Code::kClockCpu,               {4, 0, 0},
        {"CPU clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker}},
    {Code::kClockPeripheral,        {4, 0, 0},
        {"peripheral clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker}},
    {Code::kClockAdc,               {4, 0, 0},
        {"ADC clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker}},
    {Code::kClockDac,               {4, 0, 0},
        {"DAC clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker}},
    {Code::kClockMemory,            {4, 0, 0},
        {"memory clock", FieldKind::kSigned, 1.0, "Hz", kNoMarker}},
    {Code::kLaserState,             {1, 0, 1},
        {"laser state", FieldKind::kState, 1.0, "", kNoMarker}},
    {Code::kLaserIntensity,         {2, 0, 2},
        {"laser intensity", FieldKind::kUnsigned, kTenth, "%", kNoMarker}},
    {Code::kLaserDutyCycle,         {2, 0, 2},
        {"laser duty cycle", FieldKind::kUnsigned, kTenth, "%", kNoMarker}},
    {Code::kLaserPhase,             {2, 0, 2},
        {"laser phase", FieldKind::kSigned, 1.0, "deg", kNoMarker}},
    {Code::kDetectorAmplification,  {2, 0, 2},
        {"detector amplification", FieldKind::kUnsigned, kTenth, "", kNoMarker}},
    {Code::kDecoderConfiguration,   {1, 0, 1},
        {"decoder configuration", FieldKind::kDecoder, 1.0, "", kNoMarker}},
}};
// clang-format on

static_assert(IsIndexedBy(kCommandTable, &Command::code),
              "kCommandTable must be indexed by command code");

// The layouts alone, taken from the table when compiling: what the device library reads at run
// time. Its binary thus holds none of the names and units, which only the trace shows.
constexpr std::array<CommandLayout, kCommandTable.size()> LayoutsOf(
    const std::array<Command, kCommandTable.size()> &table) {
    std::array<CommandLayout, kCommandTable.size()> layouts{};
    for (std::size_t i = 0; i < table.size(); ++i)
        layouts[i] = table[i].layout;
    return layouts;
}
inline constexpr std::array<CommandLayout, kCommandTable.size()> kCommandLayouts =
    LayoutsOf(kCommandTable);

// The table is indexed by code; a code outside it is not part of the protocol.
constexpr bool IsKnownCode(uint8_t code) {
    return code < kCommandTable.size();
}
constexpr const CommandLayout &Layout(Code code) {
    return kCommandLayouts[static_cast<uint8_t>(code)];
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
constexpr const CommandMeaning &Meaning(Code code) {
    return kCommandTable[static_cast<uint8_t>(code)].meaning;
}

// Each kind of field has the size it is read with: its code's answer, and any payload, hold it.
constexpr bool FieldHasItsSize(const Command &command) {
    const CommandLayout &layout = command.layout;
    const uint8_t size = layout.answer_size;
    const bool payload_fits = layout.payload_size == 0 || layout.payload_size == size;
    switch (command.meaning.kind) {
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
    for (const Command &command : kCommandTable) {
        if (!FieldHasItsSize(command)) return false;
    }
    return true;
}
static_assert(EveryFieldHasItsSize(), "a field's kind must fit its code's answer and payload");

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
inline constexpr uint8_t kDecoderXPlainBit = 0x04;
inline constexpr uint8_t kDecoderYPlainBit = 0x08;
inline constexpr uint8_t kDecoderXSwappedBit = 0x10;
inline constexpr uint8_t kDecoderYSwappedBit = 0x20;

// The decoder configuration's flags by name, in the library's order.
struct DecoderFlagName {
    uint8_t mask;
    const char *name;
};
inline constexpr std::array<DecoderFlagName, 4> kDecoderFlagNames = {{
    {kDecoderXPlainBit, "XPlain"},
    {kDecoderYPlainBit, "YPlain"},
    {kDecoderXSwappedBit, "XSwapped"},
    {kDecoderYSwappedBit, "YSwapped"},
}};

}  // namespace ktr7

#endif  // KTR7_PROTOCOL_H
