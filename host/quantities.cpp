#include "quantities.h"

#include <cmath>

#include "KTR-7.h"
#include "format.h"
#include "indexed_table.h"
#include "version_word.h"

namespace ktr7 {
namespace {

CallResult Called(int32_t result, const char *function) {
    return result == 0 ? CallResult{} : CallResult{result, function};
}

// The library marks a missing supply or temperature reading as -1.0, and the device reports a
// clock it does not have as a negative frequency: any value below 0 (or a NaN) is missing.
void StoreMeasurement(Reading &reading, float value) {
    reading.missing = !(value >= 0.0f);
    reading.number = reading.missing ? 0.0 : static_cast<double>(value);
}

template <int32_t(KTR_7_CALL *kGet)(float *)>
CallResult ReadMeasurement(Reading &reading, const char *function) {
    float value = 0.0f;
    if (const int32_t result = kGet(&value)) return Called(result, function);
    StoreMeasurement(reading, value);
    return {};
}

// Settings are never missing: the device stores what was written.
template <int32_t(KTR_7_CALL *kGet)(float *)>
CallResult ReadSetting(Reading &reading, const char *function) {
    float value = 0.0f;
    if (const int32_t result = kGet(&value)) return Called(result, function);
    reading = Reading{false, static_cast<double>(value), {}};
    return {};
}

CallResult ReadLaserState(Reading &reading) {
    uint8_t enabled = 0;
    if (const int32_t result = KTR_7_GetLaserState(&enabled)) {
        return Called(result, "KTR_7_GetLaserState");
    }
    reading = Reading{false, enabled != 0 ? 1.0 : 0.0, {}};
    return {};
}

CallResult ReadLaserPhase(Reading &reading) {
    int32_t degrees = 0;
    if (const int32_t result = KTR_7_GetLaserPhase(&degrees)) {
        return Called(result, "KTR_7_GetLaserPhase");
    }
    reading = Reading{false, static_cast<double>(degrees), {}};
    return {};
}

// The decoder's four flags in the library's order: XPlain, YPlain, XSwapped, YSwapped.
struct DecoderFlags {
    std::array<uint8_t, 4> flags{};
};
enum DecoderFlag : std::size_t { kXPlain = 0, kYPlain = 1, kXSwapped = 2, kYSwapped = 3 };

CallResult GetDecoder(DecoderFlags &decoder) {
    auto &f = decoder.flags;
    return Called(KTR_7_GetDecoderConfiguration(&f[0], &f[1], &f[2], &f[3]),
                  "KTR_7_GetDecoderConfiguration");
}

template <DecoderFlag kFlag>
CallResult ReadDecoderFlag(Reading &reading) {
    DecoderFlags decoder;
    if (CallResult call = GetDecoder(decoder); call.failed()) return call;
    reading = Reading{false, decoder.flags[kFlag] != 0 ? 1.0 : 0.0, {}};
    return {};
}

// One flag changed: the configuration is read and written back with the other three as the
// device holds them.
template <DecoderFlag kFlag>
CallResult WriteDecoderFlag(double value) {
    DecoderFlags decoder;
    if (CallResult call = GetDecoder(decoder); call.failed()) return call;
    auto &f = decoder.flags;
    f[kFlag] = value != 0.0 ? 1 : 0;
    return Called(KTR_7_SetDecoderConfiguration(f[0], f[1], f[2], f[3]),
                  "KTR_7_SetDecoderConfiguration");
}

CallResult ReadUptime(Reading &reading) {
    double seconds = 0.0;
    if (const int32_t result = KTR_7_GetUptime(&seconds)) {
        return Called(result, "KTR_7_GetUptime");
    }
    reading = Reading{false, seconds, {}};
    return {};
}

// The firmware version word as "major.minor", the way version words are written ("2.03").
CallResult ReadFirmwareVersion(Reading &reading) {
    uint16_t version = 0;
    if (const int32_t result = KTR_7_FW_Ver(&version)) return Called(result, "KTR_7_FW_Ver");
    reading = Reading{false, 0.0, VersionText(version)};
    return {};
}

template <std::size_t kSize, int32_t(KTR_7_CALL *kGet)(char *)>
CallResult ReadText(Reading &reading, const char *function) {
    char text[kSize] = "";
    if (const int32_t result = kGet(text)) return Called(result, function);
    text[kSize - 1] = '\0';
    reading = Reading{false, 0.0, text};
    return {};
}

CallResult ReadProductNumber(Reading &reading) {
    uint32_t number = 0;
    if (const int32_t result = KTR_7_Prod_No(&number)) return Called(result, "KTR_7_Prod_No");
    reading = Reading{false, static_cast<double>(number), {}};
    return {};
}

constexpr auto kNoWrite = nullptr;
constexpr double kNoBound = 0.0;

// The library's name of each call is written beside it, for the failure report.
constexpr std::array<QuantityInfo, kQuantityCount> kTable = {{
    {Quantity::kLaserState, "laser.state", "", "flag", "laser switched on (1) or off (0)",
     Kind::kFlag, 0, Notation::kIntegral, 0, 1, ReadLaserState,
     [](double v) { return Called(KTR_7_SetLaserState(v != 0.0 ? 1 : 0), "KTR_7_SetLaserState"); }},
    {Quantity::kLaserIntensity, "laser.intensity", "%", "percent", "laser intensity", Kind::kReal,
     1, Notation::kDecimal, 1, 100,
     [](Reading &r) { return ReadSetting<KTR_7_GetLaserIntensity>(r, "KTR_7_GetLaserIntensity"); },
     [](double v) {
         return Called(KTR_7_SetLaserIntensity(static_cast<float>(v)), "KTR_7_SetLaserIntensity");
     }},
    {Quantity::kLaserDutyCycle, "laser.duty-cycle", "%", "percent", "laser duty cycle", Kind::kReal,
     1, Notation::kDecimal, 1, 99,
     [](Reading &r) { return ReadSetting<KTR_7_GetLaserDC>(r, "KTR_7_GetLaserDC"); },
     [](double v) { return Called(KTR_7_SetLaserDC(static_cast<float>(v)), "KTR_7_SetLaserDC"); }},
    {Quantity::kLaserPhase, "laser.phase", "deg", "degrees", "laser phase", Kind::kInteger, 0,
     Notation::kIntegral, -180, 180, ReadLaserPhase,
     [](double v) {
         return Called(KTR_7_SetLaserPhase(static_cast<int32_t>(v)), "KTR_7_SetLaserPhase");
     }},
    {Quantity::kDetectorAmplification, "detector.amplification", "", "factor",
     "detector (PSD) amplification factor", Kind::kReal, 1, Notation::kDecimal, 1, 100,
     [](Reading &r) {
         return ReadSetting<KTR_7_GetDetectorAmplification>(r, "KTR_7_GetDetectorAmplification");
     },
     [](double v) {
         return Called(KTR_7_SetDetectorAmplification(static_cast<float>(v)),
                       "KTR_7_SetDetectorAmplification");
     }},
    {Quantity::kDecoderXPlain, "decoder.x.plain", "", "flag",
     "decoder X output is the plain difference X1-X2 (1) or (X1-X2)/2S (0)", Kind::kFlag, 0,
     Notation::kIntegral, 0, 1, ReadDecoderFlag<kXPlain>, WriteDecoderFlag<kXPlain>},
    {Quantity::kDecoderXSwapped, "decoder.x.swapped", "", "flag",
     "decoder X output is X2-X1 (1) or X1-X2 (0)", Kind::kFlag, 0, Notation::kIntegral, 0, 1,
     ReadDecoderFlag<kXSwapped>, WriteDecoderFlag<kXSwapped>},
    {Quantity::kDecoderYPlain, "decoder.y.plain", "", "flag",
     "decoder Y output is the plain difference Y1-Y2 (1) or (Y1-Y2)/2S (0)", Kind::kFlag, 0,
     Notation::kIntegral, 0, 1, ReadDecoderFlag<kYPlain>, WriteDecoderFlag<kYPlain>},
    {Quantity::kDecoderYSwapped, "decoder.y.swapped", "", "flag",
     "decoder Y output is Y2-Y1 (1) or Y1-Y2 (0)", Kind::kFlag, 0, Notation::kIntegral, 0, 1,
     ReadDecoderFlag<kYSwapped>, WriteDecoderFlag<kYSwapped>},
    {Quantity::kSupply5V, "supply.5v", "V", "volts", "5 V supply voltage", Kind::kReal, 3,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_Get5V>(r, "KTR_7_Get5V"); }, kNoWrite},
    {Quantity::kSupply3V, "supply.3v", "V", "volts", "3 V supply voltage", Kind::kReal, 3,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_Get3V>(r, "KTR_7_Get3V"); }, kNoWrite},
    {Quantity::kTemperature, "temperature", "K", "kelvin", "device temperature", Kind::kReal, 2,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_GetTemp>(r, "KTR_7_GetTemp"); }, kNoWrite},
    {Quantity::kClockCpu, "clock.cpu", "Hz", "hertz", "CPU clock frequency", Kind::kInteger, 0,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_GetClkCPU>(r, "KTR_7_GetClkCPU"); }, kNoWrite},
    {Quantity::kClockPeripheral, "clock.peripheral", "Hz", "hertz", "peripheral clock frequency",
     Kind::kInteger, 0, Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_GetClkPer>(r, "KTR_7_GetClkPer"); }, kNoWrite},
    {Quantity::kClockAdc, "clock.adc", "Hz", "hertz", "ADC clock frequency", Kind::kInteger, 0,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_GetClkADC>(r, "KTR_7_GetClkADC"); }, kNoWrite},
    {Quantity::kClockDac, "clock.dac", "Hz", "hertz", "DAC clock frequency", Kind::kInteger, 0,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_GetClkDAC>(r, "KTR_7_GetClkDAC"); }, kNoWrite},
    {Quantity::kClockMemory, "clock.memory", "Hz", "hertz", "memory clock frequency",
     Kind::kInteger, 0, Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_GetClkMem>(r, "KTR_7_GetClkMem"); }, kNoWrite},
    {Quantity::kUptime, "uptime", "s", "seconds", "time since the device started", Kind::kReal, 3,
     Notation::kReadOnly, kNoBound, kNoBound, ReadUptime, kNoWrite},
    {Quantity::kFirmwareVersion, "firmware.version", "", "major.minor", "firmware version",
     Kind::kText, 0, Notation::kReadOnly, kNoBound, kNoBound, ReadFirmwareVersion, kNoWrite},
    {Quantity::kFirmwareDate, "firmware.date", "", "text", "firmware date", Kind::kText, 0,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadText<KTR_7_FW_DATE_SIZE, KTR_7_FW_Date>(r, "KTR_7_FW_Date"); },
     kNoWrite},
    {Quantity::kProductId, "product.id", "", "text", "product identification", Kind::kText, 0,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadText<KTR_7_PROD_ID_SIZE, KTR_7_Prod_ID>(r, "KTR_7_Prod_ID"); },
     kNoWrite},
    {Quantity::kProductNumber, "product.number", "", "number", "product number", Kind::kInteger, 0,
     Notation::kReadOnly, kNoBound, kNoBound, ReadProductNumber, kNoWrite},
}};

static_assert(IsIndexedBy(kTable, &QuantityInfo::id), "kTable must be indexed by Quantity");

}  // namespace

const std::array<QuantityInfo, kQuantityCount> &Quantities() {
    return kTable;
}

const QuantityInfo &Info(Quantity id) {
    return kTable[static_cast<std::size_t>(id)];
}

const QuantityInfo *FindQuantity(std::string_view name) {
    for (const QuantityInfo &info : kTable) {
        if (name == info.name) return &info;
    }
    return nullptr;
}

bool InRange(const QuantityInfo &info, double value) {
    return info.writable() && value >= info.lower && value <= info.upper;
}

double AtResolution(const QuantityInfo &info, double number) {
    const double scale = std::pow(10.0, info.decimals);
    return std::round(number * scale) / scale + 0.0;  // + 0.0: no "-0.000" for a tiny negative
}

std::string FormatNumber(const QuantityInfo &info, double number) {
    return Format("%.*f", info.decimals, AtResolution(info, number));
}

}  // namespace ktr7
