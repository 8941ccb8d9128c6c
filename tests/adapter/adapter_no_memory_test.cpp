// Memory running out inside the adapter (this binary's operator new refuses large requests, or
// any one request: failing_new.h): the C function returns kInternalError with texts that say so,
// no exception leaves it, the host program goes on, and the state file is left whole.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KTR-7.h"
#include "Ostrel.h"
#include "failing_new.h"
#include "instance.h"
#include "ostrel_results.h"
#include "sim_state.h"
#include "support/adapter_config.h"

namespace {

// A file this long cannot be read whole while requests of half its size fail.
constexpr std::size_t kFileSize = 1 << 20;
constexpr std::size_t kRefusedFrom = kFileSize / 2;

// text, then blanks up to kFileSize, in the temporary folder.
std::string WritePadded(const std::string &name, const std::string &text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text << std::string(kFileSize - text.size(), ' ');
    return path;
}

void ExpectInternalError(const char *what) {
    EXPECT_STREQ(Ostrel_ErrorMessage(), "Internal error") << what;
    EXPECT_NE(std::string(Ostrel_IO_ErrorMessage()).find("out of memory"), std::string::npos)
        << what << ": " << Ostrel_IO_ErrorMessage();
}

// The first call of a process makes its adapter from the environment, reading the description
// file: memory running out there fails Ostrel_Open with kInternalError, later calls too, and the
// process goes on. A child process, whose first call it is (this test comes first, before any other
// call has made the adapter).
TEST(NoMemory, ADescriptionThatCannotBeReadFailsOpenWithInternalError) {
    const std::string description = WritePadded("no_memory_description.json", "{\"seed\": 3}");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("OSTREL_SIM_CONFIG", description.c_str(), 1);
        testsupport::FailAllocationsFrom(kRefusedFrom);
        const int32_t result = Ostrel_Open();
        testsupport::FailAllocationsFrom(0);
        const std::string io = Ostrel_IO_ErrorMessage();
        const bool named = result == ostrel::kInternalError &&
                           std::string(Ostrel_ErrorMessage()) == "Internal error" &&
                           io.find("out of memory") != std::string::npos;
        if (!named) std::fprintf(stderr, "%d, %s, %s\n", result, Ostrel_ErrorMessage(), io.c_str());
        _exit(named && Ostrel_Open() == ostrel::kInternalError ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A bench's description: two KTR-7s, one with nested readings, thermal model and settings, and a
// device of another kind.
constexpr char kBench[] = R"(// Two KTR-7s and a device of another kind.
{
  "seed": 42,
  "slots": [
    {
      "slot": 2,
      "product_id": "KTR-7 bench unit A",
      "product_number": 7100001,
      "firmware_version": "2.03",
      "firmware_date": "2015-08-17",
      "clock_ppm": 1000.5,
      "uptime": 3600,
      "live": true,
      "readings": {
        "5V":   { "nominal": 5.012, "noise": 0.004 },
        "3V":   { "nominal": 3.301, "missing": true },
        "TEMP": { "nominal": 298.15, "noise": 0.02 }
      },
      "thermal": { "rise": 15, "time_constant": 30 },
      "settings": {
        "laser_state": true,
        "laser_intensity": 55.0,
        "laser_duty_cycle": 50.0,
        "laser_phase": -45,
        "detector_amplification": 2.5,
        "decoder": { "x_plain": true, "y_plain": false, "x_swapped": false, "y_swapped": true }
      }
    },
    { "slot": 5, "clock_ppm": -250, "settings": { "decoder": { "y_plain": true } } },
    /* answers 0x1234 */
    { "slot": 7, "kind": "other", "identification": 4660 }
  ]
}
)";

// A state file that holds both of the bench's KTR-7s: opening reads it and writes nothing.
constexpr char kBenchState[] = R"(// The bench's two KTR-7s.
{
  "format": 1,
  "devices": [
    { "slot": 2, "power_on": "2025-03-01T09:30:00.250000Z", "laser_state": 1,
      "laser_intensity": 550, "laser_duty_cycle": 500, "laser_phase": -45,
      "amplification": 25, "decoder_configuration": 9 },
    { "slot": 5, "power_on": "2025-03-01T09:31:00.000000Z", "laser_state": 0,
      "laser_intensity": 1000, "laser_duty_cycle": 500, "laser_phase": 0,
      "amplification": 10, "decoder_configuration": 2 }
  ]
}
)";

std::string Contents(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// How a child's Ostrel_Open ended: its exit status.
enum Ended { kOpened, kFailedInternally, kOpenedUntouched, kWrongResult };

// In a child process whose first call it is (so that it makes its adapter, reading the
// description), Ostrel_Open with the n-th allocation from the call's start failing.
Ended OpenFailingAllocation(std::size_t n) {
    testsupport::FailAllocationNumber(n);
    const int32_t result = Ostrel_Open();
    const bool hit = testsupport::FailedAllocations() > 0;
    testsupport::FailAllocationNumber(0);
    if (result == ostrel::kOk) return hit ? kOpened : kOpenedUntouched;
    const std::string io = Ostrel_IO_ErrorMessage();
    if (result == ostrel::kInternalError && hit && io.find("out of memory") != std::string::npos) {
        return kFailedInternally;
    }
    std::fprintf(stderr, "allocation %zu: %d, %s, %s\n", n, result, Ostrel_ErrorMessage(),
                 io.c_str());
    return kWrongResult;
}

// Each allocation of an Ostrel_Open that reads the description and a state file fails in turn,
// one in each child process, until an open needs no more: every one of them opens or fails with
// kInternalError, none ends the process, and the state file is either as it was or a whole new
// one. Memory running out while a value of a file was being taken apart ended the process
// before.
TEST(NoMemory, AnyOneAllocationOfAnOpenThatFailsFailsItWithInternalError) {
    const std::string description = testing::TempDir() + "no_memory_bench.json";
    std::ofstream(description, std::ios::binary) << kBench;
    const std::string state = testing::TempDir() + "no_memory_bench_state.json";
    std::remove((state + ".lock").c_str());
    for (const bool found : {true, false}) {
        std::vector<std::string> crashed;  // the allocation and the signal that ended the child
        std::size_t n = 1;
        for (;; ++n) {
            if (found) {
                std::ofstream(state, std::ios::binary) << kBenchState;
            } else {
                std::remove(state.c_str());
            }
            std::fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                setenv("OSTREL_SIM_CONFIG", description.c_str(), 1);
                setenv("OSTREL_SIM_STATE", state.c_str(), 1);
                _exit(OpenFailingAllocation(n));
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (!WIFEXITED(status)) {
                crashed.push_back(std::to_string(n) + " (signal " +
                                  std::to_string(WTERMSIG(status)) + ")");
                continue;
            }
            const int ended = WEXITSTATUS(status);
            EXPECT_TRUE(ended == kOpened || ended == kFailedInternally || ended == kOpenedUntouched)
                << "allocation " << n << ": " << ended;
            const std::string written = Contents(state);
            if (found) {
                EXPECT_EQ(written, kBenchState) << "allocation " << n;
            } else if (!written.empty()) {
                ostrel::DeviceStates states;
                EXPECT_EQ(ostrel::ParseState(written, states), "") << "allocation " << n;
                EXPECT_EQ(states.size(), 2u) << "allocation " << n;
            }
            if (ended == kOpenedUntouched) {
                EXPECT_FALSE(written.empty()) << "the opened adapter wrote no state";
                break;
            }
            ASSERT_LT(n, 100000u) << "an open that never ends without a failed allocation";
        }
        std::string listed;
        for (std::size_t i = 0; i < crashed.size() && i < 10; ++i)
            listed += " " + crashed[i];
        EXPECT_TRUE(crashed.empty())
            << (found ? "state file found: " : "state file missing: ") << crashed.size() << " of "
            << n << " failed allocations ended the process, at:" << listed;
    }
}

// A state file that cannot be read into memory fails Ostrel_Open; with memory back, it opens.
TEST(NoMemory, AStateFileThatCannotBeReadFailsOpenWithInternalError) {
    const std::string state =
        WritePadded("no_memory_state.json", "{\"format\": 1, \"devices\": []}");
    std::remove((state + ".lock").c_str());
    const ostrel::Config config = testsupport::ConfigFrom({{"OSTREL_SIM_STATE", state}});
    ASSERT_EQ(config.error, "");
    ostrel::ResetInstance(config);
    testsupport::FailAllocationsFrom(kRefusedFrom);
    const int32_t result = Ostrel_Open();
    testsupport::FailAllocationsFrom(0);
    EXPECT_EQ(result, ostrel::kInternalError) << Ostrel_IO_ErrorMessage();
    ExpectInternalError("state file");
    EXPECT_EQ(Ostrel_Open(), ostrel::kOk) << Ostrel_IO_ErrorMessage();  // its lock let go
    ostrel::ResetInstance(ostrel::Config{});
}

}  // namespace
