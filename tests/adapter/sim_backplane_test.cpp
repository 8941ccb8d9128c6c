// The simulated backplane through the device library, on a clock the tests feed instead of
// sleeping: several devices with their own identities and settings, a device of another kind, a
// device clock that drifts (also as the uptime display shows it), and readings that live.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KTR-7.h"
#include "Ostrel.h"
#include "commands.h"
#include "instance.h"
#include "sim_backplane.h"
#include "support/adapter_config.h"
#include "support/fed_clock.h"
#include "support/scripted_console.h"

namespace {

using ostrel::Config;

using testsupport::FedClock;

Config Parse(const std::map<std::string, std::string> &env) {
    Config config = testsupport::ConfigFrom(env);
    EXPECT_EQ(config.error, "");
    return config;
}

void Start(const Config &config, std::shared_ptr<const ostrel::SimClock> clock) {
    ostrel::ResetInstance(std::make_unique<ostrel::Adapter>(
        config, std::make_unique<ostrel::SimulatedBackplane>(config.sim, std::move(clock))));
    ASSERT_EQ(Ostrel_Open(), ostrel::kOk) << Ostrel_IO_ErrorMessage();
}

class Backplane : public testing::Test {
  protected:
    void Start(const Config &config) { ::Start(config, clock); }

    static void Select(uint8_t slot) { ASSERT_EQ(Ostrel_SetSlot(slot, 1, 0), ostrel::kOk); }

    static double Uptime() {
        double seconds = -1.0;
        EXPECT_EQ(KTR_7_GetUptime(&seconds), ostrel::kOk) << Ostrel_IO_ErrorMessage();
        return seconds;
    }

    static float Read(int32_t(KTR_7_CALL *get)(float *)) {
        float value = -99.0f;
        EXPECT_EQ(get(&value), ostrel::kOk) << Ostrel_IO_ErrorMessage();
        return value;
    }

    std::shared_ptr<FedClock> clock = std::make_shared<FedClock>();
};

TEST_F(Backplane, EachListedSlotHoldsAKtr7WithItsOwnProductNumberAndSettings) {
    Start(Parse({{"OSTREL_SIM_SLOT", "9, 0,5"}}));
    for (const int slot : {
             0,
             5,
             9,
             1,
             255,
         }) {
        Select(static_cast<uint8_t>(slot));
        uint8_t present = 0xAA;
        ASSERT_EQ(KTR_7_Check(&present), ostrel::kOk);
        const bool listed = slot == 0 || slot == 5 || slot == 9;
        EXPECT_EQ(present, listed ? 1 : 0) << "slot " << slot;
        if (!listed) continue;
        uint32_t number = 0;
        ASSERT_EQ(KTR_7_Prod_No(&number), ostrel::kOk);
        EXPECT_EQ(number, 7000123u + static_cast<uint32_t>(slot));
    }
    Select(5);
    ASSERT_EQ(KTR_7_SetLaserIntensity(55.0f), ostrel::kOk);
    for (const auto &[slot, percent] : {
             std::pair{0, 50.0f},
             {5, 55.0f},
             {9, 50.0f},
         }) {
        Select(static_cast<uint8_t>(slot));
        EXPECT_EQ(Read(KTR_7_GetLaserIntensity), percent) << "slot " << slot;
    }
}

TEST_F(Backplane, ADeviceOfAnotherKindAcknowledgesButIsNoKtr7) {
    Config config = Parse({{"OSTREL_SIM_SLOT", "0,7"}});
    config.sim.devices[1].kind = ostrel::DeviceKind::kOther;
    config.sim.devices[1].identification = 0x1234;
    Start(config);
    Select(7);
    uint8_t present = 0;
    ASSERT_EQ(Ostrel_Check(1, &present), ostrel::kOk);
    EXPECT_EQ(present, 1);  // something acknowledges ...
    ASSERT_EQ(KTR_7_Check(&present), ostrel::kOk);
    EXPECT_EQ(present, 0);  // ... but not with the KTR-7's word
    double seconds = 0.0;
    EXPECT_EQ(KTR_7_GetUptime(&seconds), ostrel::kUnknownCode);
    EXPECT_STREQ(Ostrel_IO_ErrorMessage(),
                 "the device at QMB slot 7 is no KTR-7: it answers only command code 0x00, not "
                 "0x05");
    EXPECT_EQ(KTR_7_SetLaserState(1), ostrel::kUnknownCode);
}

TEST_F(Backplane, TheUptimeRunsWithTheDevicesClockError) {
    struct Case {
        std::map<std::string, std::string> env;
        double seconds;   // of the PC's time
        double expected;  // of the device's uptime
    };
    const std::vector<Case> cases = {
        {{}, 10.0, 10.0},
        {{{"OSTREL_SIM_CLOCK_PPM", "1000"}}, 10.0, 10.01},
        {{{"OSTREL_SIM_CLOCK_PPM", "-250"}}, 100.0, 99.975},
        {{{"OSTREL_SIM_CLOCK_PPM", "100000"}}, 1.0, 1.1},
        {{{"OSTREL_SIM_CLOCK_PPM", "20"}, {"OSTREL_SIM_UPTIME", "3600"}}, 86400.0, 90001.728},
        // Every device drifts: slot 3 as slot 0.
        {{{"OSTREL_SIM_CLOCK_PPM", "1000"}, {"OSTREL_SIM_SLOT", "3"}}, 10.0, 10.01},
    };
    for (const Case &c : cases) {
        const Config config = Parse(c.env);
        Start(config);
        Select(config.sim.devices[0].slot);
        const double before = Uptime();
        clock->Advance(c.seconds);
        const double after = Uptime();
        EXPECT_NEAR(before, config.sim.devices[0].initial_uptime, 1.0 / 1024);
        EXPECT_NEAR(after, c.expected, 1.0 / 1024) << testing::PrintToString(c.env);
    }
}

// The display on a scripted console whose clock also drives the simulator's: its difference to
// the PC's clock is the device's clock error times the time shown.
TEST(UptimeDisplayOnSimulator, TheDifferenceGrowsWithTheClockError) {
    struct ConsoleClock final : ostrel::SimClock {
        explicit ConsoleClock(const testsupport::ScriptedConsole &c) : console(c) {}
        int64_t MonotonicNs() const override { return int64_t{console.now_ms} * 1000000; }
        int64_t UtcUs() const override { return int64_t{console.now_ms} * 1000; }
        const testsupport::ScriptedConsole &console;
    };
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"0", " 0.00s"},
        {"1000", " 0.01s"},
        {"-1000", "-0.01s"},
        {"5000", " 0.05s"},
    };
    for (const auto &[ppm, difference] : cases) {
        testsupport::ScriptedConsole console;
        Start(Parse({{"OSTREL_SIM_CLOCK_PPM", ppm}, {"OSTREL_SIM_UPTIME", "100"}}),
              std::make_shared<ConsoleClock>(console));
        console.Type("\x1b", 10000);  // 10 s of the display
        ktr7test::Program program{console, ktr7test::Level::kQuiet};
        ktr7test::ShowUptimeContinuously(program);
        const std::string &line = console.screen[0];
        ASSERT_GE(line.size(), 51u) << line;
        EXPECT_EQ(line.substr(45, 6), difference) << ppm << " ppm: " << line;
    }
}

TEST_F(Backplane, LiveReadingsSpreadAroundTheirNominalValuesAsTheSeedSays) {
    struct Series {
        std::vector<float> volts5, volts3;
    };
    const auto series = [this](const char *seed, uint8_t slot) {
        Start(Parse(
            {{"OSTREL_SIM_LIVE", "1"}, {"OSTREL_SIM_SEED", seed}, {"OSTREL_SIM_SLOT", "0,1"}}));
        Select(slot);
        Series s;
        for (int i = 0; i < 50; ++i) {
            s.volts5.push_back(Read(KTR_7_Get5V));
            s.volts3.push_back(Read(KTR_7_Get3V));
        }
        return s;
    };
    const Series first = series("7", 0);
    for (const float v : first.volts5)
        EXPECT_NEAR(v, 5.012f, 0.0045f);
    for (const float v : first.volts3)
        EXPECT_NEAR(v, 3.301f, 0.0035f);
    EXPECT_GT(std::set<float>(first.volts5.begin(), first.volts5.end()).size(), 3u);

    EXPECT_EQ(series("7", 0).volts5, first.volts5);  // repeated exactly
    EXPECT_EQ(series("7", 0).volts3, first.volts3);
    EXPECT_NE(series("8", 0).volts5, first.volts5);
    EXPECT_NE(series("7", 1).volts5, first.volts5);  // each device has its own noise

    Start(Parse({{"OSTREL_SIM_LIVE", "1"}, {"OSTREL_SIM_MISSING", "5V,TEMP"}}));
    EXPECT_EQ(Read(KTR_7_Get5V), -1.0f);
    EXPECT_EQ(Read(KTR_7_GetTemp), -1.0f);
}

// The live temperature without noise: ambient 300 K, 20 K rise at full drive, 40 s time constant.
class Temperature : public Backplane {
  protected:
    void SetUp() override {
        Config config = Parse({{"OSTREL_SIM_LIVE", "1"}});
        ostrel::DeviceDescription &device = config.sim.devices[0];
        device.reading(ostrel::ReadingId::kTemperature) = {300.0, 0.0, false};
        device.thermal = {20.0, 40.0};
        Start(config);
    }

    static void Laser(bool on, float intensity = 100.0f, float duty_cycle = 50.0f) {
        ASSERT_EQ(KTR_7_SetLaserIntensity(intensity), ostrel::kOk);
        ASSERT_EQ(KTR_7_SetLaserDC(duty_cycle), ostrel::kOk);
        ASSERT_EQ(KTR_7_SetLaserState(on ? 1 : 0), ostrel::kOk);
    }

    // Readings every second for the given time, each checked against the bounds.
    std::vector<float> Watch(int seconds, float lowest, float highest) {
        std::vector<float> kelvin;
        for (int i = 0; i < seconds; ++i) {
            clock->Advance(1.0);
            kelvin.push_back(Read(KTR_7_GetTemp));
            EXPECT_GE(kelvin.back(), lowest - 0.005f) << i << " s";
            EXPECT_LE(kelvin.back(), highest + 0.005f) << i << " s";
        }
        return kelvin;
    }
};

TEST_F(Temperature, StaysAtAmbientWhileTheLaserIsOff) {
    Laser(false);
    const auto kelvin = Watch(200, 300.0f, 300.0f);
    EXPECT_FLOAT_EQ(kelvin.back(), 300.0f);
}

TEST_F(Temperature, RisesTowardsItsEquilibriumWithTheTimeConstant) {
    Laser(true, 100.0f, 50.0f);  // drive 0.5: equilibrium 310 K
    const auto kelvin = Watch(400, 300.0f, 310.0f);
    for (std::size_t i = 1; i < kelvin.size(); ++i)
        EXPECT_GE(kelvin[i], kelvin[i - 1]);
    EXPECT_NEAR(kelvin[39], 300.0f + 10.0f * (1.0f - std::exp(-1.0f)), 0.01f);  // after 40 s
    EXPECT_NEAR(kelvin.back(), 310.0f, 0.01f);
}

TEST_F(Temperature, RisesMoreWithHigherIntensityAndDutyCycle) {
    struct Drive {
        float intensity, duty_cycle, equilibrium;
    };
    float previous = 300.0f;
    for (const Drive d : {
             Drive{20.0f, 50.0f, 302.0f},
             Drive{100.0f, 50.0f, 310.0f},
             Drive{100.0f, 99.0f, 319.8f},
             Drive{200.0f, 99.0f, 339.6f},
         }) {
        Laser(true, d.intensity, d.duty_cycle);
        const float settled = Watch(600, previous, d.equilibrium).back();
        EXPECT_NEAR(settled, d.equilibrium, 0.01f) << d.intensity << " % at " << d.duty_cycle;
        previous = settled;
    }
}

TEST_F(Temperature, RelaxesTowardsAmbientWhenTheLaserGoesOff) {
    Laser(true, 100.0f, 99.0f);
    const float hot = Watch(600, 300.0f, 319.8f).back();
    ASSERT_NEAR(hot, 319.8f, 0.01f);
    Laser(false);
    const auto kelvin = Watch(400, 300.0f, hot);
    EXPECT_NEAR(kelvin[39], 300.0f + (hot - 300.0f) * std::exp(-1.0f), 0.01f);
    EXPECT_NEAR(kelvin.back(), 300.0f, 0.01f);
    // Off in mid-rise: it turns back from where it stands, it does not jump.
    Laser(true, 100.0f, 99.0f);
    const float rising = Watch(20, 300.0f, 319.8f).back();
    Laser(false);
    EXPECT_NEAR(Watch(1, 300.0f, rising).back(), 300.0f + (rising - 300.0f) * std::exp(-1.0f / 40),
                0.01f);
}

}  // namespace

namespace {

// The emulated bus keeps its clock rate over a run of transfers: what one took beyond its bus
// time is taken off the waits after it, but a stall is made up only as far as kLongestMadeUp.
TEST(BusPace, AnOverrunIsMadeUpByTheTransfersAfterIt) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Step {
        microseconds duration;
        microseconds overrun;  // what the transfer takes beyond the wait it was given
        microseconds wait;     // the wait expected
    };
    const microseconds d(200);
    const microseconds none(0);
    const auto made_up = std::chrono::duration_cast<microseconds>(ostrel::BusPace::kLongestMadeUp);
    const std::vector<std::vector<Step>> runs = {
        {{d, none, d}, {d, none, d}},
        {{d, microseconds(300), d}, {d, none, none}, {d, none, microseconds(100)}, {d, none, d}},
        // Late by less than a transfer: the next one is shortened by as much.
        {{d, microseconds(50), d}, {microseconds(80), none, microseconds(30)}, {d, none, d}},
        // A second stalled the process: made up only as far as the longest.
        {{d, milliseconds(1000), d}, {made_up, none, none}, {d, none, d}},
    };
    for (std::size_t run = 0; run < runs.size(); ++run) {
        ostrel::BusPace pace;
        for (std::size_t step = 0; step < runs[run].size(); ++step) {
            const Step &s = runs[run][step];
            const auto wait = pace.Wait(s.duration);
            EXPECT_EQ(wait, s.wait) << "run " << run << ", transfer " << step;
            pace.Took(s.duration, wait + s.overrun);
        }
    }
}

}  // namespace
