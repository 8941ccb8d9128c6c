// The device server's rule for memorized settings, without Tango: when a device counts as
// restarted since its settings were memorized, the record's times as property texts, and
// memorized values as the database keeps them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quantities.h"
#include "settings_memory.h"

namespace {

using ktr7ds::PowerOnRecord;

struct RestartCase {
    const char *what;
    double power_on_later_s;  // the device's power-on time less the record's
    double since_record_s;    // now less when the record was taken
    bool restarted;
};

class Restart : public testing::TestWithParam<RestartCase> {};

TEST_P(Restart, IsALaterPowerOnBeyondTheClocksTolerance) {
    const RestartCase &c = GetParam();
    const PowerOnRecord record{1.7e9, 1.7e9 + 100.0};
    const double now = record.taken + c.since_record_s;
    EXPECT_EQ(ktr7ds::RestartedSince(record, record.power_on + c.power_on_later_s, now),
              c.restarted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Restart,
    testing::Values(RestartCase{"Same", 0.0, 10.0, false},
                    RestartCase{"EarlierIsNoRestart", -50.0, 10.0, false},
                    RestartCase{"WithinFixedPart", 1.9, 10.0, false},
                    RestartCase{"BeyondFixedPart", 2.1, 10.0, true},
                    // A slow device clock over a day: 1000 ppm of 86400 s is 86.4 s more.
                    RestartCase{"SlowClockOverADay", 80.0, 86400.0, false},
                    RestartCase{"BeyondDriftOverADay", 90.0, 86400.0, true},
                    RestartCase{"AnHourLater", 3600.0, 60.0, true}),
    [](const testing::TestParamInfo<RestartCase> &param) { return param.param.what; });

TEST(PowerOnRecordText, RoundTripsToTheMillisecondAndRefusesOtherTexts) {
    const PowerOnRecord record{1765635000.25, 1765635012.999};
    const std::vector<std::string> values = ktr7ds::RecordValues(record);
    EXPECT_EQ(values,
              (std::vector<std::string>{"2025-12-13T14:10:00.250Z", "2025-12-13T14:10:12.999Z"}));
    const std::optional<PowerOnRecord> back = ktr7ds::ParseRecord(values);
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->power_on, record.power_on);
    EXPECT_DOUBLE_EQ(back->taken, record.taken);
    for (const char *text :
         {"", "2025-12-13T14:10:00Z", "2025-12-13T14:10:00.250", "2025-13-13T14:10:00.250Z",
          "2025-12-32T14:10:00.250Z", "2025-12-13T24:10:00.250Z", "2025-12-13T14:10:00.250Z ",
          "x025-12-13T14:10:00.250Z"}) {
        EXPECT_FALSE(ktr7ds::ParseTime(text)) << text;
    }
    EXPECT_FALSE(ktr7ds::ParseRecord({values[0]}));
}

TEST(MemorizedValue, ParsesAsTheSettingsKind) {
    using ktr7::Info;
    using ktr7::Quantity;
    EXPECT_EQ(ktr7ds::ParseMemorized(Info(Quantity::kLaserIntensity), "33.3"), 33.3);
    EXPECT_EQ(ktr7ds::ParseMemorized(Info(Quantity::kLaserIntensity), "150"),
              150.0);  // range: the caller's
    EXPECT_EQ(ktr7ds::ParseMemorized(Info(Quantity::kLaserPhase), "-45"), -45.0);
    EXPECT_EQ(ktr7ds::ParseMemorized(Info(Quantity::kDecoderXPlain), "true"), 1.0);
    EXPECT_EQ(ktr7ds::ParseMemorized(Info(Quantity::kDecoderXPlain), "false"), 0.0);
    for (const char *text : {"", " 33", "33 ", "abc", "1e"}) {
        EXPECT_FALSE(ktr7ds::ParseMemorized(Info(Quantity::kLaserIntensity), text)) << text;
    }
    EXPECT_FALSE(ktr7ds::ParseMemorized(Info(Quantity::kLaserPhase), "4.5"));
    EXPECT_FALSE(ktr7ds::ParseMemorized(Info(Quantity::kDecoderXPlain), "yes"));
}

}  // namespace
