// Memory running out inside the adapter: every allocation of a call is made to fail in turn (this
// binary replaces operator new), and each time the C function returns kInternalError with texts
// that say so, or succeeds; no exception leaves it, and the host program goes on.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "KTR-7.h"
#include "Ostrel.h"
#include "instance.h"
#include "ostrel_results.h"
#include "support/adapter_config.h"

namespace {

// The allocation that fails: the n-th from arming on, once; -1 when none is to fail.
std::atomic<long> allocations_left{-1};

void FailAllocation(long n) {
    allocations_left = n;
}

bool Failed() {
    return allocations_left.load() < -1;
}

}  // namespace

void *operator new(std::size_t size) {
    if (allocations_left.load() >= 0 && allocations_left.fetch_sub(1) == 0) throw std::bad_alloc();
    if (void *memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void *memory) noexcept {
    std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

// As many allocations as a call may fail on before the sweep calls it endless.
constexpr long kMostAllocations = 20000;

std::string WriteFile(const std::string &name, const std::string &text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The texts of a call that ran out of memory.
void ExpectInternalError(long n) {
    EXPECT_STREQ(Ostrel_ErrorMessage(), "Internal error") << n;
    EXPECT_NE(std::string(Ostrel_IO_ErrorMessage()).find("out of memory"), std::string::npos)
        << n << ": " << Ostrel_IO_ErrorMessage();
}

// Ostrel_Open with a state file to read and write, and a transfer on it, each with its n-th
// allocation failing, for every n until the call needs no more.
TEST(NoMemory, EveryAllocationOfACallFailingGivesInternalError) {
    const std::string state = testing::TempDir() + "no_memory_state.json";
    std::remove(state.c_str());
    std::remove((state + ".lock").c_str());
    const ostrel::Config config =
        testsupport::ConfigFrom({{"OSTREL_SIM_STATE", state}, {"OSTREL_SIM_SLOT", "0,5"}});
    ASSERT_EQ(config.error, "");
    int internal_errors = 0;
    for (long n = 0;; ++n) {
        ASSERT_LT(n, kMostAllocations);
        ostrel::ResetInstance(config);
        FailAllocation(n);
        const int32_t result = Ostrel_Open();
        const bool failed = Failed();
        FailAllocation(-1);
        if (!failed) {
            EXPECT_EQ(result, ostrel::kOk) << n << ": " << Ostrel_IO_ErrorMessage();
            break;
        }
        // Only where the allocation is one the call cannot do without.
        if (result == ostrel::kOk) continue;
        EXPECT_EQ(result, ostrel::kInternalError) << n << ": " << Ostrel_IO_ErrorMessage();
        ExpectInternalError(n);
        ++internal_errors;
    }
    EXPECT_GT(internal_errors, 0);

    // A write, saved to the state file.
    for (long n = 0;; ++n) {
        ASSERT_LT(n, kMostAllocations);
        ostrel::ResetInstance(config);
        ASSERT_EQ(Ostrel_Open(), ostrel::kOk);
        FailAllocation(n);
        const int32_t result = KTR_7_SetLaserIntensity(55.0f);
        const bool failed = Failed();
        FailAllocation(-1);
        if (!failed) break;
        if (result != ostrel::kInternalError) continue;
        ExpectInternalError(n);
    }
    ostrel::ResetInstance(ostrel::Config{});
}

// The first call of a process makes its adapter from the environment, reading the description
// file: memory running out there fails Ostrel_Open with kInternalError, and the process goes on.
// Each try is a child process of its own, whose first call it is.
TEST(NoMemory, ADescriptionThatCannotBeReadForWantOfMemoryFailsOpen) {
    const std::string description =
        WriteFile("no_memory_description.json",
                  R"({"seed": 3, "slots": [{"slot": 2, "readings": {"5V": {"nominal": 4.9}}}]})");
    // The child's exit status: 0 Ostrel_Open succeeded, 1 it returned kInternalError with its
    // texts, 2 anything else.
    bool failed_open = false;
    for (long n = 0;; ++n) {
        ASSERT_LT(n, kMostAllocations);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("OSTREL_SIM_CONFIG", description.c_str(), 1);
            FailAllocation(n);
            const int32_t result = Ostrel_Open();
            const bool failed = Failed();
            FailAllocation(-1);
            if (!failed) _exit(result == ostrel::kOk ? 0 : 2);
            if (result == ostrel::kOk) _exit(3);
            const std::string io = Ostrel_IO_ErrorMessage();
            _exit(result == ostrel::kInternalError &&
                          std::string(Ostrel_ErrorMessage()) == "Internal error" &&
                          io.find("out of memory") != std::string::npos
                      ? 1
                      : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << n << ": ended by signal " << WTERMSIG(status);
        const int code = WEXITSTATUS(status);
        ASSERT_NE(code, 2) << n;
        if (code == 0) break;
        failed_open = failed_open || code == 1;
    }
    EXPECT_TRUE(failed_open);
}

}  // namespace
