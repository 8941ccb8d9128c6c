// KTR-7-Test end to end on simulated backplanes: a scan over several devices, slot by slot.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/process.h"

namespace {

using testsupport::RunProcess;

const char kProgram[] = KTR7_TEST_PROGRAM;
const char kPrompt[] = "Enter the new QMB slot number: ";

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
    EXPECT_EQ(r.out, std::string(kPrompt) + "5\nDevice found\nProduct number: 7000128\n" + kPrompt +
                         "3\nDevice not found\n" +                                 //
                         kPrompt + "9\nDevice found\nProduct number: 7000132\n" +  //
                         kPrompt + "0\nDevice found\nProduct number: 7000123\n");

    // A device of another kind acknowledges, but is no KTR-7.
    const std::string description = testing::TempDir() + "scan_other_kind.json";
    std::ofstream(description) << R"({ "slots": [ { "slot": 0 },
                                                { "slot": 7, "kind": "other" } ] })";
    const auto other = RunProcess(kProgram, {kProgram, "-q"}, {{"OSTREL_SIM_CONFIG", description}},
                                  Scan("7", false) + Scan("0", true) + "\x1b");
    EXPECT_EQ(other.out, std::string(kPrompt) + "7\nDevice not found\n" + kPrompt +
                             "0\nDevice found\nProduct number: 7000123\n");
}

}  // namespace
