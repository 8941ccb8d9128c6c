// The quantity table on the simulated adapter: every quantity reads as the device holds it, at
// its resolution; every writable one reads back what was written; a decoder flag changes alone; a
// missing reading is marked, by the rule for any measurement; the alarm limits; a failing call is
// named with its result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "Ostrel.h"
#include "instance.h"
#include "number_parse.h"
#include "quantities.h"
#include "support/adapter_config.h"

namespace {

using ktr7::FindQuantity;
using ktr7::FormatNumber;
using ktr7::Info;
using ktr7::Quantities;
using ktr7::Quantity;
using ktr7::QuantityInfo;
using ktr7::Reading;

// Starts a fresh simulated backplane with the adapter variables given.
void Start(const std::map<std::string, std::string> &variables = {}) {
    ostrel::ResetInstance(testsupport::ConfigFrom(variables));
    ASSERT_EQ(Ostrel_Open(), 0) << Ostrel_IO_ErrorMessage();
}

// The reading as text: its number at the quantity's resolution, its text, or "missing".
std::string Read(const QuantityInfo &info) {
    Reading reading;
    const ktr7::CallResult call = info.read(reading);
    EXPECT_FALSE(call.failed()) << info.name << ": " << call.function;
    if (reading.missing) return "missing";
    return info.kind == ktr7::Kind::kText ? reading.text : FormatNumber(info, reading.number);
}

std::string Read(const char *name) {
    const QuantityInfo *info = FindQuantity(name);
    EXPECT_NE(info, nullptr) << name;
    return info ? Read(*info) : "";
}

TEST(Quantities, NamesAreUniqueAndFound) {
    std::set<std::string> names;
    for (const QuantityInfo &info : Quantities()) {
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
        EXPECT_EQ(FindQuantity(info.name), &info);
        EXPECT_EQ(&Info(info.id), &info);
        EXPECT_EQ(info.writable(), info.write != nullptr) << info.name;
    }
    EXPECT_EQ(FindQuantity("laser"), nullptr);
    EXPECT_EQ(FindQuantity("Laser.State"), nullptr);
}

TEST(Quantities, RangesRefuseWhatLiesOutsideAndWhatIsNoNumber) {
    const QuantityInfo &intensity = Info(Quantity::kLaserIntensity);
    const QuantityInfo &phase = Info(Quantity::kLaserPhase);
    EXPECT_TRUE(InRange(intensity, 1.0));
    EXPECT_TRUE(InRange(intensity, 100.0));
    EXPECT_FALSE(InRange(intensity, 0.99));
    EXPECT_FALSE(InRange(intensity, 100.01));  // the library would clamp up to 200
    EXPECT_FALSE(InRange(intensity, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(InRange(intensity, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(InRange(phase, -180.0));
    EXPECT_FALSE(InRange(phase, 181.0));
    EXPECT_FALSE(InRange(Info(Quantity::kUptime), 0.0));  // read-only
}

// A setting from text as KTR-7-Test's entries take it: the quantity's notation, then its range.
TEST(Quantities, SettingsAreTakenFromTextInTheirNotationAndRange) {
    struct Case {
        Quantity quantity;
        const char *word;
        std::optional<double> value;
    };
    const Case cases[] = {
        {Quantity::kLaserState, "1", 1},
        {Quantity::kLaserState, "1b", 1},
        {Quantity::kLaserState, "0h", 0},
        {Quantity::kLaserState, "2", std::nullopt},
        {Quantity::kLaserState, "-FFFFFFFFh", std::nullopt},  // no wrap into the range
        {Quantity::kLaserState, "on", std::nullopt},
        {Quantity::kLaserPhase, "-2Dh", -45},
        {Quantity::kLaserPhase, "+180", 180},
        {Quantity::kLaserPhase, "FFFFFF4Ch", std::nullopt},
        {Quantity::kLaserPhase, "4294967295", std::nullopt},
        {Quantity::kLaserIntensity, "55.5", static_cast<double>(55.5f)},
        {Quantity::kLaserIntensity, "1e2", 100},
        {Quantity::kLaserIntensity, "100.5", std::nullopt},
        {Quantity::kLaserIntensity, "64h", std::nullopt},  // floats are decimal
        {Quantity::kLaserIntensity, "nan", std::nullopt},
        {Quantity::kLaserDutyCycle, "99.5", std::nullopt},
        {Quantity::kDetectorAmplification, "inf", std::nullopt},
        {Quantity::kUptime, "1", std::nullopt},  // read-only
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ktr7::ParseSetting(Info(c.quantity), c.word), c.value)
            << Info(c.quantity).name << " '" << c.word << "'";
    }
}

TEST(Quantities, NumbersAreWrittenAtTheDevicesResolution) {
    EXPECT_EQ(FormatNumber(Info(Quantity::kSupply5V), static_cast<double>(5.012f)), "5.012");
    EXPECT_EQ(FormatNumber(Info(Quantity::kTemperature), static_cast<double>(298.15f)), "298.15");
    EXPECT_EQ(FormatNumber(Info(Quantity::kLaserIntensity), static_cast<double>(12.3f)), "12.3");
    EXPECT_EQ(FormatNumber(Info(Quantity::kClockCpu), 48000000.0), "48000000");
    EXPECT_EQ(FormatNumber(Info(Quantity::kUptime), -0.0001), "0.000");
    EXPECT_EQ(ktr7::AtResolution(Info(Quantity::kSupply3V), static_cast<double>(3.301f)), 3.301);
}

TEST(Quantities, EveryQuantityReadsAsTheDeviceHoldsIt) {
    Start();
    const std::pair<const char *, const char *> expected[] = {
        {"laser.state", "0"},
        {"laser.intensity", "50.0"},
        {"laser.duty-cycle", "50.0"},
        {"laser.phase", "0"},
        {"detector.amplification", "1.0"},
        {"decoder.x.plain", "0"},
        {"decoder.x.swapped", "0"},
        {"decoder.y.plain", "0"},
        {"decoder.y.swapped", "0"},
        {"supply.5v", "5.012"},
        {"supply.3v", "3.301"},
        {"temperature", "298.15"},
        {"clock.cpu", "48000000"},
        {"clock.peripheral", "24000000"},
        {"clock.adc", "12000000"},
        {"clock.dac", "1000000"},
        {"clock.memory", "96000000"},
        {"firmware.version", "2.03"},
        {"firmware.date", "2015-08-17"},
        {"product.id", "KTR-7 laser and PSD decoder module (simulated)"},
        {"product.number", "7000123"},
    };
    for (const auto &[name, text] : expected)
        EXPECT_EQ(Read(name), text) << name;
    EXPECT_NE(Read("uptime"), "missing");
}

TEST(Quantities, EveryWritableQuantityReadsBackWhatWasWritten) {
    Start();
    const std::pair<const char *, double> writes[] = {
        {"laser.state", 1},
        {"laser.intensity", 55.5},
        {"laser.duty-cycle", 40},
        {"laser.phase", -90},
        {"detector.amplification", 12.5},
        // Two of the decoder's four flags.
        {"decoder.x.plain", 1},
        {"decoder.y.swapped", 1},
    };
    for (const auto &[name, value] : writes) {
        const QuantityInfo &info = *FindQuantity(name);
        ASSERT_TRUE(InRange(info, value)) << name;
        EXPECT_FALSE(info.write(value).failed()) << name;
        EXPECT_EQ(Read(info), FormatNumber(info, value)) << name;
    }
    // Each decoder flag was changed alone: the two written stay, the two others are as before.
    EXPECT_EQ(Read("decoder.x.plain"), "1");
    EXPECT_EQ(Read("decoder.x.swapped"), "0");
    EXPECT_EQ(Read("decoder.y.plain"), "0");
    EXPECT_EQ(Read("decoder.y.swapped"), "1");
}

TEST(Quantities, MissingReadingsAreMarked) {
    Start({{"OSTREL_SIM_MISSING", "5V,TEMP"}});
    EXPECT_EQ(Read("supply.5v"), "missing");
    EXPECT_EQ(Read("supply.3v"), "3.301");
    EXPECT_EQ(Read("temperature"), "missing");
}

// The library's marker -1.0 and a clock's negative frequency alike; zero is a reading.
TEST(Quantities, AMeasurementBelowZeroOrNaNIsMissing) {
    const struct {
        double value;
        bool missing;
    } cases[] = {
        {-1.0, true},
        {-1e-9, true},
        {-2147483648.0, true},
        {std::numeric_limits<double>::quiet_NaN(), true},
        // Readings.
        {-0.0, false},
        {0.0, false},
        {327.68, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ktr7::IsMissingMeasurement(c.value), c.missing) << c.value;
}

// The limits as the device server sets them: the supplies within 5 % of 5 V and 3.3 V, the
// temperature from 0 to 60 degrees Celsius; no other quantity has any.
TEST(Quantities, AlarmLimitsAtTheDevicesResolution) {
    const std::map<Quantity, std::pair<const char *, const char *>> limits = {
        {Quantity::kSupply5V, {"4.750", "5.250"}},
        {Quantity::kSupply3V, {"3.135", "3.465"}},
        {Quantity::kTemperature, {"273.15", "333.15"}},
    };
    for (const QuantityInfo &info : Quantities()) {
        const auto expected = limits.find(info.id);
        EXPECT_EQ(info.alarm.set, expected != limits.end()) << info.name;
        if (expected == limits.end() || !info.alarm.set) continue;
        EXPECT_EQ(FormatNumber(info, info.alarm.lower), expected->second.first) << info.name;
        EXPECT_EQ(FormatNumber(info, info.alarm.upper), expected->second.second) << info.name;
    }
}

TEST(Quantities, AFailingCallIsNamedWithItsResult) {
    Start({{"OSTREL_FAULT", "receive:0x06,receive:0x13"}});
    Reading reading;
    ktr7::CallResult call = Info(Quantity::kSupply5V).read(reading);
    EXPECT_EQ(call.result, -99);
    EXPECT_STREQ(call.function, "KTR_7_Get5V");

    call = Info(Quantity::kDecoderYPlain).write(1);
    EXPECT_EQ(call.result, -99);
    EXPECT_STREQ(call.function, "KTR_7_GetDecoderConfiguration");
}

}  // namespace
