// The simulated devices' state file: settings and power-on times survive a restart of the
// adapter, a new device joins the file, deleting it resets the devices, a damaged or unreadable
// file is refused and left as it is, a second adapter on the same file is refused (also by
// another name for it), a link is followed to the file it leads to, opening writes only a file
// that lacks a device, and a write that cannot be saved is reported. The file's text is the one
// nlohmann-json wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "KTR-7.h"
#include "Ostrel.h"
#include "instance.h"
#include "sim_backplane.h"
#include "sim_state.h"
#include "support/adapter_config.h"
#include "support/fed_clock.h"

namespace {

using ostrel::Config;

Config Parse(const std::map<std::string, std::string> &env) {
    Config config = testsupport::ConfigFrom(env);
    EXPECT_EQ(config.error, "");
    return config;
}

bool MakeFolder(const std::string &path) {
#ifdef _WIN32
    return _mkdir(path.c_str()) == 0;
#else
    return mkdir(path.c_str(), 0755) == 0;
#endif
}

bool RemoveFolder(const std::string &path) {
#ifdef _WIN32
    return _rmdir(path.c_str()) == 0;
#else
    return rmdir(path.c_str()) == 0;
#endif
}

std::string Contents(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class StateFile : public testing::Test {
  protected:
    void SetUp() override {
        const auto *test = testing::UnitTest::GetInstance()->current_test_info();
        path = testing::TempDir() + "state_" + test->name() + ".json";
        std::remove(path.c_str());
        std::remove((path + ".lock").c_str());
    }
    void TearDown() override { ostrel::ResetInstance(Config{}); }  // lets go of the lock

    // An adapter on the state file with more variables; the result of its Ostrel_Open.
    int32_t Open(std::map<std::string, std::string> env = {}) {
        env["OSTREL_SIM_STATE"] = path;
        const Config config = Parse(env);
        ostrel::ResetInstance(std::make_unique<ostrel::Adapter>(
            config, std::make_unique<ostrel::SimulatedBackplane>(config.sim, clock)));
        return Ostrel_Open();
    }

    static void Select(uint8_t slot) { ASSERT_EQ(Ostrel_SetSlot(slot, 1, 0), ostrel::kOk); }

    static double Uptime() {
        double seconds = -1.0;
        EXPECT_EQ(KTR_7_GetUptime(&seconds), ostrel::kOk) << Ostrel_IO_ErrorMessage();
        return seconds;
    }

    static float Intensity() {
        float percent = -1.0f;
        EXPECT_EQ(KTR_7_GetLaserIntensity(&percent), ostrel::kOk) << Ostrel_IO_ErrorMessage();
        return percent;
    }

    std::string path;
    std::shared_ptr<testsupport::FedClock> clock = std::make_shared<testsupport::FedClock>();
};

TEST_F(StateFile, SettingsAndPowerOnTimeSurviveARestart) {
    ASSERT_EQ(Open({{"OSTREL_SIM_SLOT", "0,5"}, {"OSTREL_SIM_UPTIME", "100"}}), ostrel::kOk)
        << Ostrel_IO_ErrorMessage();
    Select(5);
    ASSERT_EQ(KTR_7_SetLaserIntensity(55.0f), ostrel::kOk);
    ASSERT_EQ(KTR_7_SetLaserPhase(-45), ostrel::kOk);
    EXPECT_EQ(Contents(path + ".tmp"), "");  // replaced, not left behind

    // An hour later, in a new process whose monotonic clock starts elsewhere: the uptime
    // variable only seeds a new file, and slot 9 is new.
    clock->Advance(3600.0);
    clock->monotonic_ns = 123;
    ASSERT_EQ(Open({{"OSTREL_SIM_SLOT", "0,5,9"}, {"OSTREL_SIM_UPTIME", "7"}}), ostrel::kOk)
        << Ostrel_IO_ErrorMessage();
    Select(5);
    EXPECT_EQ(Intensity(), 55.0f);
    int32_t phase = 0;
    ASSERT_EQ(KTR_7_GetLaserPhase(&phase), ostrel::kOk);
    EXPECT_EQ(phase, -45);
    EXPECT_NEAR(Uptime(), 3700.0, 1.0 / 1024);
    Select(0);
    EXPECT_EQ(Intensity(), 50.0f);
    EXPECT_NEAR(Uptime(), 3700.0, 1.0 / 1024);
    Select(9);
    EXPECT_NEAR(Uptime(), 7.0, 1.0 / 1024);

    // Deleting the file resets the devices.
    ostrel::ResetInstance(Config{});
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(Open({{"OSTREL_SIM_SLOT", "5"}}), ostrel::kOk) << Ostrel_IO_ErrorMessage();
    Select(5);
    EXPECT_EQ(Intensity(), 50.0f);
    EXPECT_NEAR(Uptime(), 0.0, 1.0 / 1024);
}

TEST_F(StateFile, ThePowerOnTimeIsWallClockTimeAndTheDriftAppliesToIt) {
    // Power-on 2023-11-14T22:13:20Z less 10 s of uptime; the device runs 1000 ppm fast.
    ASSERT_EQ(Open({{"OSTREL_SIM_UPTIME", "10.01"}, {"OSTREL_SIM_CLOCK_PPM", "1000"}}),
              ostrel::kOk);
    ostrel::DeviceStates states;
    ASSERT_EQ(ostrel::ParseState(Contents(path), states), "");
    ASSERT_EQ(states.count(0), 1u);
    EXPECT_EQ(ostrel::FormatUtc(states[0].power_on_utc_us), "2023-11-14T22:13:10.000000Z");

    clock->Advance(1000.0);
    ASSERT_EQ(Open({{"OSTREL_SIM_CLOCK_PPM", "1000"}}), ostrel::kOk);
    EXPECT_NEAR(Uptime(), 1010 * 1.001, 1.0 / 1024);

    // A wall clock set back to before the power-on time gives an uptime of 0.
    clock->utc_us -= 86400000000;
    ASSERT_EQ(Open(), ostrel::kOk);
    EXPECT_EQ(Uptime(), 0.0);
}

TEST_F(StateFile, ADamagedOrUnreadableFileIsRefusedAndLeftAsItIs) {
    const auto device = [](const char *power_on, int laser_state) {
        return std::string("{\"slot\": 0, \"power_on\": \"") + power_on +
               "\", \"laser_state\": " + std::to_string(laser_state) +
               ", \"laser_intensity\": 500, \"laser_duty_cycle\": 500, \"laser_phase\": 0, "
               "\"amplification\": 10, \"decoder_configuration\": 0}";
    };
    const std::string good = device("2024-02-29T12:00:00.000000Z", 0);
    struct Case {
        std::string text;
        std::string error;  // after "OSTREL_SIM_STATE='PATH' is damaged, "
    };
    const std::vector<Case> cases = {
        {"",
         "line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
        {"{\"format\": 1,\n \"devices\": [",
         "line 2, column 14: syntax error while parsing "
         "value - unexpected end of input; expected '[', "
         "'{', or a literal"},
        {"{\"format\": 2, \"devices\": []}",
         "line 1: format = 2 is not a whole number from 1 to 1"},
        {"{\"devices\": []}", "line 1: the file does not hold \"format\" and \"devices\""},
        {"{\"format\": 1, \"devices\": [" + good + ",\n" + good + "]}",
         "line 2: devices[1].slot = 0 is not a slot given once"},
        {"{\"format\": 1, \"devices\": [{\"slot\": 0}]}",
         "line 1: devices[0] does not hold all of slot, power_on and the six settings"},
        {"{\"format\": 1, \"devices\": [" + device("2024-02-30T12:00:00.000000Z", 0) + "]}",
         "line 1: devices[0].power_on = \"2024-02-30T12:00:00.000000Z\" is not a UTC time "
         "\"YYYY-MM-DDThh:mm:ss.uuuuuuZ\""},
        {"{\"format\": 1, \"devices\": [" + device("2024-02-29T12:00:00.000000Z", 256) + "]}",
         "line 1: devices[0].laser_state = 256 is not a whole number from 0 to 255"},
        {"{\"format\": 1, \"devices\":\n" + std::string(100000, '[') + std::string(100000, ']') +
             "}",
         "line 2: the file nests objects and lists deeper than 64 levels"},
    };
    for (const Case &c : cases) {
        std::ofstream(path, std::ios::binary) << c.text;
        EXPECT_EQ(Open(), ostrel::kConfigError) << c.text;
        EXPECT_STREQ(Ostrel_ErrorMessage(), "Simulator state unavailable");
        EXPECT_EQ(Ostrel_IO_ErrorMessage(), "OSTREL_SIM_STATE='" + path + "' is damaged, " +
                                                c.error + " (delete it to reset the devices)");
        EXPECT_EQ(Contents(path), c.text);  // nothing is reset
    }

    path = testing::TempDir();  // a folder
    EXPECT_EQ(Open(), ostrel::kConfigError);
    EXPECT_EQ(Ostrel_IO_ErrorMessage(),
              "OSTREL_SIM_STATE='" + path + "' cannot be used: it is a folder, not a regular file");
}

TEST_F(StateFile, ASecondAdapterOnTheSameFileIsRefusedWhileTheFirstIsOpen) {
    const Config config = Parse({{"OSTREL_SIM_STATE", path}});
    ostrel::Adapter first(config, std::make_unique<ostrel::SimulatedBackplane>(config.sim, clock));
    ASSERT_EQ(first.Open(), ostrel::kOk);
    EXPECT_EQ(Open(), ostrel::kConfigError);
    EXPECT_EQ(Ostrel_IO_ErrorMessage(), "OSTREL_SIM_STATE='" + path +
                                            "' is in use: another open adapter holds its lock '" +
                                            path + ".lock'");
    EXPECT_EQ(Ostrel_Open(), ostrel::kConfigError);  // still in use
    EXPECT_EQ(first.Open(), ostrel::kOk);            // the first one's own lock
}

#ifndef _WIN32
// A second name for the state file (a link) is the same state: it takes the same lock, the file
// it leads to is read and replaced in its own folder, and the link stays.
TEST_F(StateFile, ALinkIsFollowedToTheFileItsLockAndItsFolder) {
    const std::string folder = path + ".d";
    const std::string file = folder + "/state.json";
    const std::string link = path;
    ASSERT_TRUE(MakeFolder(folder));
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    ASSERT_EQ(Open(), ostrel::kOk) << Ostrel_IO_ErrorMessage();
    ASSERT_EQ(KTR_7_SetLaserIntensity(55.0f), ostrel::kOk) << Ostrel_IO_ErrorMessage();
    struct stat status {};
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ostrel::DeviceStates states;
    ASSERT_EQ(ostrel::ParseState(Contents(file), states), "");
    EXPECT_EQ(states[0].settings.laser_intensity, 550);

    // The file by its own name while the link holds it, and the link while the file holds it.
    const Config by_file = Parse({{"OSTREL_SIM_STATE", file}});
    ostrel::Adapter other(by_file,
                          std::make_unique<ostrel::SimulatedBackplane>(by_file.sim, clock));
    EXPECT_EQ(other.Open(), ostrel::kConfigError);
    EXPECT_EQ(other.IoErrorMessage(), "OSTREL_SIM_STATE='" + file +
                                          "' is in use: another open adapter holds its lock '" +
                                          file + ".lock'");
    ostrel::ResetInstance(Config{});
    ASSERT_EQ(other.Open(), ostrel::kOk);
    EXPECT_EQ(Open(), ostrel::kConfigError);
    EXPECT_EQ(Ostrel_IO_ErrorMessage(), "OSTREL_SIM_STATE='" + link + "' (the file '" + file +
                                            "') is in use: another open adapter holds its lock '" +
                                            file + ".lock'");
    std::remove(file.c_str());
    std::remove((file + ".lock").c_str());
    std::remove(link.c_str());
    RemoveFolder(folder);
}

// A file that holds every device is read, not written, when the adapter opens: reads go on where
// nothing can be written (a full disk). One that lacks a device is written with it.
TEST_F(StateFile, OpeningWritesOnlyAFileThatLacksADevice) {
    ASSERT_EQ(Open({{"OSTREL_SIM_SLOT", "0,5"}}), ostrel::kOk) << Ostrel_IO_ErrorMessage();
    const auto inode = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_ino;
    };
    const ino_t written = inode();
    ASSERT_EQ(Open({{"OSTREL_SIM_SLOT", "5"}}), ostrel::kOk) << Ostrel_IO_ErrorMessage();
    EXPECT_EQ(inode(), written);  // not replaced
    ASSERT_EQ(Open({{"OSTREL_SIM_SLOT", "0,5,9"}}), ostrel::kOk) << Ostrel_IO_ErrorMessage();
    EXPECT_NE(inode(), written);
    ostrel::DeviceStates states;
    ASSERT_EQ(ostrel::ParseState(Contents(path), states), "");
    EXPECT_EQ(states.size(), 3u);
}
#endif

TEST_F(StateFile, AWriteThatCannotBeSavedFails) {
    ASSERT_EQ(Open(), ostrel::kOk);
    // The file's place is taken by a folder: the rename over it fails.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(MakeFolder(path));
    EXPECT_EQ(KTR_7_SetLaserIntensity(60.0f), ostrel::kConfigError);
    EXPECT_STREQ(Ostrel_ErrorMessage(), "Simulator state not saved");
    EXPECT_EQ(std::string(Ostrel_IO_ErrorMessage())
                  .rfind("OSTREL_SIM_STATE='" + path + "' cannot be written: ", 0),
              0u)
        << Ostrel_IO_ErrorMessage();
    EXPECT_EQ(Intensity(), 60.0f);  // the device took it all the same
    ASSERT_TRUE(RemoveFolder(path));
}

TEST(StateText, UtcTimesAndBack) {
    const std::vector<std::pair<int64_t, const char *>> times = {
        {0, "1970-01-01T00:00:00.000000Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
        {951825600123456, "2000-02-29T12:00:00.123456Z"},
        {1700000000000000, "2023-11-14T22:13:20.000000Z"},
        {253402300799999999, "9999-12-31T23:59:59.999999Z"},
    };
    for (const auto &[us, text] : times) {
        EXPECT_EQ(ostrel::FormatUtc(us), text);
        int64_t back = 7;
        EXPECT_TRUE(ostrel::ParseUtc(text, back)) << text;
        EXPECT_EQ(back, us) << text;
    }
    for (const char *wrong : {
             "2023-02-29T00:00:00.000000Z",
             "2023-13-01T00:00:00.000000Z",
             "2023-00-10T00:00:00.000000Z",
             "2023-01-01T24:00:00.000000Z",
             "2023-01-01T00:60:00.000000Z",
             "2023-01-01T00:00:00.000000",
             "2023-01-01t00:00:00.000000Z",
             "2023-01-01T00:00:00.00000Z",
             "+023-01-01T00:00:00.000000Z",
         }) {
        int64_t us = 0;
        EXPECT_FALSE(ostrel::ParseUtc(wrong, us)) << wrong;
    }
}

// The state file's text as nlohmann-json's ordered_json wrote it with dump(2), as the simulator
// did before it wrote JSON itself: a file written either way reads the same to a person and to
// diff.
std::string DumpedByNlohmannJson(const ostrel::DeviceStates &states) {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (const auto &[slot, state] : states) {
        nlohmann::ordered_json device;
        device["slot"] = slot;
        device["power_on"] = ostrel::FormatUtc(state.power_on_utc_us);
        device["laser_state"] = state.settings.laser_state;
        device["laser_intensity"] = state.settings.laser_intensity;
        device["laser_duty_cycle"] = state.settings.laser_duty_cycle;
        device["laser_phase"] = state.settings.laser_phase;
        device["amplification"] = state.settings.amplification;
        device["decoder_configuration"] = state.settings.decoder_configuration;
        devices.push_back(device);
    }
    nlohmann::ordered_json root;
    root["format"] = 1;
    root["devices"] = devices;
    return root.dump(2) + "\n";
}

// The power-on time is the file's only text, and a time has nothing to escape.
TEST(StateText, IsTheTextNlohmannJsonWrote) {
    constexpr int64_t kLatest = std::numeric_limits<int64_t>::max();
    const std::vector<ostrel::DeviceStates> table = {
        {},
        {{0, {{}, 0}}},
        {{255, {{0xFF, 0xFFFF, 0xFFFF, 0x7FFF, 0xFFFF, 0xFF}, kLatest}}},
        {{0, {{0, 0, 0, -0x8000, 0, 0}, -1}},
         {1, {{1, 550, 500, -45, 25, 9}, 1740821400250000}},
         {17, {{0, 1000, 1, 180, 10, 2}, -62135596800000000}},
         {254, {{2, 1, 999, -180, 200, 15}, 253402300799999999}}},
    };
    const std::string header = ostrel::FormatState({}).substr(0, ostrel::FormatState({}).find('{'));
    ASSERT_EQ(header.rfind("// ", 0), 0u) << header;
    for (const ostrel::DeviceStates &states : table) {
        EXPECT_EQ(ostrel::FormatState(states), header + DumpedByNlohmannJson(states))
            << states.size() << " devices";
    }
}

TEST(StateText, WhatIsFormattedParsesBackTheSame) {
    ostrel::DeviceStates states;
    states[0] = {{}, 0};
    states[255] = {{1, 0xFFFF, 1, -0x8000, 0, 0xFF}, -123456789};
    ostrel::DeviceStates back;
    ASSERT_EQ(ostrel::ParseState(ostrel::FormatState(states), back), "");
    ASSERT_EQ(back.size(), 2u);
    for (const auto &[slot, state] : states) {
        EXPECT_TRUE(back[slot].settings == state.settings) << int{slot};
        EXPECT_EQ(back[slot].power_on_utc_us, state.power_on_utc_us) << int{slot};
    }
}

}  // namespace
