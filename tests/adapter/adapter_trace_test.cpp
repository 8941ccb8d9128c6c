// The adapter's trace file (OSTREL_TRACE): opening it never waits, a path that cannot be opened
// for writing makes Ostrel_Open fail with the variable and the reason, in-process and through
// KTR-7-Test, a FIFO with a slow reader gets every line, and a line that cannot be written (a
// full disk, a FIFO whose reader has gone) is reported by the next call and never raises
// SIGPIPE.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Ostrel.h"
#include "instance.h"
#include "support/process.h"
#include "support/trace_text.h"
#include "trace.h"

namespace {

using namespace std::chrono_literals;

const char kProgram[] = KTR7_TEST_PROGRAM;

// A fresh folder for one test's files.
std::string MakeFolder() {
    std::string pattern = testing::TempDir() + "adapter_trace_XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return pattern;
}

std::string MakeFifo(const std::string &folder) {
    std::string path = folder + "/fifo";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
}

// Turns a writer that hangs in opening a FIFO into a test failure instead of a test that never
// ends: when the adapter has not got past the open within a long grace time, this opens the
// FIFO for reading, which releases the writer, and keeps it open until the test is over.
class FifoHangGuard {
  public:
    explicit FifoHangGuard(std::string fifo)
        : fifo_(std::move(fifo)), thread_([this] { Watch(); }) {}
    ~FifoHangGuard() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        woken_.notify_one();
        thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    FifoHangGuard(const FifoHangGuard &) = delete;
    FifoHangGuard &operator=(const FifoHangGuard &) = delete;

  private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!woken_.wait_for(lock, 20s, [this] { return done_; })) {
            ADD_FAILURE() << "opening " << fifo_ << " hung";
            fd_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        }
    }

    std::string fifo_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    int fd_ = -1;
    std::thread thread_;
};

std::string OpenFailure(const std::string &path, const std::string &reason) {
    return "Invalid adapter configuration / OSTREL_TRACE='" + path +
           "' cannot be opened for writing: " + reason;
}

TEST(TraceFile, OneThatCannotBeWrittenFailsOpenWithTheVariableAndTheReason) {
    const std::string folder = MakeFolder();
    // Read-only even to root, who may write anything a file mode forbids.
    const std::string kReadOnly = "/proc/sys/kernel/ostype";
    struct Case {
        const char *name;
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a directory", folder, "Is a directory"},
        {"a missing folder", folder + "/missing/trace", "No such file or directory"},
        {"a FIFO nobody reads", MakeFifo(folder), "no process has the FIFO open for reading"},
        {"no permission", kReadOnly, "Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path == kReadOnly && access(kReadOnly.c_str(), F_OK) != 0) {
            std::printf("skipped \"%s\": this system has no %s\n", c.name, kReadOnly.c_str());
            continue;
        }
        ostrel::Config config;
        config.trace_path = c.path;
        {
            const FifoHangGuard guard(folder + "/fifo");
            ostrel::ResetInstance(config);
        }
        EXPECT_EQ(Ostrel_Open(), ostrel::kConfigError);
        EXPECT_EQ(std::string(Ostrel_ErrorMessage()) + " / " + Ostrel_IO_ErrorMessage(),
                  OpenFailure(c.path, c.reason));
    }
    ostrel::ResetInstance(ostrel::Config{});
}

// The adapter writes faster than the reader reads: the pipe fills up, and the adapter waits for
// room rather than dropping lines.
TEST(TraceFile, AFifoWithASlowReaderGetsEveryLine) {
    const std::string fifo = MakeFifo(MakeFolder());
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ostrel::Config config;
    config.trace_path = fifo;
    ostrel::ResetInstance(config);
    ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);  // from now on a read waits for the adapter's lines

    std::string trace;
    std::thread slow_reader([&] {
        std::this_thread::sleep_for(100ms);
        char buffer[4096];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
            trace.append(buffer, static_cast<std::size_t>(n));
    });
    constexpr int kCalls = 3000;  // about 150 KiB of trace, more than a pipe holds
    EXPECT_EQ(Ostrel_Open(), ostrel::kOk);
    uint8_t slot = 0;
    for (int i = 0; i < kCalls; ++i)
        Ostrel_GetSlot(&slot, 1, 0);
    ostrel::ResetInstance(ostrel::Config{});  // closes the trace: the reader sees its end
    slow_reader.join();
    close(reader);

    const std::string line = "Ostrel_GetSlot(->, 1, 0)\t0\t[00]\t-\t-\tQMB slot 0 is selected\n";
    std::string expected =
        ostrel::trace::Header(0x0102) + "Ostrel_Open()\t0\t-\t-\t-\topen the port\n";
    for (int i = 0; i < kCalls; ++i)
        expected += line;
    trace = testsupport::WithoutTimes(trace);
    EXPECT_EQ(trace.size(), expected.size());
    EXPECT_TRUE(trace == expected);
}

// A lost line stops the trace, and the next call is refused with the reason; the calls after it
// go on untraced. A write to a FIFO whose reader has gone must not raise SIGPIPE, whose default
// action would end this test's process.
TEST(TraceFile, ALineThatCannotBeWrittenIsReportedByTheNextCall) {
    const std::string fifo = MakeFifo(MakeFolder());
    struct Case {
        const char *name;
        std::string path;
        const char *reason;
        bool header_written;  // the header and Ostrel_Open's line go through, later lines not
    };
    const std::vector<Case> cases = {
        {"a full disk", "/dev/full", "No space left on device", false},
        {"a FIFO whose reader has gone", fifo, "Broken pipe", true},
    };
    const auto previous = signal(SIGPIPE, SIG_DFL);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (access(c.path.c_str(), W_OK) != 0) {
            std::printf("skipped \"%s\": this system has no %s\n", c.name, c.path.c_str());
            continue;
        }
        const int reader = c.header_written ? open(c.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ostrel::Config config;
        config.trace_path = c.path;
        ostrel::ResetInstance(config);
        uint8_t slot = 0;
        if (c.header_written) {
            ASSERT_EQ(Ostrel_Open(), ostrel::kOk);
            close(reader);
            EXPECT_EQ(Ostrel_GetSlot(&slot, 1, 0), ostrel::kOk);  // done; its line is lost
        }
        EXPECT_EQ(Ostrel_Open(), ostrel::kTraceLost);
        EXPECT_EQ(std::string(Ostrel_ErrorMessage()) + " / " + Ostrel_IO_ErrorMessage(),
                  "Trace incomplete / OSTREL_TRACE='" + c.path +
                      "': a line could not be written: " + c.reason + "; tracing has stopped");
        EXPECT_EQ(Ostrel_Open(), ostrel::kOk);
        EXPECT_EQ(Ostrel_GetSlot(&slot, 1, 0), ostrel::kOk);
    }
    signal(SIGPIPE, previous);
    ostrel::ResetInstance(ostrel::Config{});
}

TEST(TraceFile, KTR7TestOnAFullDiskEndsWithTheReason) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
    const auto run =
        testsupport::RunProcess(kProgram, {kProgram, "-q"}, {{"OSTREL_TRACE", "/dev/full"}});
    EXPECT_EQ(
        run.out,
        "Error at Ostrel_Open: Trace incomplete, I/O Error Message: OSTREL_TRACE='/dev/full': "
        "a line could not be written: No space left on device; tracing has stopped\n");
    EXPECT_EQ(run.status, 1);
}

TEST(TraceFile, KTR7TestEndsWithItsErrorLineOnAFifoNobodyReads) {
    const std::string fifo = MakeFifo(MakeFolder());
    testsupport::ProcessResult run;
    {
        const FifoHangGuard guard(fifo);
        run = testsupport::RunProcess(kProgram, {kProgram, "-q"}, {{"OSTREL_TRACE", fifo}});
    }
    EXPECT_EQ(run.out,
              "Error at Ostrel_Open: Invalid adapter configuration, I/O Error Message: "
              "OSTREL_TRACE='" +
                  fifo +
                  "' cannot be opened for writing: no process has the FIFO open for "
                  "reading\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
