// KTR-7-Test end to end on simulated backplanes: a scan over several devices, slot by slot.
#include <gtest/gtest.h>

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
}

}  // namespace
