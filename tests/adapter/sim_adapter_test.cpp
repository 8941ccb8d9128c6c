// The stand-in adapter with its simulated KTR-7, through the Ostrel_* functions: what it answers,
// what it refuses and why, the settings it stores, fault injection, configuration and the trace.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "instance.h"
#include "support/adapter_config.h"
#include "support/trace_text.h"

namespace {

using ostrel::Config;
using ostrel::kOk;
constexpr int32_t kInjected =
    ostrel::kDefaultFaultResult;  // a fault rule's result unless it names one

// Each test starts from a fresh instance built from the default Config with the port open, because
// SetUp calls Reset; tests that need another configuration call Reset again.
class SimAdapter : public testing::Test {
  protected:
    void SetUp() override { Reset(Config{}); }

    // Rebuilds the instance from config, so each Reset starts from that configuration. With open
    // false the port stays closed, for tests of refusals before Open or of a failing Open.
    static void Reset(const Config &config, bool open = true) {
        ostrel::ResetInstance(config);
        if (open) {
            // ASSERT_EQ in a void helper returns only from Reset; the failure is recorded, but the
            // calling test runs on.
            ASSERT_EQ(Ostrel_Open(), kOk);
        }
    }

    // Final flag 0 opens a read transaction for code, which the next receive answers. The first
    // argument must be 1, or the call is refused with kBadArgument.
    static int32_t SendCode(uint8_t code) { return Ostrel_Send(1, &code, 1, 0); }

    // Sends the command code in bytes[0] and its payload with final flag 1, which makes it a write
    // transaction. Taking the vector by value lets callers pass braced lists.
    static int32_t Write(std::vector<uint8_t> bytes) {
        return Ostrel_Send(1, bytes.data(), static_cast<int32_t>(bytes.size()), 1);
    }

    // A read transaction of code; the answer's bytes, or the failing result as text.
    static std::vector<uint8_t> Read(uint8_t code, int32_t count) {
        // Prefilled with 0xAA so that a receive which leaves bytes untouched cannot pass as an
        // answer of zeros. count must match the code's layout size, or the receive gives
        // kWrongLength.
        std::vector<uint8_t> answer(static_cast<std::size_t>(count), 0xAA);
        EXPECT_EQ(SendCode(code), kOk) << Ostrel_IO_ErrorMessage();
        EXPECT_EQ(Ostrel_Receive(1, answer.data(), count, 1), kOk) << Ostrel_IO_ErrorMessage();
        return answer;
    }

    // Joins the general text and the I/O detail as "general / detail", the form the error-text
    // tests compare against.
    static std::string Texts() {
        return std::string(Ostrel_ErrorMessage()) + " / " + Ostrel_IO_ErrorMessage();
    }
};

// One row per command code: how many bytes its answer has, and whether it answers as a terminated
// string.
struct Layout {
    uint8_t code;
    int32_t size;  // answer bytes, or for a text code its maximum length
    bool text;
};

// Codes 0x00 to 0x13 follow one another with no gap, so 0x14 is the first code the device does not
// know, as the refusal test uses. Only 0x01 and 0x04 are text.
constexpr std::array<Layout, 20> kLayouts = {{
    // The identification.
    {0x00, 2, false},
    {0x01, 81, true},
    {0x02, 4, false},
    {0x03, 2, false},
    {0x04, 16, true},
    // The readings.
    {0x05, 6, false},
    {0x06, 2, false},
    {0x07, 2, false},
    {0x08, 2, false},
    {0x09, 4, false},
    {0x0A, 4, false},
    {0x0B, 4, false},
    {0x0C, 4, false},
    {0x0D, 4, false},
    // The settings.
    {0x0E, 1, false},
    {0x0F, 2, false},
    {0x10, 2, false},
    {0x11, 2, false},
    {0x12, 2, false},
    {0x13, 1, false},
}};

// A receive ends the read transaction, so the code is sent again before each further attempt.
TEST_F(SimAdapter, AnswersEveryCodeInItsLayoutAndRefusesOtherLengths) {
    for (const Layout &layout : kLayouts) {
        SCOPED_TRACE(testing::Message() << "code " << int{layout.code});
        // One element more than the layout size, to hold the text's terminator and the extra byte
        // of the too-long receive below.
        std::vector<char> text(static_cast<std::size_t>(layout.size) + 1);
        std::vector<uint8_t> bytes(static_cast<std::size_t>(layout.size) + 1);
        ASSERT_EQ(SendCode(layout.code), kOk);
        if (layout.text) {
            EXPECT_EQ(Ostrel_ReceiveString(1, text.data(), layout.size, 1), kOk);
            // A terminator was written and the text is not empty.
            EXPECT_GT(std::strlen(text.data()), 0u);
            ASSERT_EQ(SendCode(layout.code), kOk);
            // A text code refuses a byte receive even at its maximum length; it answers only
            // through Ostrel_ReceiveString.
            EXPECT_EQ(Ostrel_Receive(1, bytes.data(), layout.size, 1), ostrel::kWrongLength);
        } else {
            EXPECT_EQ(Ostrel_Receive(1, bytes.data(), layout.size, 1), kOk);
            ASSERT_EQ(SendCode(layout.code), kOk);
            // One byte more than the layout is refused, so a byte receive must ask for the exact
            // size.
            EXPECT_EQ(Ostrel_Receive(1, bytes.data(), layout.size + 1, 1), ostrel::kWrongLength);
            ASSERT_EQ(SendCode(layout.code), kOk);
            EXPECT_EQ(Ostrel_ReceiveString(1, text.data(), 16, 1), ostrel::kWrongLength);
        }
    }
}

TEST_F(SimAdapter, IdentifiesAsKtr7WithPlausibleData) {
    // Multi-byte answers come low byte first, as the reads below assemble them.
    EXPECT_EQ(Read(0x00, 2), (std::vector<uint8_t>{0x58, 0x96}));
    const auto supply5 = Read(0x06, 2);
    const auto supply3 = Read(0x07, 2);
    const auto kelvin = Read(0x08, 2);
    // The tolerances are 5 % of the nominal value: 250 of 5000, and 165 of 3300.
    EXPECT_NEAR(supply5[0] | supply5[1] << 8, 5000, 250);
    EXPECT_NEAR(supply3[0] | supply3[1] << 8, 3300, 165);
    EXPECT_NEAR(kelvin[0] | kelvin[1] << 8, 29815, 1000);
    // Codes 0x09 to 0x0D each answer four bytes, which must form a positive value.
    for (uint8_t clock = 0x09; clock <= 0x0D; ++clock) {
        const auto hz = Read(clock, 4);
        EXPECT_GT(hz[0] | hz[1] << 8 | hz[2] << 16 | hz[3] << 24, 0) << int{clock};
    }
}

// With a maximum length of 5, five characters land in text[0] to text[4] and the terminator in
// text[5]. text[6] must still hold '#', so nothing is written past the terminator.
TEST_F(SimAdapter, TextNeverPassesItsMaximumLengthAndTheTerminator) {
    std::array<char, 24> text;
    text.fill('#');
    ASSERT_EQ(SendCode(0x01), kOk);  // the product identification is longer than 5 characters
    ASSERT_EQ(Ostrel_ReceiveString(1, text.data(), 5, 1), kOk);
    EXPECT_EQ(std::strlen(text.data()), 5u);
    EXPECT_EQ(text[6], '#');
}

TEST_F(SimAdapter, StoresWhatAWriteSetsAndReadsItBack) {
    const std::vector<std::vector<uint8_t>> writes = {
        {0x0E, 0x80},        // the laser state
        {0x0F, 0xD0, 0x07},  // the laser intensity, 200.0 %
        {0x10, 0xDE, 0x03},  // the duty cycle, 99.0 %
        {0x11, 0x4C, 0xFF},  // the laser phase, -180 degrees
        {0x12, 0xE8, 0x03},  // the amplification, 100.0
        {0x13, 0xFF},        // the decoder configuration
    };
    // Each setting is read back with its payload size as the count, so the stored bytes must
    // return unchanged. Little-endian payloads: 0xD0,0x07 is 2000, which is 200.0 % in tenths;
    // 0x4C,0xFF is 0xFF4C, which is -180 as a signed 16-bit value.
    for (const auto &write : writes) {
        ASSERT_EQ(Write(write), kOk) << Texts();
        // The payload is the write without its leading command code.
        const std::vector<uint8_t> payload(write.begin() + 1, write.end());
        EXPECT_EQ(Read(write[0], static_cast<int32_t>(payload.size())), payload) << int{write[0]};
    }
}

// The answer to 0x05 is a 4-byte count of seconds followed by a 2-byte count of 1/1024 s. A start
// at 3600.5 gives at least 3600 seconds and 512 counts. The bound of 3700 leaves room for the time
// the test itself takes.
TEST_F(SimAdapter, UptimeCountsFromPowerOnInWholeSecondsAnd1024ths) {
    Config config;
    config.sim.devices[0].initial_uptime = 3600.5;
    Reset(config);
    const auto answer = Read(0x05, 6);
    const uint32_t seconds = uint32_t{answer[0]} | uint32_t{answer[1]} << 8 |
                             uint32_t{answer[2]} << 16 | uint32_t{answer[3]} << 24;
    const unsigned counts = unsigned{answer[4]} | unsigned{answer[5]} << 8;
    EXPECT_GE(seconds, 3600u);
    EXPECT_LT(seconds, 3700u);
    EXPECT_LT(counts, 1024u);
    // Seconds and fraction together must not fall below the configured start.
    EXPECT_GE(seconds + counts / 1024.0, 3600.5);
}

// With every reading marked missing, the two supply codes answer 0x00,0x80 and code 0x08 answers
// 0xFF,0xFF instead of a value.
TEST_F(SimAdapter, ReportsConfiguredReadingsAsMissing) {
    Config config;
    for (auto &reading : config.sim.devices[0].readings)
        reading.missing = true;
    Reset(config);
    EXPECT_EQ(Read(0x06, 2), (std::vector<uint8_t>{0x00, 0x80}));
    EXPECT_EQ(Read(0x07, 2), (std::vector<uint8_t>{0x00, 0x80}));
    EXPECT_EQ(Read(0x08, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

// One refused call: a name for the failure message, the call itself, and the result it must give.
struct Refusal {
    const char *name;
    std::function<int32_t()> call;
    int32_t result;
};

// A read-only code sent with a payload gives kWrongLength, not kUnknownCode. The same holds for a
// read-only code alone with final flag 1, and for a read that sends more than its code: the code
// is known, but the transfer's length does not fit it.
TEST_F(SimAdapter, RefusesWhatTheProtocolDoesNotAllow) {
    uint8_t buffer[8] = {};
    char text[20] = {};
    const uint8_t code = 0x05;
    const std::vector<Refusal> refusals = {
        {"unknown code read", [] { return SendCode(0x14); }, ostrel::kUnknownCode},
        {"unknown code written",
         [] {
             // 0xFF lies past the last known code, 0x13.
             return Write({0xFF, 0});
         },
         ostrel::kUnknownCode},
        {"payload too short",
         [] {
             // Code 0x0F takes two payload bytes but gets one.
             return Write({0x0F, 0x01});
         },
         ostrel::kWrongLength},
        {"payload too long",
         [] {
             // Code 0x0E takes one payload byte but gets two.
             return Write({0x0E, 1, 2});
         },
         ostrel::kWrongLength},
        {"read-only code written",
         [] {
             return Write({0x05, 0});
         },
         ostrel::kWrongLength},
        {"read-only code alone with final 1", [] { return Write({0x05}); }, ostrel::kWrongLength},
        {"read sends more than the code",
         [] {
             const uint8_t bytes[] = {0x05, 0x00};
             return Ostrel_Send(1, bytes, 2, 0);
         },
         ostrel::kWrongLength},
        {"receive without a code", [&] { return Ostrel_Receive(1, buffer, 6, 1); },
         ostrel::kNoReadPending},
        {"text without a code", [&] { return Ostrel_ReceiveString(1, text, 16, 1); },
         ostrel::kNoReadPending},
        {"first argument not 1", [&] { return Ostrel_Send(0, &code, 1, 0); }, ostrel::kBadArgument},
        {"no bytes", [&] { return Ostrel_Send(1, &code, 0, 0); }, ostrel::kBadArgument},
        {"negative count", [&] { return Ostrel_Send(1, &code, -1, 1); }, ostrel::kBadArgument},
        {"null data", [] { return Ostrel_Send(1, nullptr, 1, 0); }, ostrel::kBadArgument},
        {"final flag 2", [&] { return Ostrel_Send(1, &code, 1, 2); }, ostrel::kBadArgument},
        {"receive final 0",
         [&] {
             // The send's result is ignored; it only sets up a pending read, so the final flag 0
             // alone is at fault.
             SendCode(0x05);
             return Ostrel_Receive(1, buffer, 6, 0);
         },
         ostrel::kBadArgument},
        {"receive count 0",
         [&] {
             // As above, the read is set up so that the count of 0 alone is at fault.
             SendCode(0x05);
             return Ostrel_Receive(1, buffer, 0, 1);
         },
         ostrel::kBadArgument},
        {"check without flag", [] { return Ostrel_Check(1, nullptr); }, ostrel::kBadArgument},
        {"get slot with other constants", [&] { return Ostrel_GetSlot(buffer, 0, 1); },
         ostrel::kBadArgument},
        {"set slot with other constants", [] { return Ostrel_SetSlot(3, 1, 1); },
         ostrel::kBadArgument},
    };
    // A fresh Reset before each call keeps a pending read or an earlier error from reaching the
    // next case. Both texts must change, so every refusal sets the general and the I/O message.
    for (const Refusal &refusal : refusals) {
        Reset(Config{});
        EXPECT_EQ(refusal.call(), refusal.result) << refusal.name;
        EXPECT_STRNE(Ostrel_ErrorMessage(), "No error") << refusal.name;
        EXPECT_STRNE(Ostrel_IO_ErrorMessage(), "No error") << refusal.name;
    }
}

// The I/O text names the command code in two-digit hex and the payload sizes involved.
TEST_F(SimAdapter, ErrorTextsSayWhatWentWrong) {
    Write({0x0F, 0x01});
    EXPECT_EQ(Texts(), "Wrong transfer length / command code 0x0F takes 2 payload bytes, not 1");
    SendCode(0x42);
    EXPECT_EQ(Texts(), "Unknown command code / the KTR-7 does not know command code 0x42");
    // Slot 9 holds no device under the default configuration, so the following send gets no
    // acknowledge.
    Ostrel_SetSlot(9, 1, 0);
    SendCode(0x05);
    EXPECT_EQ(Texts(), "No acknowledge / no device answers at QMB slot 9");
}

TEST_F(SimAdapter, EveryTransferBeforeOpenIsRefused) {
    // The port stays closed: every transfer and the flush must give kNotOpen.
    Reset(Config{}, false);
    uint8_t bytes[6];
    char text[17];
    const uint8_t code = 0x05;
    EXPECT_EQ(Ostrel_Send(1, &code, 1, 0), ostrel::kNotOpen);
    EXPECT_EQ(Ostrel_Receive(1, bytes, 6, 1), ostrel::kNotOpen);
    EXPECT_EQ(Ostrel_ReceiveString(1, text, 16, 1), ostrel::kNotOpen);
    EXPECT_EQ(Ostrel_Check(1, bytes), ostrel::kNotOpen);
    EXPECT_EQ(Ostrel_Flush_LPT(), ostrel::kNotOpen);
    EXPECT_EQ(Texts(), "The port is not open / call Ostrel_Open first");
    // The slot getter works before Open, because it reads the adapter's own state.
    EXPECT_EQ(Ostrel_GetSlot(bytes, 1, 0), kOk);  // the slot is the adapter's own, not a transfer
}

// A pending read ends in three ways: its receive, a flush, or a slot change. After each of them, a
// receive finds nothing pending.
TEST_F(SimAdapter, ReadTransactionEndsWithItsReceiveAFlushOrASlotChange) {
    uint8_t answer[6];
    ASSERT_EQ(SendCode(0x05), kOk);
    ASSERT_EQ(Ostrel_Receive(1, answer, 6, 1), kOk);
    EXPECT_EQ(Ostrel_Receive(1, answer, 6, 1), ostrel::kNoReadPending);
    ASSERT_EQ(SendCode(0x05), kOk);
    ASSERT_EQ(Ostrel_Flush_LPT(), kOk);
    EXPECT_EQ(Ostrel_Receive(1, answer, 6, 1), ostrel::kNoReadPending);
    ASSERT_EQ(SendCode(0x05), kOk);
    ASSERT_EQ(Ostrel_SetSlot(0, 1, 0), kOk);
    EXPECT_EQ(Ostrel_Receive(1, answer, 6, 1), ostrel::kNoReadPending);
}

// With the device moved to slot 17, the slot selected at load finds nothing: Check reports 0, and
// both reads and writes get kNoAcknowledge.
TEST_F(SimAdapter, OnlyTheDevicesSlotAnswers) {
    Config config;
    config.sim.devices[0].slot = 17;
    Reset(config);
    uint8_t slot = 0xFF;
    uint8_t present = 0xFF;
    ASSERT_EQ(Ostrel_GetSlot(&slot, 1, 0), kOk);
    EXPECT_EQ(slot, 0);  // slot 0 is selected when the library loads
    ASSERT_EQ(Ostrel_Check(1, &present), kOk);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(SendCode(0x05), ostrel::kNoAcknowledge);
    EXPECT_EQ(Write({0x0E, 1}), ostrel::kNoAcknowledge);

    ASSERT_EQ(Ostrel_SetSlot(17, 1, 0), kOk);
    ASSERT_EQ(Ostrel_GetSlot(&slot, 1, 0), kOk);
    EXPECT_EQ(slot, 17);
    ASSERT_EQ(Ostrel_Check(1, &present), kOk);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(Read(0x00, 2), (std::vector<uint8_t>{0x58, 0x96}));

    // With no devices at all, no slot from 0 to 255 acknowledges.
    config.sim.devices.clear();  // an empty backplane
    Reset(config);
    for (int s = 0; s < 256; ++s) {
        ASSERT_EQ(Ostrel_SetSlot(static_cast<uint8_t>(s), 1, 0), kOk);
        ASSERT_EQ(Ostrel_Check(1, &present), kOk);
        EXPECT_EQ(present, 0) << s;
    }
}

// Each rule has the form CALL[:CODE][@N[+]][=RESULT]. "send:0x05@2=-12" fails only the second send
// of 0x05. "receive:6@2+" fails every receive of code 0x06 from the second on. "check=77" has no
// count and fails every check. "setslot@1" fails the first slot change with the default result.
TEST_F(SimAdapter, InjectsFaultsByCallCodeAndCount) {
    Config config;
    ASSERT_TRUE(ostrel::ParseFaultRules("send:0x05@2=-12, receive:6@2+, check=77, setslot@1",
                                        config.faults));
    config.fault_message = "Bus stuck";
    Reset(config);
    uint8_t answer[6];
    uint8_t flag = 0;
    EXPECT_EQ(SendCode(0x05), kOk);
    EXPECT_EQ(Ostrel_Receive(1, answer, 6, 1), kOk);
    EXPECT_EQ(SendCode(0x05), -12);
    EXPECT_EQ(Texts(), "Bus stuck / injected failure of Ostrel_Send for command code 0x05");
    // An injected send leaves no read pending, so this receive finds nothing.
    EXPECT_EQ(Ostrel_Receive(1, answer, 6, 1), ostrel::kNoReadPending);  // the send did not happen
    EXPECT_EQ(SendCode(0x05), kOk);                                      // only the second
    EXPECT_EQ(Ostrel_Receive(1, answer, 6, 1), kOk);

    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(SendCode(0x06), kOk);
        // Receives of code 0x05 earlier do not count toward the rule for code 6, so the first
        // receive here is still its first.
        EXPECT_EQ(Ostrel_Receive(1, answer, 2, 1), i == 0 ? kOk : kInjected)
            << i;  // from the second on
    }
    EXPECT_EQ(Ostrel_Check(1, &flag), 77);
    EXPECT_EQ(Ostrel_Check(1, &flag), 77);
    EXPECT_EQ(Ostrel_SetSlot(1, 1, 0), ostrel::kDefaultFaultResult);
    EXPECT_EQ(Ostrel_SetSlot(1, 1, 0), kOk);
}

// Each rule counts every call that matches it, even when another rule gives the result. In the
// second case, call 2 fires both rules and the first listed wins with -1; calls 3 to 5 fire only
// "receive@2+", giving -2. In the third case, call 4 fires both rules and gives -4. In the fourth
// case, the rule for code 6 never matches a read of 0x05.
TEST_F(SimAdapter, EveryRuleCountsEveryCallItMatchesAndTheFirstListedFiringGivesTheResult) {
    struct Case {
        const char *rules;
        std::vector<int32_t> results;  // of five uptime reads in a row
    };
    const std::vector<Case> cases = {
        {"receive:5@2,receive:5@3", {kOk, kInjected, kInjected, kOk, kOk}},
        {"receive:5@2=-1,receive@2+=-2", {kOk, -1, -2, -2, -2}},
        {"receive@4=-4,receive:5@1+=-5", {-5, -5, -5, -4, -5}},
        {"receive:6=-6,receive:5@3=-3", {kOk, kOk, -3, kOk, kOk}},
    };
    for (const Case &c : cases) {
        Config config;
        ASSERT_TRUE(ostrel::ParseFaultRules(c.rules, config.faults)) << c.rules;
        Reset(config);
        std::vector<int32_t> results;
        for (int i = 0; i < 5; ++i) {
            uint8_t answer[6];
            ASSERT_EQ(SendCode(0x05), kOk);
            results.push_back(Ostrel_Receive(1, answer, 6, 1));
        }
        EXPECT_EQ(results, c.results) << c.rules;
    }
}

// A failing Open reports "Injected fault" as its general text and the configured fault_io_message
// as the detail.
TEST_F(SimAdapter, FailsOpenAndFlushOnRequest) {
    Config config;
    ASSERT_TRUE(ostrel::ParseFaultRules("open=5", config.faults));
    config.fault_io_message = "LPT1 busy";
    Reset(config, false);
    EXPECT_EQ(Ostrel_Open(), 5);
    EXPECT_EQ(Texts(), "Injected fault / LPT1 busy");

    // Reset opens the port, which the earlier "open=5" rule would fail, so this parse must leave
    // only the flush rule in config.faults.
    ASSERT_TRUE(ostrel::ParseFaultRules("flush@2", config.faults));
    Reset(config);
    EXPECT_EQ(Ostrel_Flush_LPT(), kOk);
    EXPECT_EQ(Ostrel_Flush_LPT(), ostrel::kDefaultFaultResult);
    EXPECT_EQ(Ostrel_Flush_LPT(), kOk);
}

// The port stays closed at first so that Ostrel_Version and Ostrel_Open are traced too. Version
// 0x0105 is shown as 1.05. The write payload 0x26,0x02 is 550, shown as 55.0 %. The second receive
// after the string receive finds no read pending, and gives -6.
TEST_F(SimAdapter, TracesEveryCallWithItsArgumentsBytesResultAndMeaning) {
    const std::string path = testing::TempDir() + "ostrel_trace.txt";
    Config config;
    config.trace_path = path;
    config.version = 0x0105;
    Reset(config, false);
    uint8_t answer[2];
    char text[17];
    uint8_t present = 0;
    Ostrel_Version();
    Ostrel_Open();
    Ostrel_Check(1, &present);
    SendCode(0x0E);
    Ostrel_Receive(1, answer, 1, 1);
    Write({0x0F, 0x26, 0x02});
    SendCode(0x04);
    Ostrel_ReceiveString(1, text, 16, 1);
    Ostrel_Receive(1, answer, 2, 1);
    Ostrel_IO_ErrorMessage();  // the getters are no calls of the trace
    Ostrel_SetSlot(3, 1, 0);
    Ostrel_GetSlot(&present, 1, 0);
    Ostrel_Flush_LPT();
    // The file is read only after ResetInstance closes the trace. The expected lines have no
    // time_us column, because WithoutTimes removes it.
    ostrel::ResetInstance(Config{});  // closes the trace

    EXPECT_EQ(testsupport::WithoutTimes(testsupport::ReadWholeFile(path)),
              "# Ostrel adapter trace, format 1, adapter version 0x0105\n"
              "# time_us\tcall\tresult\treceived\terror\tio_error\tmeaning\n"
              "Ostrel_Version()\t0x0105\t-\t-\t-\tadapter version 1.05\n"
              "Ostrel_Open()\t0\t-\t-\t-\topen the port\n"
              "Ostrel_Check(1, ->)\t0\t[01]\t-\t-\ta device answers at QMB slot 0\n"
              "Ostrel_Send(1, [0E], 1, 0)\t0\t-\t-\t-\tread laser state\n"
              "Ostrel_Receive(1, ->, 1, 1)\t0\t[00]\t-\t-\tlaser state disabled\n"
              "Ostrel_Send(1, [0F 26 02], 3, 1)\t0\t-\t-\t-\twrite laser intensity 55.0 %\n"
              "Ostrel_Send(1, [04], 1, 0)\t0\t-\t-\t-\tread firmware date\n"
              "Ostrel_ReceiveString(1, ->, 16, 1)\t0\t\"2015-08-17\"\t-\t-\t"
              "firmware date \"2015-08-17\"\n"
              "Ostrel_Receive(1, ->, 2, 1)\t-6\t-\t\"No read transaction under way\"\t"
              "\"Ostrel_Receive without a preceding Ostrel_Send of a command code with final flag "
              "0\"\tno answer\n"
              "Ostrel_SetSlot(3, 1, 0)\t0\t-\t-\t-\tselect QMB slot 3\n"
              "Ostrel_GetSlot(->, 1, 0)\t0\t[03]\t-\t-\tQMB slot 3 is selected\n"
              "Ostrel_Flush_LPT()\t0\t-\t-\t-\tflush the buffers\n");
}

// Configuration through the environment.
struct ConfigCase {
    // Variable names mapped to their values, as the process environment would give them.
    std::map<std::string, std::string> env;
    std::string error;  // empty: accepted
};

// Builds a Config from the given map instead of the process environment; any parse error is kept
// in its error field.
Config Parse(const std::map<std::string, std::string> &env) {
    return testsupport::ConfigFrom(env);
}

// Each error quotes the variable and its value as given. A fault list reports the first bad rule
// with its surrounding spaces trimmed, as in 'send@0+'. Slot lists take hex and spaces but refuse
// duplicates and empty items. Uptime takes surrounding spaces, as in " 4294967295 ".
TEST(SimConfig, ParsesEachVariableAndNamesTheOneThatDoesNot) {
    const std::vector<ConfigCase> cases = {
        {{}, ""},
        {{{"OSTREL_SIM_SLOT", "255"}, {"OSTREL_SIM_MISSING", "5v, TEMP"}}, ""},
        {{{"OSTREL_SIM_SLOT", "none"}, {"OSTREL_VERSION", "0x01FF"}, {"OSTREL_BUS_KHZ", "400"}},
         ""},
        {{{"OSTREL_FAULT", "receive:0x13@3+=-4,open"}, {"OSTREL_SIM_UPTIME", "59.5"}}, ""},
        {{{"OSTREL_SIM_UPTIME", " 4294967295 "}}, ""},
        {{{"OSTREL_SIM_SLOT", "256"}},
         "OSTREL_SIM_SLOT='256' is not a QMB slot (0 to 255) or none"},
        {{{"OSTREL_SIM_SLOT", "-1"}}, "OSTREL_SIM_SLOT='-1' is not a QMB slot (0 to 255) or none"},
        {{{"OSTREL_SIM_SLOT", "0, 5,0x09"}, {"OSTREL_SIM_CLOCK_PPM", "-12.5"}}, ""},
        {{{"OSTREL_SIM_SLOT", "0,5,0"}},
         "OSTREL_SIM_SLOT='0,5,0' is not a list of QMB slots (0 to 255, each once) or none"},
        {{{"OSTREL_SIM_SLOT", "0,,5"}},
         "OSTREL_SIM_SLOT='0,,5' is not a list of QMB slots (0 to 255, each once) or none"},
        {{{"OSTREL_SIM_CLOCK_PPM", "100000.5"}},
         "OSTREL_SIM_CLOCK_PPM='100000.5' is not a clock error in ppm from -100000 to 100000"},
        {{{"OSTREL_SIM_CLOCK_PPM", "+5"}},
         "OSTREL_SIM_CLOCK_PPM='+5' is not a clock error in ppm from -100000 to 100000"},
        {{{"OSTREL_SIM_LIVE", "1"}, {"OSTREL_SIM_SEED", "4294967295"}}, ""},
        {{{"OSTREL_SIM_LIVE", "yes"}},
         "OSTREL_SIM_LIVE='yes' is not 0 (constant readings) or 1 (live readings)"},
        {{{"OSTREL_SIM_SEED", "4294967296"}},
         "OSTREL_SIM_SEED='4294967296' is not a seed from 0 to 4294967295"},
        {{{"OSTREL_SIM_MISSING", "5V,4V"}},
         "OSTREL_SIM_MISSING='5V,4V' is not a list of 5V, 3V and TEMP"},
        {{{"OSTREL_SIM_UPTIME", "-1"}},
         "OSTREL_SIM_UPTIME='-1' is not a number of seconds from 0 to 4294967295"},
        {{{"OSTREL_SIM_UPTIME", "4294967295.5"}},
         "OSTREL_SIM_UPTIME='4294967295.5' is not a number of seconds from 0 to 4294967295"},
        {{{"OSTREL_VERSION", "0x10000"}},
         "OSTREL_VERSION='0x10000' is not a version word from 0 to 0xFFFF"},
        {{{"OSTREL_BUS_KHZ", "fast"}},
         "OSTREL_BUS_KHZ='fast' is not a bus clock in kHz from 0 (off) to 10000"},
        {{{"OSTREL_FAULT", "send:0x100"}},
         "OSTREL_FAULT rule 'send:0x100': CODE is not a command code from 0 to 0xFF"},
        {{{"OSTREL_FAULT", "open:5"}},
         "OSTREL_FAULT rule 'open:5': only send and receive take a CODE"},
        {{{"OSTREL_FAULT", "open, send@0+ ,check"}},
         "OSTREL_FAULT rule 'send@0+': N is not a count from 1 to 4294967295"},
        {{{"OSTREL_FAULT", "send=0"}},
         "OSTREL_FAULT rule 'send=0': RESULT is not a non-zero result from -2147483648 to "
         "2147483647"},
        {{{"OSTREL_FAULT", "open,Reboot@2"}},
         "OSTREL_FAULT rule 'Reboot@2': CALL is not open, flush, getslot, setslot, check, send "
         "or receive"},
    };
    for (const ConfigCase &c : cases) {
        EXPECT_EQ(Parse(c.env).error, c.error);
    }
    // Seconds are decimal digits with an optional fraction, nothing else strtod would take.
    for (const char *seconds : {
             "0x1p4",
             "1e3",
             "inf",
             "nan",
             "+5",
             "5.",
             ".5",
             "\n5",
             "1 2",
             "",
         }) {
        // Each form is refused, a leading newline included, though surrounding spaces are
        // accepted.
        EXPECT_EQ(Parse({{"OSTREL_SIM_UPTIME", seconds}}).error,
                  std::string("OSTREL_SIM_UPTIME='") + seconds +
                      "' is not a number of seconds from 0 to 4294967295");
    }
    // 59.25 is exact in binary, so the fraction can be compared with EXPECT_EQ.
    EXPECT_EQ(Parse({{"OSTREL_SIM_UPTIME", "59.25"}}).sim.devices[0].initial_uptime, 59.25);
    // "@3+" becomes nth 3 with and_later set. "0x10" is slot 16. "3v" shows that reading names are
    // matched without regard to case.
    const Config config = Parse({{"OSTREL_FAULT", "receive:0x13@3+=-4"},
                                 {"OSTREL_SIM_SLOT", "0x10"},
                                 {"OSTREL_SIM_MISSING", "3v"}});
    ASSERT_EQ(config.faults.size(), 1u);
    EXPECT_EQ(config.faults[0].call, ostrel::Call::kReceive);
    EXPECT_EQ(config.faults[0].code, 0x13);
    EXPECT_EQ(config.faults[0].nth, 3u);
    EXPECT_TRUE(config.faults[0].and_later);
    EXPECT_EQ(config.faults[0].result, -4);
    ASSERT_EQ(config.sim.devices.size(), 1u);
    EXPECT_EQ(config.sim.devices[0].slot, 16);
    EXPECT_TRUE(config.sim.devices[0].reading(ostrel::ReadingId::k3V).missing);
    EXPECT_FALSE(config.sim.devices[0].reading(ostrel::ReadingId::k5V).missing);
}

// A configuration error does not stop ResetInstance; it surfaces at Open as kConfigError, with the
// parse text as the I/O message.
TEST(SimConfig, AConfigurationErrorFailsOpenWithItsText) {
    ostrel::ResetInstance(Parse({{"OSTREL_BUS_KHZ", "fast"}}));
    EXPECT_EQ(Ostrel_Open(), ostrel::kConfigError);
    EXPECT_STREQ(Ostrel_ErrorMessage(), "Invalid adapter configuration");
    EXPECT_STREQ(Ostrel_IO_ErrorMessage(),
                 "OSTREL_BUS_KHZ='fast' is not a bus clock in kHz from 0 (off) to 10000");
}

}  // namespace
