/*
 * Answers and takes the protocol's codes for one simulated device by indexing a table of
 * member-function pointers with the code. Each row names an answer method and, for codes that take
 * a payload, a write method that stores into the settings. The constructor starts the uptime,
 * which runs with the description's clock error, and settles the thermal model at its equilibrium.
 * After a write, the live model retargets that equilibrium from the laser's drive. PowerOnUtcUs
 * and Restore turn the uptime into a wall-clock power-on time and back again.
 */
#include "sim_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

#include "byte_order.h"

namespace ostrel {

using ktr7::Code;

namespace {

// The five clocks' frequencies in hertz, codes 0x09 (CPU) to 0x0D (memory).
constexpr std::array<int32_t, 5> kClockHz = {48000000, 24000000, 12000000, 1000000, 96000000};

// Position of code within a run of consecutive codes that starts at first. For example, kClockAdc
// less kClockCpu is 2, which selects 12000000 Hz. Callers rely on each run's codes being numbered
// one after another.
constexpr std::size_t Offset(Code code, Code first) {
    return static_cast<std::size_t>(code) - static_cast<std::size_t>(first);
}

// The laser's settings as fractions of 100 %, each held to what the device library can send.
double Drive(const DeviceSettings &settings) {
    // A laser that is off gives no drive, whatever its intensity and duty cycle hold.
    if (settings.laser_state == 0) return 0.0;
    // Stored values are read as tenths of a percent. Stored values of 550 and 500 give 0.55 × 0.5
    // = 0.275, the factor that scales the thermal rise. Values above a range's upper end count as
    // that upper end.
    const double intensity = std::min(settings.laser_intensity / 1000.0,
                                      double{ktr7::kLaserIntensityRange.upper} / 100.0);
    const double duty_cycle = std::min(settings.laser_duty_cycle / 1000.0,
                                       double{ktr7::kLaserDutyCycleRange.upper} / 100.0);
    return intensity * duty_cycle;
}

// Reads the steady clock for the models' monotonic time and the system clock for wall-clock UTC.
class SystemSimClock final : public SimClock {
  public:
    int64_t MonotonicNs() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t UtcUs() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

// One instance is shared by every caller and built on the first call.
std::shared_ptr<const SimClock> SystemClock() {
    static const auto clock = std::make_shared<const SystemSimClock>();
    return clock;
}

// Answer and Write index this table with the code's value, so row i must hold code i;
// HandlersComplete enforces this order at compile time.
constexpr std::array<SimulatedDevice::Handlers, ktr7::kCommandTable.size()>
    SimulatedDevice::kHandlers = {{
        {Code::kIdentification, &SimulatedDevice::AnswerIdentification, nullptr},
        {Code::kProductId, &SimulatedDevice::AnswerText, nullptr},
        {Code::kProductNumber, &SimulatedDevice::AnswerProductNumber, nullptr},
        {Code::kFirmwareVersion, &SimulatedDevice::AnswerFirmwareVersion, nullptr},
        {Code::kFirmwareDate, &SimulatedDevice::AnswerText, nullptr},
        {Code::kUptime, &SimulatedDevice::AnswerUptime, nullptr},
        {Code::kSupply5V, &SimulatedDevice::AnswerReading, nullptr},
        {Code::kSupply3V, &SimulatedDevice::AnswerReading, nullptr},
        {Code::kTemperature, &SimulatedDevice::AnswerReading, nullptr},
        {Code::kClockCpu, &SimulatedDevice::AnswerClock, nullptr},
        {Code::kClockPeripheral, &SimulatedDevice::AnswerClock, nullptr},
        {Code::kClockAdc, &SimulatedDevice::AnswerClock, nullptr},
        {Code::kClockDac, &SimulatedDevice::AnswerClock, nullptr},
        {Code::kClockMemory, &SimulatedDevice::AnswerClock, nullptr},
        {Code::kLaserState, &SimulatedDevice::AnswerSetting<uint8_t, &DeviceSettings::laser_state>,
         &SimulatedDevice::WriteSetting<uint8_t, &DeviceSettings::laser_state>},
        {Code::kLaserIntensity,
         &SimulatedDevice::AnswerSetting<uint16_t, &DeviceSettings::laser_intensity>,
         &SimulatedDevice::WriteSetting<uint16_t, &DeviceSettings::laser_intensity>},
        {Code::kLaserDutyCycle,
         &SimulatedDevice::AnswerSetting<uint16_t, &DeviceSettings::laser_duty_cycle>,
         &SimulatedDevice::WriteSetting<uint16_t, &DeviceSettings::laser_duty_cycle>},
        {Code::kLaserPhase, &SimulatedDevice::AnswerSetting<int16_t, &DeviceSettings::laser_phase>,
         &SimulatedDevice::WriteSetting<int16_t, &DeviceSettings::laser_phase>},
        {Code::kDetectorAmplification,
         &SimulatedDevice::AnswerSetting<uint16_t, &DeviceSettings::amplification>,
         &SimulatedDevice::WriteSetting<uint16_t, &DeviceSettings::amplification>},
        {Code::kDecoderConfiguration,
         &SimulatedDevice::AnswerSetting<uint8_t, &DeviceSettings::decoder_configuration>,
         &SimulatedDevice::WriteSetting<uint8_t, &DeviceSettings::decoder_configuration>},
    }};

constexpr bool SimulatedDevice::HandlersComplete() {
    if (!ktr7::IsIndexedBy(kHandlers, &Handlers::code)) return false;
    for (const Handlers &row : kHandlers) {
        // Every row needs an answer method, including text codes, whose AnswerText writes nothing.
        if (!row.answer || (row.write != nullptr) != (ktr7::PayloadSize(row.code) > 0))
            return false;
    }
    return true;
}

// The noise seed puts the slot in the low 8 bits. Seed 7 with slot 3 gives 7 << 8 | 3 = 1795.
SimulatedDevice::SimulatedDevice(const DeviceDescription &description, uint64_t seed,
                                 const SimClock &clock)
    : clock_(clock),
      description_(description),
      settings_(description.settings),
      uptime_(description.clock_ppm),
      temperature_(description.thermal.time_constant),
      // One stream per seed and slot: the seed has at most 32 bits.
      noise_(seed << 8 | description.slot) {
    // Both models start from the same instant. An initial uptime of 3600 s is set as 3.6e12 ns.
    const int64_t now = clock_.MonotonicNs();
    uptime_.Set(now, std::llround(description.initial_uptime * kNanosecondsPerSecond));
    temperature_.Settle(EquilibriumTemperature(), now);
}

// A device of another kind answers only identification; every code is known to a KTR-7.
bool SimulatedDevice::Knows(Code code) const {
    return description_.kind == DeviceKind::kKtr7 || code == Code::kIdentification;
}

// For a text code the buffer is left untouched, and the caller reads Text instead.
void SimulatedDevice::Answer(Code code, uint8_t *answer) {
    static_assert(HandlersComplete(),
                  "kHandlers: one row per command code in code order, a write for each payload");
    (this->*kHandlers[static_cast<std::size_t>(code)].answer)(code, answer);
}

const std::string &SimulatedDevice::Text(Code code) const {
    // Any code other than kProductId yields the firmware date, so callers pass only the two text
    // codes.
    return code == Code::kProductId ? description_.product_id : description_.firmware_date;
}

void SimulatedDevice::Write(Code code, const uint8_t *payload) {
    const auto write = kHandlers[static_cast<std::size_t>(code)].write;
    if (!write) return;  // read-only codes are refused before they get here
    (this->*write)(payload);
    // A new drive starts the lag toward the new equilibrium from the current time. Without the
    // live model the equilibrium is the ambient reading, whatever the settings hold.
    if (description_.live) temperature_.Retarget(EquilibriumTemperature(), clock_.MonotonicNs());
}

int64_t SimulatedDevice::PowerOnUtcUs() const {
    const int64_t uptime_ns = uptime_.UptimeNs(clock_.MonotonicNs());
    // RealNs turns the device's uptime back into real time before the microsecond division. A real
    // uptime of one hour therefore moves the power-on time 3.6e9 µs before the wall clock.
    return clock_.UtcUs() - uptime_.RealNs(uptime_ns) / 1000;
}

void SimulatedDevice::Restore(const DeviceSettings &settings, int64_t power_on_utc_us) {
    const int64_t now = clock_.MonotonicNs();
    // A wall clock set back to before the power-on time gives an uptime of 0, not a negative one.
    const int64_t real_us = std::max<int64_t>(0, clock_.UtcUs() - power_on_utc_us);
    // DeviceNs applies the clock error to the real time elapsed since power-on, so the uptime
    // continues as if the device had kept running.
    uptime_.Set(now, uptime_.DeviceNs(real_us * 1000));
    settings_ = settings;
    // The temperature starts settled at the restored settings' equilibrium rather than lagging
    // toward it.
    temperature_.Settle(EquilibriumTemperature(), now);
}

double SimulatedDevice::Temperature() const {
    return temperature_.At(clock_.MonotonicNs());
}

double SimulatedDevice::EquilibriumTemperature() const {
    const double ambient = description_.reading(ReadingId::kTemperature).nominal;
    // With an ambient of 298.15 K, a rise of 15 and a drive of 0.275, the equilibrium is 298.15 +
    // 4.125 = 302.275 K.
    return description_.live ? ambient + description_.thermal.rise * Drive(settings_) : ambient;
}

void SimulatedDevice::AnswerIdentification(Code, uint8_t *answer) {
    ktr7::PutU16(answer, description_.identification);
}

void SimulatedDevice::AnswerProductNumber(Code, uint8_t *answer) {
    ktr7::PutU32(answer, description_.ProductNumber());
}

void SimulatedDevice::AnswerFirmwareVersion(Code, uint8_t *answer) {
    ktr7::PutU16(answer, description_.firmware_version);
}

void SimulatedDevice::AnswerText(Code, uint8_t *) {}  // text answers: Text()

void SimulatedDevice::AnswerUptime(Code, uint8_t *answer) {
    const int64_t uptime_ns = uptime_.UptimeNs(clock_.MonotonicNs());
    const int64_t seconds = uptime_ns / kNanosecondsPerSecond;
    // 1/1024 s, 0 to 1023.
    const int64_t counts = uptime_ns % kNanosecondsPerSecond * 1024 / kNanosecondsPerSecond;
    // The seconds keep only their low 32 bits and wrap past that. The 1/1024 s counts follow at
    // byte 4.
    ktr7::PutU32(answer, static_cast<uint32_t>(seconds & 0xFFFFFFFF));
    ktr7::PutU16(answer + 4, static_cast<uint16_t>(counts));
}

void SimulatedDevice::AnswerReading(Code code, uint8_t *answer) {
    // The cast relies on ReadingId listing 5V, 3V and temperature in the same order as their
    // codes.
    const auto id = static_cast<ReadingId>(Offset(code, Code::kSupply5V));
    const ReadingInfo &info = Info(id);
    const ReadingModel &model = description_.reading(id);
    // A missing reading answers with its marker and no value, even with the live model on.
    if (model.missing) return ktr7::PutU16(answer, info.missing_marker);
    double value = model.nominal;
    if (description_.live) {
        // Under the live model the temperature follows the thermal lag, and noise is added to
        // every reading.
        if (id == ReadingId::kTemperature) value = Temperature();
        value += model.noise * noise_.Next();
    }
    // Rounding to counts and clamping to 0 to largest_raw keeps noise below zero or an overlarge
    // value at the raw range's ends.
    const double raw = std::round(value * info.counts_per_unit);
    ktr7::PutU16(
        answer, static_cast<uint16_t>(std::clamp(raw, 0.0, static_cast<double>(info.largest_raw))));
}

void SimulatedDevice::AnswerClock(Code code, uint8_t *answer) {
    // The clock frequencies are fixed and do not follow the description's clock error.
    ktr7::PutU32(answer, static_cast<uint32_t>(kClockHz[Offset(code, Code::kClockCpu)]));
}

template <typename Field, Field DeviceSettings::*field>
void SimulatedDevice::AnswerSetting(Code, uint8_t *answer) {
    const Field value = settings_.*field;
    // The field's width and sign choose the layout. One byte is sent as it is, laser_phase -45
    // goes out as a signed 16-bit word, and the rest as unsigned words.
    if constexpr (sizeof(Field) == 1) {
        answer[0] = value;
    } else if constexpr (std::is_signed_v<Field>) {
        ktr7::PutS16(answer, value);
    } else {
        ktr7::PutU16(answer, value);
    }
}

template <typename Field, Field DeviceSettings::*field>
void SimulatedDevice::WriteSetting(const uint8_t *payload) {
    // Values are stored as received; Drive clamps intensity and duty cycle when it uses them.
    if constexpr (sizeof(Field) == 1) {
        settings_.*field = payload[0];
    } else if constexpr (std::is_signed_v<Field>) {
        settings_.*field = ktr7::GetS16(payload);
    } else {
        settings_.*field = ktr7::GetU16(payload);
    }
}

}  // namespace ostrel
