// Memory running out inside the adapter (this binary's operator new refuses large requests:
// failing_new.h): the C function returns kInternalError with texts that say so, no exception
// leaves it, and the host program goes on.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "KTR-7.h"
#include "Ostrel.h"
#include "failing_new.h"
#include "instance.h"
#include "ostrel_results.h"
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
