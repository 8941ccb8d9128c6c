/*
 * Describes every quantity of the device in one table indexed by Quantity, each entry pairing its
 * name, unit, notation and operator's range with a reader, an optional writer and optional alarm
 * limits. Readers call the device library and fill a Reading; each call returns a CallResult that
 * names the failing library function for the failure report. Decoder flags go through the whole
 * four-flag configuration, so writing one flag is a read, change and write of all four.
 * Compile-time checks keep the table in Quantity order and each writable range inside the range
 * the library clamps to. Lookup by id indexes the table directly, and lookup by name scans it.
 */
#include "quantities.h"

#include <cmath>
#include <utility>

#include "KTR-7.h"
#include "decoder.h"
#include "format.h"
#include "indexed_table.h"
#include "protocol.h"
#include "version_word.h"

namespace ktr7 {
namespace {

// Maps the library's result code to a CallResult: 0 is success, and any other code is a failure
// carrying that code and the function's name.
CallResult Called(int32_t result, const char *function) {
    return result == 0 ? CallResult{} : CallResult{result, function};
}

void StoreMeasurement(Reading &reading, float value) {
    // A missing measurement stores 0.0 rather than the value the library returned, so only the
    // missing flag tells it apart.
    reading.missing = IsMissingMeasurement(static_cast<double>(value));
    reading.number = reading.missing ? 0.0 : static_cast<double>(value);
}

// kGet is fixed at compile time, so each table entry gets its own reader for one library getter.
template <int32_t(KTR_7_CALL *kGet)(float *)>
CallResult ReadMeasurement(Reading &reading, const char *function) {
    float value = 0.0f;
    // On a nonzero result the reading is left as it was; StoreMeasurement runs only after success.
    if (const int32_t result = kGet(&value)) return Called(result, function);
    StoreMeasurement(reading, value);
    return {};
}

// Settings are never missing: the device stores what was written.
template <int32_t(KTR_7_CALL *kGet)(float *)>
CallResult ReadSetting(Reading &reading, const char *function) {
    float value = 0.0f;
    if (const int32_t result = kGet(&value)) return Called(result, function);
    // The whole Reading is replaced, so any text from an earlier reading is cleared.
    reading = Reading{false, static_cast<double>(value), {}};
    return {};
}

CallResult ReadLaserState(Reading &reading) {
    uint8_t enabled = 0;
    if (const int32_t result = KTR_7_GetLaserState(&enabled)) {
        return Called(result, "KTR_7_GetLaserState");
    }
    // Any nonzero state from the library counts as on, so the number is exactly 0 or 1, the flag's
    // range.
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

// The decoder.h static_assert gives each of the four masks a place, so DecoderFlagIndex(kMask) is
// always within the array here.
template <uint8_t kMask>
CallResult ReadDecoderFlag(Reading &reading) {
    DecoderFlags flags{};
    if (CallResult call = ReadDecoder(flags); call.failed()) return call;
    reading = Reading{false, flags[DecoderFlagIndex(kMask)] != 0 ? 1.0 : 0.0, {}};
    return {};
}

// One flag changed: the configuration is read and written back with the other three as the
// device holds them.
template <uint8_t kMask>
CallResult WriteDecoderFlag(double value) {
    DecoderFlags flags{};
    // If the read fails, nothing is written, so the other three flags are never replaced by
    // guesses.
    if (CallResult call = ReadDecoder(flags); call.failed()) return call;
    // Any nonzero value sets the flag, so 0.5 writes 1; the other three flags go back exactly as
    // read.
    flags[DecoderFlagIndex(kMask)] = value != 0.0 ? 1 : 0;
    return WriteDecoder(flags);
}

CallResult ReadUptime(Reading &reading) {
    double seconds = 0.0;
    if (const int32_t result = KTR_7_GetUptime(&seconds)) {
        return Called(result, "KTR_7_GetUptime");
    }
    reading = Reading{false, seconds, {}};
    return {};
}

// The firmware version word as "major.minor", the way version words are written ("2.03"), and as
// the word itself for a program that writes it otherwise.
CallResult ReadFirmwareVersion(Reading &reading) {
    uint16_t version = 0;
    if (const int32_t result = KTR_7_FW_Ver(&version)) return Called(result, "KTR_7_FW_Ver");
    reading = Reading{false, static_cast<double>(version), VersionText(version)};
    return {};
}

template <std::size_t kSize, int32_t(KTR_7_CALL *kGet)(char *)>
CallResult ReadText(Reading &reading, const char *function) {
    // The buffer size is the library's own constant for that call, and the last byte is forced to
    // a terminator afterwards, so the text ends within the buffer even if the library filled every
    // byte.
    char text[kSize] = "";
    if (const int32_t result = kGet(text)) return Called(result, function);
    text[kSize - 1] = '\0';
    // A text reading carries 0.0 as its number.
    reading = Reading{false, 0.0, text};
    return {};
}

CallResult ReadProductNumber(Reading &reading) {
    uint32_t number = 0;
    if (const int32_t result = KTR_7_Prod_No(&number)) return Called(result, "KTR_7_Prod_No");
    // Every 32-bit product number converts to double without loss.
    reading = Reading{false, static_cast<double>(number), {}};
    return {};
}

// kNoWrite leaves a read-only quantity without a writer, and kNoBound fills its two unused bounds.
constexpr auto kNoWrite = nullptr;
constexpr double kNoBound = 0.0;

// The operator's ranges of the settings, from the ranges the library clamps to (protocol.h). The
// intensity's is narrower on purpose: an entry above 100 % is a typing error to refuse, not a
// value to send.
constexpr double kIntensityLower = kLaserIntensityRange.lower;
constexpr double kIntensityUpper = 100.0;
// Apart from the intensity, the operator's ranges are the library's ranges unchanged.
constexpr double kDutyCycleLower = kLaserDutyCycleRange.lower;
constexpr double kDutyCycleUpper = kLaserDutyCycleRange.upper;
constexpr double kPhaseLower = kLaserPhaseMin;
constexpr double kPhaseUpper = kLaserPhaseMax;
constexpr double kAmplificationLower = kAmplificationRange.lower;
constexpr double kAmplificationUpper = kAmplificationRange.upper;

// Alarm limits: a nominal value give or take a percentage.
constexpr AlarmLimits Within(double nominal, double percent) {
    // The leading true marks the limits as set. Within(5.0, 5.0) gives 4.75 to 5.25, and
    // Within(3.3, 5.0) gives 3.135 to 3.465.
    return {true, nominal * (1.0 - percent / 100.0), nominal * (1.0 + percent / 100.0)};
}

// Alarm limits of a temperature, given in degrees Celsius.
constexpr AlarmLimits CelsiusFromTo(double lower, double upper) {
    // The temperature is read in kelvin, so the Celsius limits are shifted by
    // kZeroCelsiusInKelvin; CelsiusFromTo(0.0, 60.0) spans that offset to that offset plus 60.
    return {true, kZeroCelsiusInKelvin + lower, kZeroCelsiusInKelvin + upper};
}

// The library's name of each call is written beside it, for the failure report.
constexpr std::array<QuantityInfo, kQuantityCount> kTable = {{
    {Quantity::kLaserState, "laser.state", "", "flag", "laser switched on (1) or off (0)",
     Kind::kFlag, 0, Notation::kIntegral, 0, 1, ReadLaserState,
     [](double v) { return Called(KTR_7_SetLaserState(v != 0.0 ? 1 : 0), "KTR_7_SetLaserState"); }},
    {Quantity::kLaserIntensity, "laser.intensity", "%", "percent", "laser intensity", Kind::kReal,
     1, Notation::kDecimal, kIntensityLower, kIntensityUpper,
     [](Reading &r) { return ReadSetting<KTR_7_GetLaserIntensity>(r, "KTR_7_GetLaserIntensity"); },
     [](double v) {
         // The setting is narrowed to float, the type the library takes; a value that ParseSetting
         // read as a float comes back unchanged.
         return Called(KTR_7_SetLaserIntensity(static_cast<float>(v)), "KTR_7_SetLaserIntensity");
     }},
    {Quantity::kLaserDutyCycle, "laser.duty-cycle", "%", "percent", "laser duty cycle", Kind::kReal,
     1, Notation::kDecimal, kDutyCycleLower, kDutyCycleUpper,
     [](Reading &r) { return ReadSetting<KTR_7_GetLaserDC>(r, "KTR_7_GetLaserDC"); },
     [](double v) { return Called(KTR_7_SetLaserDC(static_cast<float>(v)), "KTR_7_SetLaserDC"); }},
    {Quantity::kLaserPhase, "laser.phase", "deg", "degrees", "laser phase", Kind::kInteger, 0,
     Notation::kIntegral, kPhaseLower, kPhaseUpper, ReadLaserPhase,
     [](double v) {
         // The conversion truncates toward zero; whole-number entries such as -45 pass through
         // unchanged.
         return Called(KTR_7_SetLaserPhase(static_cast<int32_t>(v)), "KTR_7_SetLaserPhase");
     }},
    {Quantity::kDetectorAmplification, "detector.amplification", "", "factor",
     "detector (PSD) amplification factor", Kind::kReal, 1, Notation::kDecimal, kAmplificationLower,
     kAmplificationUpper,
     [](Reading &r) {
         // The library's function name goes with the call, so a failure report names the exact
         // getter.
         return ReadSetting<KTR_7_GetDetectorAmplification>(r, "KTR_7_GetDetectorAmplification");
     },
     [](double v) {
         // The setting is narrowed to float like the other decimal settings.
         return Called(KTR_7_SetDetectorAmplification(static_cast<float>(v)),
                       "KTR_7_SetDetectorAmplification");
     }},
    {Quantity::kDecoderXPlain, "decoder.x.plain", "", "flag",
     "decoder X output is the plain difference X1-X2 (1) or (X1-X2)/2S (0)", Kind::kFlag, 0,
     Notation::kIntegral, 0, 1, ReadDecoderFlag<kDecoderXPlainBit>,
     WriteDecoderFlag<kDecoderXPlainBit>},
    {Quantity::kDecoderXSwapped, "decoder.x.swapped", "", "flag",
     "decoder X output is X2-X1 (1) or X1-X2 (0)", Kind::kFlag, 0, Notation::kIntegral, 0, 1,
     ReadDecoderFlag<kDecoderXSwappedBit>, WriteDecoderFlag<kDecoderXSwappedBit>},
    {Quantity::kDecoderYPlain, "decoder.y.plain", "", "flag",
     "decoder Y output is the plain difference Y1-Y2 (1) or (Y1-Y2)/2S (0)", Kind::kFlag, 0,
     Notation::kIntegral, 0, 1, ReadDecoderFlag<kDecoderYPlainBit>,
     WriteDecoderFlag<kDecoderYPlainBit>},
    {Quantity::kDecoderYSwapped, "decoder.y.swapped", "", "flag",
     "decoder Y output is Y2-Y1 (1) or Y1-Y2 (0)", Kind::kFlag, 0, Notation::kIntegral, 0, 1,
     ReadDecoderFlag<kDecoderYSwappedBit>, WriteDecoderFlag<kDecoderYSwappedBit>},
    {Quantity::kSupply5V, "supply.5v", "V", "volts", "5 V supply voltage", Kind::kReal, 3,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_Get5V>(r, "KTR_7_Get5V"); }, kNoWrite,
     Within(5.0, 5.0)},
    {Quantity::kSupply3V, "supply.3v", "V", "volts", "3 V supply voltage", Kind::kReal, 3,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_Get3V>(r, "KTR_7_Get3V"); }, kNoWrite,
     Within(3.3, 5.0)},
    {Quantity::kTemperature, "temperature", "K", "kelvin", "device temperature", Kind::kReal, 2,
     Notation::kReadOnly, kNoBound, kNoBound,
     [](Reading &r) { return ReadMeasurement<KTR_7_GetTemp>(r, "KTR_7_GetTemp"); }, kNoWrite,
     CelsiusFromTo(0.0, 60.0)},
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

// Info indexes kTable directly by the enum's value, so entries must stay in Quantity order; this
// check fails the build when they do not.
static_assert(IsIndexedBy(kTable, &QuantityInfo::id), "kTable must be indexed by Quantity");

// The range the library clamps a setting to; a flag is 0 or 1 (the library takes any other value
// as 1).
constexpr std::pair<double, double> LibraryRange(Quantity id) {
    // The four numeric settings have their own library ranges; every other quantity falls to 0 to
    // 1, which suits the flags, and read-only quantities are skipped by the caller.
    switch (id) {
        case Quantity::kLaserIntensity:
            return {kLaserIntensityRange.lower, kLaserIntensityRange.upper};
        case Quantity::kLaserDutyCycle:
            return {kLaserDutyCycleRange.lower, kLaserDutyCycleRange.upper};
        case Quantity::kLaserPhase:
            return {kLaserPhaseMin, kLaserPhaseMax};
        case Quantity::kDetectorAmplification:
            return {kAmplificationRange.lower, kAmplificationRange.upper};
        default:
            return {0.0, 1.0};
    }
}

// Every operator's range lies within the library's, so that nothing an operator enters is
// clamped into another value.
constexpr bool RangesWithinTheLibrarys() {
    // Read-only quantities are skipped, since they are never written.
    for (const QuantityInfo &info : kTable) {
        if (!info.writable()) continue;
        const auto [lower, upper] = LibraryRange(info.id);
        // Each writable range must lie inside the library's and must not be empty. For example,
        // the intensity's 0 to 100 must fit within kLaserIntensityRange, and a lower bound above
        // the upper would refuse every entry.
        if (!(info.lower >= lower && info.upper <= upper && info.lower <= info.upper)) return false;
    }
    return true;
}
// A table edit that widens a range past the library's stops the build.
static_assert(RangesWithinTheLibrarys(), "a setting's range must lie within the library's");

}  // namespace

const std::array<QuantityInfo, kQuantityCount> &Quantities() {
    // The table is a namespace-scope constant, so the reference stays valid for the whole run.
    return kTable;
}

const QuantityInfo &Info(Quantity id) {
    // There is no bounds check: id must be one of the kQuantityCount enumerators.
    return kTable[static_cast<std::size_t>(id)];
}

const QuantityInfo *FindQuantity(std::string_view name) {
    // The scan compares names exactly and is case-sensitive, and the first match wins, so
    // "laser.phase" finds the phase entry and "Laser.Phase" finds nothing.
    for (const QuantityInfo &info : kTable) {
        if (name == info.name) return &info;
    }
    // An unknown name gives nullptr, which callers must check before use.
    return nullptr;
}

bool InRange(const QuantityInfo &info, double value) {
    // Both bounds are inclusive. Any read-only quantity is refused whatever the value, and NaN
    // fails both comparisons, so it is refused as well.
    return info.writable() && value >= info.lower && value <= info.upper;
}

double AtResolution(const QuantityInfo &info, double number) {
    // The number is rounded half away from zero at the quantity's decimals. With 3 decimals,
    // 4.99951 becomes 5 and 0.0004 becomes 0; with 0 decimals, 2.5 becomes 3.
    const double scale = std::pow(10.0, info.decimals);
    return std::round(number * scale) / scale + 0.0;  // + 0.0: no "-0.000" for a tiny negative
}

std::string FormatNumber(const QuantityInfo &info, double number) {
    // Rounding comes first, so the printed digits agree with AtResolution's number. A temperature
    // of 296.154 with 2 decimals prints as "296.15".
    return Format("%.*f", info.decimals, AtResolution(info, number));
}

}  // namespace ktr7
