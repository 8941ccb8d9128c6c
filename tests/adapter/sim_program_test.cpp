// KTR-7-Test end to end on simulated backplanes: a scan over several devices, slot by slot;
// settings that survive the program through the state file, which a second process cannot open.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "instance.h"
#include "sim_backplane.h"
#include "support/process.h"

namespace {

using testsupport::RunProcess;

const char kProgram[] = KTR7_TEST_PROGRAM;
// Nothing of the piped entry shows: what the program prints next follows the prompt directly
// (on a pipe the scan moves no cursor).
const std::string kPrompt = "Enter the new QMB slot number: ";

// The keys that select slot and scan it; where a device should be found, they also read its
// product number.
std::string Scan(const std::string &slot, bool found) {
    return "O" + slot + "\nq" + (found ? "n" : "");
}

TEST(ProgramOnBackplane, AScanFindsEachListedDeviceWithItsOwnProductNumber) {
    const auto r =
        RunProcess(kProgram, {kProgram, "-q"}, {{"OSTREL_SIM_SLOT", "0,5,9"}},
                   Scan("5", true) + Scan("3", false) + Scan("9", true) + Scan("0", true) + "\x1b");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kPrompt + "Device found\nProduct number: 7000128\n" +      //
                         kPrompt + "Device not found\n" +                       //
                         kPrompt + "Device found\nProduct number: 7000132\n" +  //
                         kPrompt + "Device found\nProduct number: 7000123\n");

    // A device of another kind acknowledges, but is no KTR-7.
    const std::string description = testing::TempDir() + "scan_other_kind.json";
    std::ofstream(description) << R"({ "slots": [ { "slot": 0 },
                                                { "slot": 7, "kind": "other" } ] })";
    const auto other = RunProcess(kProgram, {kProgram, "-q"}, {{"OSTREL_SIM_CONFIG", description}},
                                  Scan("7", false) + Scan("0", true) + "\x1b");
    EXPECT_EQ(other.out,
              kPrompt + "Device not found\n" + kPrompt + "Device found\nProduct number: 7000123\n");
}

TEST(ProgramOnBackplane, SettingsSurviveARestartAndASecondProcessIsRefused) {
    const std::string state = testing::TempDir() + "program_state.json";
    std::remove(state.c_str());
    const std::map<std::string, std::string> env = {{"OSTREL_SIM_STATE", state}};
    EXPECT_EQ(RunProcess(kProgram, {kProgram, "-q"}, env, "I55\n\x1b").status, 0);
    EXPECT_EQ(RunProcess(kProgram, {kProgram, "-q"}, env, "i\x1b").out, "Laser intensity: 55.0%\n");

    // This process has the state open: the program cannot open the port.
    ostrel::Config config;
    config.sim.state_path = state;
    ostrel::Adapter holder(config, std::make_unique<ostrel::SimulatedBackplane>(config.sim));
    ASSERT_EQ(holder.Open(), ostrel::kOk);
    const auto refused = RunProcess(kProgram, {kProgram, "-q"}, env, "i\x1b");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out,
              "Error at Ostrel_Open: Simulator state unavailable, I/O Error Message: "
              "OSTREL_SIM_STATE='" +
                  state + "' is in use: another open adapter holds its lock '" + state +
                  ".lock'\n");
}

}  // namespace
