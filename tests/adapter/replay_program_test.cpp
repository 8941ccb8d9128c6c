// Sessions of KTR-7-Test recorded with OSTREL_TRACE and played back with OSTREL_BUS=replay: the
// replay prints the same bytes and makes the same calls, a session that differs is refused at
// the recording's line where it differs, and a session recorded on the I2C backend (on a fake
// i2c-dev) replays the same way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/trace_text.h"

#ifdef OSTREL_HAVE_I2C_DEV
#include <cerrno>
#include <cstring>

#include "i2c_bus.h"
#include "instance.h"
#include "startup.h"
#include "support/scripted_console.h"
#endif

namespace {

using testsupport::ProcessResult;
using testsupport::ReadWholeFile;
using testsupport::WithoutTimes;

const char kProgram[] = KTR7_TEST_PROGRAM;

// A session without the continuous display, whose number of calls depends on timing: queries,
// settings, a slot change with a scan of an empty slot, and one failing read (the temperature,
// injected while recording) with its error line and flush.
const std::string kKeys =
    "vdpnolihsak"
    "I55\n"
    "L1\n"
    "c"
    "u"
    "O3\n"
    "q"
    "O0\n"
    "q"
    "il";

class ReplayedSession : public testing::Test {
  protected:
    void TearDown() override {
        for (const std::string &path : paths_)
            std::remove(path.c_str());
    }

    // A file of this test's own, removed at its end.
    std::string Path(const std::string &name) {
        paths_.push_back(testing::TempDir() + "replay_" + std::to_string(getpid()) + "_" + name);
        return paths_.back();
    }

    static ProcessResult Run(const std::string &keys,
                             const std::map<std::string, std::string> &env) {
        return testsupport::RunProcess(kProgram, {kProgram, "-d"}, env, keys);
    }

    static ProcessResult Replay(const std::string &keys, const std::string &recording,
                                const std::string &trace = {}) {
        std::map<std::string, std::string> env = {{"OSTREL_BUS", "replay"},
                                                  {"OSTREL_REPLAY", recording}};
        if (!trace.empty()) env["OSTREL_TRACE"] = trace;
        return Run(keys, env);
    }

    // Runs the session with its trace going to recording.
    static ProcessResult Record(const std::string &recording) {
        return Run(kKeys, {{"OSTREL_TRACE", recording},
                           {"OSTREL_FAULT", "receive:0x08@1"},
                           {"OSTREL_VERSION", "0x0107"}});
    }

  private:
    std::vector<std::string> paths_;
};

// The number of the recording's line that holds text.
std::string LineHolding(const std::string &trace, const std::string &text) {
    const auto at = static_cast<std::ptrdiff_t>(trace.find(text));
    return std::to_string(1 + std::count(trace.begin(), trace.begin() + at, '\n'));
}

TEST_F(ReplayedSession, PrintsTheSameBytesAndMakesTheSameCalls) {
    const std::string recording = Path("recording");
    const std::string again = Path("again");
    const ProcessResult recorded = Record(recording);
    ASSERT_EQ(recorded.status, 0);
    ASSERT_NE(recorded.out.find("Ostrel.dll Version: 1.07"), std::string::npos);
    ASSERT_NE(recorded.out.find("Error at KTR_7_GetTemp: Injected fault"), std::string::npos);

    const ProcessResult replayed = Replay(kKeys, recording, again);
    EXPECT_EQ(replayed.status, 0);
    EXPECT_EQ(replayed.err, "");
    EXPECT_TRUE(replayed.out == recorded.out) << replayed.out;
    EXPECT_EQ(WithoutTimes(ReadWholeFile(again)), WithoutTimes(ReadWholeFile(recording)));
}

TEST_F(ReplayedSession, AChangedSessionIsRefusedAtTheLineWhereItDiffers) {
    const std::string recording = Path("changed");
    ASSERT_EQ(Record(recording).status, 0);
    const std::string trace = ReadWholeFile(recording);
    const std::string name = "OSTREL_REPLAY='" + recording + "'";

    // 56 % instead of 55 %: the write is refused, and everything after it.
    std::string keys = kKeys;
    keys.replace(keys.find("I55"), 3, "I56");
    const ProcessResult changed = Replay(keys, recording);
    const std::string divergence =
        "Call differs from the recording, I/O Error Message: " + name + " line " +
        LineHolding(trace, "[0F 26 02]") +
        ": the bytes sent differ: recorded Ostrel_Send(1, [0F 26 02], 3, 1), called "
        "Ostrel_Send(1, [0F 30 02], 3, 1)\n";
    EXPECT_NE(changed.out.find("Enter the new laser intensity (1-100): Error at "
                               "KTR_7_SetLaserIntensity: " +
                               divergence +
                               "Flushing communication buffers of the Ostrel adapter...\n"
                               "Error at Ostrel_Flush_LPT: " +
                               divergence),
              std::string::npos)
        << changed.out;
    EXPECT_EQ(changed.status, 0);

    // One command more than recorded: the replay runs out at the recording's last line.
    const ProcessResult longer = Replay(kKeys + "v", recording);
    EXPECT_NE(longer.out.find("Error at KTR_7_FW_Ver: Call after the end of the recording, I/O "
                              "Error Message: " +
                              name + " ends at line " +
                              std::to_string(std::count(trace.begin(), trace.end(), '\n')) +
                              "; called Ostrel_Send(1, [03], 1, 0)\n"),
              std::string::npos)
        << longer.out;
}

TEST_F(ReplayedSession, AnUnreadableRecordingFailsOpenNamingIt) {
    const std::string missing = Path("missing");
    const std::string damaged = Path("damaged");
    std::ofstream(damaged) << "# Ostrel adapter trace, format 1, adapter version 0x0102\n"
                              "0\tOstrel_Open()\tzero\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {missing, "OSTREL_REPLAY='" + missing + "' cannot be read: No such file or directory"},
        {damaged, "OSTREL_REPLAY='" + damaged +
                      "' line 2 has 3 columns, not the 7 of a call (time_us, call, result, "
                      "received, error, io_error, meaning)"},
    };
    for (const auto &[path, why] : cases) {
        const ProcessResult r = Replay("v", path);
        EXPECT_EQ(r.out,
                  "Checking Ostrel.dll Version...\nOstrel.dll Version: 1.02\n"
                  "Checking KTR-7.dll Version...\nKTR-7.dll Version: 1.20\n"
                  "Opening the communication port...\n"
                  "Error at Ostrel_Open: Invalid adapter configuration, I/O Error "
                  "Message: " +
                      why + "\n");
        EXPECT_EQ(r.status, 1);
    }
}

#ifdef OSTREL_HAVE_I2C_DEV

// i2c-dev with a KTR-7 at 0x20 (slot 0) and nothing else on the bus. Its memory clock fails
// with an I/O error on the bus once.
class FakeKtr7OnI2c final : public ostrel::I2cSystem {
  public:
    int Open(const std::string &) override { return 3; }
    int Functionality(int, unsigned long &funcs) override {
        funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_QUICK;
        return 0;
    }
    int Transfer(int, i2c_rdwr_ioctl_data &transfer) override {
        const i2c_msg &first = transfer.msgs[0];
        if (first.addr != kAddress) return -ENXIO;
        if (transfer.nmsgs == 1) {  // a probe, or a write: its code and payload
            if (first.len > 1) answers_[first.buf[0]].assign(first.buf + 1, first.buf + first.len);
            return 1;
        }
        const uint8_t code = first.buf[0];
        if (code == kFailingCode && !failed_) {
            failed_ = true;
            return -EIO;
        }
        const i2c_msg &answer = transfer.msgs[1];
        const std::vector<uint8_t> &bytes = answers_[code];
        std::memset(answer.buf, 0, answer.len);
        std::memcpy(answer.buf, bytes.data(), std::min<std::size_t>(bytes.size(), answer.len));
        return 2;
    }
    void Close(int) override {}

  private:
    static constexpr uint16_t kAddress = 0x20;
    static constexpr uint8_t kFailingCode = 0x0D;
    bool failed_ = false;
    std::map<uint8_t, std::vector<uint8_t>> answers_ = {
        {0x00, {0x58, 0x96}},
        {0x01, {'K', 'T', 'R', '-', '7', ' ', 'o', 'n', ' ', 'I', '2', 'C'}},
        {0x02, {0x00, 0x01, 0x00, 0x00}},
        {0x03, {0x14, 0x01}},
        {0x04, {'2', '0', '1', '6', '-', '0', '1', '-', '0', '5'}},
        {0x05, {0x3C, 0x00, 0x00, 0x00, 0x00, 0x02}},
        {0x06, {0xF4, 0x01}},
        {0x07, {0x00, 0x80}},
        {0x08, {0x77, 0x74}},
        {0x09, {0x00, 0x1B, 0xB7, 0x00}},
        {0x0A, {0x00, 0x1B, 0xB7, 0x00}},
        {0x0B, {0x00, 0x1B, 0xB7, 0x00}},
        {0x0C, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x0D, {0x00, 0x1B, 0xB7, 0x00}},
        {0x0E, {0x00}},
        {0x0F, {0xF4, 0x01}},
        {0x10, {0xF4, 0x01}},
        {0x11, {0xFF, 0xFF}},
        {0x12, {0x0A, 0x00}},
        {0x13, {0x24}},
    };
};

// No scan: it moves the cursor, which the scripted console shows and a pipe does not.
const std::string kI2cKeys =
    "vdpnkclihsatu"
    "I42\n"
    "i";

TEST_F(ReplayedSession, ARecordingFromTheI2cBackendReplaysTheSameWay) {
    const std::string recording = Path("i2c");
    const std::string again = Path("i2c_again");
    FakeKtr7OnI2c i2c_dev;
    ostrel::Config config;
    config.bus = ostrel::BusKind::kI2c;
    config.i2c.device = "/dev/i2c-3";
    config.trace_path = recording;
    ostrel::ResetInstance(std::make_unique<ostrel::Adapter>(
        config, std::make_unique<ostrel::I2cBus>(config.i2c, i2c_dev)));
    testsupport::ScriptedConsole console;
    console.Type(kI2cKeys);
    const char *argv[] = {"KTR-7-Test", "-d"};
    EXPECT_EQ(ktr7test::RunProgram(2, argv, console), 0);
    ostrel::ResetInstance(ostrel::Config{});  // closes the trace; i2c_dev goes out of use
    ASSERT_NE(console.out.find("Error at KTR_7_GetClkMem: I2C transfer failed, I/O Error Message: "
                               "ioctl(I2C_RDWR) on /dev/i2c-3, address 0x20: Input/output error"),
              std::string::npos)
        << console.out;
    ASSERT_NE(console.out.find("Laser intensity: 42.0%"), std::string::npos);

    // In the C locale the program's degree sign is the console's 0xF8, as on the scripted one.
    const ProcessResult replayed = Run(kI2cKeys, {{"OSTREL_BUS", "replay"},
                                                  {"OSTREL_REPLAY", recording},
                                                  {"OSTREL_TRACE", again},
                                                  {"LC_ALL", "C"}});
    EXPECT_EQ(replayed.status, 0);
    // The scripted console shows the entry as a terminal echoes it; from a pipe nothing of the
    // input is shown.
    std::string expected = console.out;
    const std::string echoed = "(1-100): 42\n";
    ASSERT_NE(expected.find(echoed), std::string::npos);
    expected.replace(expected.find(echoed), echoed.size(), "(1-100): ");
    EXPECT_EQ(replayed.out, expected);
    EXPECT_EQ(WithoutTimes(ReadWholeFile(again)), WithoutTimes(ReadWholeFile(recording)));
}

#endif

}  // namespace
