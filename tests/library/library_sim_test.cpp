// The device library against the simulated adapter and device: each setting written is read back
// as the device stored it, and readings the device is configured to miss come out as -1.0.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "KTR-7.h"
#include "Ostrel.h"
#include "format.h"
#include "instance.h"

namespace {

// Each test starts from a freshly reset simulated instance with the default configuration. A test
// that needs another configuration calls Start again, which resets and reopens.
class LibraryOnSimulator : public testing::Test {
  protected:
    void SetUp() override { Start(ostrel::Config{}); }

    static void Start(const ostrel::Config &config) {
        ostrel::ResetInstance(config);
        // As an ASSERT inside a void helper, a failed open ends only Start; the test then
        // continues, and its own expectations fail.
        ASSERT_EQ(Ostrel_Open(), ostrel::kOk) << Ostrel_ErrorMessage();
    }
};

// One setting: set writes it, and get renders what the device stored as text, so float, integer
// and flag settings share one table and one comparison.
struct RoundTrip {
    const char *name;
    std::function<int32_t()> set;
    std::function<std::string()> get;  // the value read back, rendered
    std::string expected;
};

// Tells every float apart.
std::string Exact(float value) {
    // Nine significant digits separate any two floats; 12.3f renders as "12.3000002", so a stored
    // value off by one float step no longer compares equal.
    return ktr7::Format("%.9g", static_cast<double>(value));
}

std::string Float(int32_t(KTR_7_CALL *get)(float *)) {
    // A getter that reports kOk but writes nothing leaves -77.0f, which matches no expected value.
    float value = -77.0f;
    EXPECT_EQ(get(&value), ostrel::kOk);
    return Exact(value);
}

std::string Phase() {
    // The fill value is no expected phase, so a getter that leaves it unwritten fails the
    // comparison.
    int32_t degrees = 0x55555555;
    EXPECT_EQ(KTR_7_GetLaserPhase(&degrees), ostrel::kOk);
    return std::to_string(degrees);
}

std::string State() {
    uint8_t enabled = 0x55;
    EXPECT_EQ(KTR_7_GetLaserState(&enabled), ostrel::kOk);
    return std::to_string(enabled);
}

std::string Decoder() {
    uint8_t flags[4] = {0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(KTR_7_GetDecoderConfiguration(&flags[0], &flags[1], &flags[2], &flags[3]),
              ostrel::kOk);
    // The four flags are joined as decimal digits. Setting (0, 2, 0x80, 0) is expected to read
    // back as "0110", so each nonzero flag comes back as 1, unlike the laser state, where 0x80
    // comes back as "128".
    return std::to_string(flags[0]) + std::to_string(flags[1]) + std::to_string(flags[2]) +
           std::to_string(flags[3]);
}

TEST_F(LibraryOnSimulator, EverySettingReadsBackAsWritten) {
    // The cases run in order on one device, each overwriting the last. The clamped cases expect
    // the stored limit: 250 becomes 200, 99.5 becomes 99, -181 becomes -180, and 0 becomes 1.
    const RoundTrip trips[] = {
        {"laser on", [] { return KTR_7_SetLaserState(1); }, State, "1"},
        {"laser state byte", [] { return KTR_7_SetLaserState(0x80); }, State, "128"},
        {"laser off", [] { return KTR_7_SetLaserState(0); }, State, "0"},
        {"intensity", [] { return KTR_7_SetLaserIntensity(12.3f); },
         [] { return Float(KTR_7_GetLaserIntensity); }, Exact(12.3f)},
        {"intensity clamped", [] { return KTR_7_SetLaserIntensity(250.0f); },
         [] { return Float(KTR_7_GetLaserIntensity); }, Exact(200.0f)},
        {"duty cycle", [] { return KTR_7_SetLaserDC(33.3f); },
         [] { return Float(KTR_7_GetLaserDC); }, Exact(33.3f)},
        {"duty cycle clamped", [] { return KTR_7_SetLaserDC(99.5f); },
         [] { return Float(KTR_7_GetLaserDC); }, Exact(99.0f)},
        {"phase", [] { return KTR_7_SetLaserPhase(-45); }, Phase, "-45"},
        {"phase clamped", [] { return KTR_7_SetLaserPhase(-181); }, Phase, "-180"},
        {"amplification", [] { return KTR_7_SetDetectorAmplification(7.5f); },
         [] { return Float(KTR_7_GetDetectorAmplification); }, Exact(7.5f)},
        {"amplification clamped", [] { return KTR_7_SetDetectorAmplification(0.0f); },
         [] { return Float(KTR_7_GetDetectorAmplification); }, Exact(1.0f)},
        {"decoder", [] { return KTR_7_SetDecoderConfiguration(1, 0, 0, 1); }, Decoder, "1001"},
        {"decoder other", [] { return KTR_7_SetDecoderConfiguration(0, 2, 0x80, 0); }, Decoder,
         "0110"},
    };
    for (const RoundTrip &trip : trips) {
        EXPECT_EQ(trip.set(), ostrel::kOk) << trip.name << ": " << Ostrel_IO_ErrorMessage();
        EXPECT_EQ(trip.get(), trip.expected) << trip.name;
    }
}

TEST_F(LibraryOnSimulator, ConfiguredMissingReadingsGiveMinusOneAndOnlyThose) {
    struct Reading {
        const char *name;
        int32_t(KTR_7_CALL *get)(float *);
    };
    const Reading readings[] = {
        {"5V", KTR_7_Get5V},
        {"3V", KTR_7_Get3V},
        {"temperature", KTR_7_GetTemp},
    };
    // Each pass restarts with exactly one reading missing. For missing = 1 the flags are false,
    // true, false, which relies on the configuration's reading order matching this table.
    for (int missing = 0; missing < 3; ++missing) {
        ostrel::Config config;
        for (int i = 0; i < 3; ++i)
            config.sim.devices[0].readings[static_cast<std::size_t>(i)].missing = i == missing;
        Start(config);
        for (int i = 0; i < 3; ++i) {
            // With the -77.0f fill, a reading that is not written fails both branches, as -1.0 and
            // as positive.
            float value = -77.0f;
            EXPECT_EQ(readings[i].get(&value), ostrel::kOk) << readings[i].name;
            if (i == missing) {
                EXPECT_EQ(value, -1.0f) << readings[i].name;
            } else {
                EXPECT_GT(value, 0.0f)
                    << readings[i].name << " with " << readings[missing].name << " missing";
            }
        }
    }
}

TEST_F(LibraryOnSimulator, ReadingsAndClocksArePlausible) {
    float volts5 = 0, volts3 = 0, kelvin = 0, hz = 0;
    double seconds = -1.0;
    EXPECT_EQ(KTR_7_Get5V(&volts5), ostrel::kOk);
    EXPECT_EQ(KTR_7_Get3V(&volts3), ostrel::kOk);
    EXPECT_EQ(KTR_7_GetTemp(&kelvin), ostrel::kOk);
    // The tolerances are 5% of each supply (0.165 is 5% of 3.3 V) and 10 K around 298.15 K.
    EXPECT_NEAR(volts5, 5.0f, 0.25f);
    EXPECT_NEAR(volts3, 3.3f, 0.165f);
    EXPECT_NEAR(kelvin, 298.15f, 10.0f);
    for (auto *clock :
         {KTR_7_GetClkCPU, KTR_7_GetClkPer, KTR_7_GetClkADC, KTR_7_GetClkDAC, KTR_7_GetClkMem}) {
        // For the clocks, success is compared with a literal 0 rather than kOk.
        EXPECT_EQ(clock(&hz), 0);
        EXPECT_GT(hz, 0.0f);
    }
    EXPECT_EQ(KTR_7_GetUptime(&seconds), ostrel::kOk);
    EXPECT_GE(seconds, 0.0);
    // The instance was reset in SetUp just before, so an uptime of a minute or more fails.
    EXPECT_LT(seconds, 60.0);
}

}  // namespace
