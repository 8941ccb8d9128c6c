// A recorded trace played back, in process: a recorded session answered call by call, the first
// call that differs refused with the recording's line, a call after the end refused, and the
// variables a replay reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "instance.h"
#include "support/adapter_config.h"
#include "support/trace_text.h"
#include "text_format.h"

namespace {

using ostrel::Config;
using ostrel::Format;

// Writes each byte as a space and two uppercase hex digits, so {0x05, 0xAB} gives " 05 AB" and a
// count of zero gives an empty string.
std::string Bytes(const uint8_t *data, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += Format(" %02X", data[i]);
    return text;
}

// Calls with every kind of outcome; returns what the host saw of them: each result, what the call
// stored, and a failure's two texts.
std::string Session() {
    // The version comes first, so a replay that answers with another version than the recorded one
    // already differs on the first line of what the host saw.
    std::string seen = Format("version 0x%04X\n", Ostrel_Version());
    // Only a failing result adds the two error texts, so a success line does not carry an earlier
    // call's messages.
    const auto note = [&seen](const char *call, int32_t result, const std::string &stored = {}) {
        seen += Format("%s = %d%s", call, result, stored.c_str());
        if (result != ostrel::kOk)
            seen += std::string(" / ") + Ostrel_ErrorMessage() + " / " + Ostrel_IO_ErrorMessage();
        seen += "\n";
    };
    uint8_t code = 0;
    // The code byte lives outside the lambda, so the pointer handed to Ostrel_Send still points at
    // it after the lambda returns; final 0 is the form that a Receive of the answer follows.
    const auto send = [&code](uint8_t c) {
        code = c;
        return Ostrel_Send(1, &code, 1, 0);
    };
    uint8_t answer[6] = {};
    // flag starts at 0xAA, so a call that stores nothing shows as AA instead of a plausible 00 or
    // 01.
    uint8_t flag = 0xAA;
    char text[82] = "";
    // A replay compares each call with the next recorded line, so Session() must make the same
    // calls in the same order when recording and when replaying.
    note("send before open", send(0x05));
    note("open", Ostrel_Open());
    note("check", Ostrel_Check(1, &flag), Bytes(&flag, 1));
    note("send uptime", send(0x05));
    note("receive", Ostrel_Receive(1, answer, 6, 1), Bytes(answer, 6));
    note("send product id", send(0x01));
    note("receive text", Ostrel_ReceiveString(1, text, 81, 1), text);
    const uint8_t write[] = {0x0F, 0x26, 0x02};
    note("write", Ostrel_Send(1, write, 3, 1));
    note("send temperature", send(0x08));
    // The fault rule that Record sets for code 0x08 makes this receive fail, so the recording
    // holds a failure with both its texts.
    note("receive injected failure", Ostrel_Receive(1, answer, 2, 1));
    note("receive without send", Ostrel_Receive(1, answer, 2, 1));
    note("send unknown code", send(0x2A));
    note("set slot", Ostrel_SetSlot(7, 1, 0));
    note("get slot", Ostrel_GetSlot(&flag, 1, 0), Bytes(&flag, 1));
    note("check empty slot", Ostrel_Check(1, &flag), Bytes(&flag, 1));
    note("send to empty slot", send(0x00));
    // A null destination gives the recording a call whose only outcome is its result and texts.
    note("get slot without storage", Ostrel_GetSlot(nullptr, 1, 0));
    note("flush", Ostrel_Flush_LPT());
    return seen;
}

// Each test builds its own adapter instance through ResetInstance and reads the process-wide error
// texts afterwards.
class Replay : public testing::Test {
  protected:
    void TearDown() override {
        // The reset comes before the removal, so a trace or recording still held by the instance
        // is closed before its file is deleted.
        ostrel::ResetInstance(Config{});
        for (const std::string &path : paths_)
            std::remove(path.c_str());
    }

    // A file of this test's own, removed at its end.
    std::string TempPath(const std::string &name) {
        // The test's name keeps the files of different tests apart.
        paths_.push_back(testing::TempDir() + "replay_test_" +
                         testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                         name);
        return paths_.back();
    }

    // Records Session() on the simulated adapter into recording; returns what the host saw.
    static std::string Record(const std::string &recording) {
        Config config;
        config.trace_path = recording;
        config.version = 0x0105;
        EXPECT_TRUE(ostrel::ParseFaultRules("receive:0x08@1", config.faults));
        ostrel::ResetInstance(config);
        std::string seen = Session();
        // Closing the recording here makes the file complete before a replay reads it.
        ostrel::ResetInstance(Config{});  // closes the recording
        return seen;
    }

    // When trace is given, the replay traces its own calls, so its trace can be compared with the
    // recording.
    static void StartReplay(const std::string &recording, const std::string &trace = {}) {
        Config config;
        config.bus = ostrel::BusKind::kReplay;
        config.replay_path = recording;
        config.trace_path = trace;
        ostrel::ResetInstance(config);
    }

    static std::string Texts() {
        return std::string(Ostrel_ErrorMessage()) + " / " + Ostrel_IO_ErrorMessage();
    }

  private:
    std::vector<std::string> paths_;
};

TEST_F(Replay, AnswersEveryCallAsRecordedAndTracesTheSameLines) {
    const std::string recording = TempPath("session");
    const std::string again = TempPath("session_again");
    const std::string recorded = Record(recording);
    ASSERT_NE(recorded.find("receive injected failure = -99 / Injected fault"), std::string::npos)
        << recorded;

    StartReplay(recording, again);
    // Every result, stored value and error text must match, including the injected failure, which
    // is answered from the recording.
    EXPECT_EQ(Session(), recorded);
    ostrel::ResetInstance(Config{});  // closes the second trace
    // WithoutTimes drops the timings, which differ between runs, so only the calls and their
    // outcomes are compared.
    EXPECT_EQ(testsupport::WithoutTimes(testsupport::ReadWholeFile(again)),
              testsupport::WithoutTimes(testsupport::ReadWholeFile(recording)));
}

TEST_F(Replay, RefusesTheFirstCallThatDiffersAndEveryCallAfterIt) {
    const std::string recording = TempPath("differs");
    Record(recording);
    const std::string name = "OSTREL_REPLAY='" + recording + "'";
    const uint8_t uptime = 0x05;
    const uint8_t status = 0x06;
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        std::string differs;  // after the recording's line 4, its first send
    };
    const std::vector<Case> cases = {
        {"another function", [] { return Ostrel_Flush_LPT(); },
         "the function differs: recorded Ostrel_Send(1, [05], 1, 0), called Ostrel_Flush_LPT()"},
        {"other bytes", [&] { return Ostrel_Send(1, &status, 1, 0); },
         "the bytes sent differ: recorded Ostrel_Send(1, [05], 1, 0), called Ostrel_Send(1, [06], "
         "1, 0)"},
        {"another final flag", [&] { return Ostrel_Send(1, &uptime, 1, 1); },
         "the arguments differ: recorded Ostrel_Send(1, [05], 1, 0), called Ostrel_Send(1, [05], "
         "1, 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartReplay(recording);
        EXPECT_EQ(Ostrel_Version(), 0x0105);
        // Each case differs from the first recorded send in a single respect: the function, the
        // bytes or the final flag.
        EXPECT_EQ(c.call(), ostrel::kReplayDiverged);
        const std::string divergence =
            "Call differs from the recording / " + name + " line 4: " + c.differs;
        EXPECT_EQ(Texts(), divergence);
        // Once a call has diverged, even the call that the recording holds next is refused, and
        // the texts still describe the first divergence.
        EXPECT_EQ(Ostrel_Open(), ostrel::kReplayDiverged);  // the next recorded call, too late
        EXPECT_EQ(Texts(), divergence);
        // Ostrel_Version keeps answering with the recorded version after a divergence.
        EXPECT_EQ(Ostrel_Version(), 0x0105);
    }
}

TEST_F(Replay, RefusesEveryCallAfterTheRecordingsEnd) {
    const std::string recording = TempPath("end");
    Record(recording);
    StartReplay(recording);
    Session();
    const std::string trace = testsupport::ReadWholeFile(recording);
    // The recording's last line number is its count of newline characters.
    const std::string end =
        "Call after the end of the recording / OSTREL_REPLAY='" + recording + "' ends at line " +
        std::to_string(std::count(trace.begin(), trace.end(), '\n')) + "; called ";
    // After Session() has used up the recording, each further call is refused and its own call is
    // named in the text.
    EXPECT_EQ(Ostrel_Flush_LPT(), ostrel::kReplayDiverged);
    EXPECT_EQ(Texts(), end + "Ostrel_Flush_LPT()");
    EXPECT_EQ(Ostrel_SetSlot(0, 1, 0), ostrel::kReplayDiverged);
    EXPECT_EQ(Texts(), end + "Ostrel_SetSlot(0, 1, 0)");
}

// Configuration through the environment.
Config Parse(const std::map<std::string, std::string> &env) {
    return testsupport::ConfigFrom(env);
}

TEST(ReplayConfig, ReadsOnlyTheRecordingAndTheTrace) {
    // Values that would be invalid for other buses produce no error under replay, and no faults
    // are parsed; OSTREL_BUS is accepted with surrounding spaces and another letter case.
    const Config replay = Parse({{"OSTREL_BUS", " Replay "},
                                 {"OSTREL_REPLAY", "/tmp/session.trace"},
                                 {"OSTREL_TRACE", "/tmp/again.trace"},
                                 {"OSTREL_VERSION", "two"},
                                 {"OSTREL_FAULT", "open"},
                                 {"OSTREL_SIM_SLOT", "999"},
                                 {"OSTREL_BUS_KHZ", "fast"}});
    EXPECT_EQ(replay.error, "");
    EXPECT_EQ(replay.bus, ostrel::BusKind::kReplay);
    EXPECT_EQ(replay.replay_path, "/tmp/session.trace");
    EXPECT_EQ(replay.trace_path, "/tmp/again.trace");
    EXPECT_TRUE(replay.faults.empty());

    // Replay without a recording is a configuration error.
    EXPECT_EQ(Parse({{"OSTREL_BUS", "replay"}}).error,
              "OSTREL_REPLAY is not set: OSTREL_BUS=replay needs the recorded trace to play back");
    // OSTREL_REPLAY on its own does not select replay; the bus stays the simulated one.
    EXPECT_EQ(Parse({{"OSTREL_REPLAY", "/tmp/session.trace"}}).bus, ostrel::BusKind::kSimulated);
}

}  // namespace
