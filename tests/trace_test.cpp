// The adapter's trace format: what each line says in the device's terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace.h"

namespace {

using ostrel::trace::Line;

// Each case pairs the bytes sent, whose first byte is the command code, with the text the trace
// should give; an empty answer means only the send is checked.
struct MeaningCase {
    std::vector<uint8_t> sent;
    // Passed as the last argument of SendCall: 1 in every write case here and 0 in every read
    // case.
    int32_t final;
    std::vector<uint8_t> answer;  // for a read: the answer received
    const char *meaning;          // of the send, or for a read of the receive
};

const MeaningCase kMeanings[] = {
    {{0x0F, 0x26, 0x02}, 1, {}, "write laser intensity 55.0 %"},
    {{0x10, 0xDE, 0x03}, 1, {}, "write laser duty cycle 99.0 %"},
    {{0x11, 0x4C, 0xFF}, 1, {}, "write laser phase -180 deg"},
    {{0x12, 0xE8, 0x03}, 1, {}, "write detector amplification 100.0"},
    {{0x13, 0x24}, 1, {}, "write decoder configuration 0x24 (XPlain, YSwapped)"},
    {{0x0E, 0x01}, 1, {}, "write laser state enabled"},
    {{0x0F, 0x01}, 1, {}, "write laser intensity (1 bytes instead of 2)"},
    {{0x0F}, 0, {}, "read laser intensity"},
    {{0x2A}, 0, {}, "command code 0x2A, which the KTR-7 lacks"},
    {{0x00}, 0, {0x58, 0x96}, "identification word 0x9658 (a KTR-7)"},
    {{0x00}, 0, {0x96, 0x58}, "identification word 0x5896 (not a KTR-7)"},
    {{0x02}, 0, {0x00, 0x01, 0x00, 0x00}, "product number 256"},
    {{0x03}, 0, {0x14, 0x01}, "firmware version 1.20"},
    {{0x04}, 0, {'2', '0', '1', '5'}, "firmware date \"2015\""},
    {{0x05}, 0, {0x3C, 0x00, 0x00, 0x00, 0x00, 0x02}, "uptime 60.500 s"},
    {{0x06}, 0, {0xF4, 0x01}, "5 V supply 0.500 V"},
    {{0x07}, 0, {0x00, 0x80}, "3 V supply missing"},
    {{0x07}, 0, {0x01, 0x80}, "3 V supply 32.769 V"},
    {{0x08}, 0, {0x77, 0x74}, "temperature 298.15 K"},
    {{0x08}, 0, {0x00, 0x80}, "temperature 327.68 K"},
    {{0x08}, 0, {0xFF, 0xFF}, "temperature missing"},
    {{0x09}, 0, {0xFF, 0xFF, 0xFF, 0xFF}, "CPU clock -1 Hz"},
    {{0x0D}, 0, {0x00, 0x1B, 0xB7, 0x00}, "memory clock 12000000 Hz"},
    {{0x0E}, 0, {0x00}, "laser state disabled"},
    {{0x0F}, 0, {0xFF, 0xFF}, "laser intensity 6553.5 %"},
    {{0x11}, 0, {0xFF, 0xFF}, "laser phase -1 deg"},
    {{0x13}, 0, {0xC3}, "decoder configuration 0xC3 (none)"},
};

// A send is described on its own, with an empty context. For a read, the send text must begin with
// "read ", and the answer's meaning then comes from a separate receive line that carries the
// command code as its context.
TEST(TraceMeaning, SaysWhatEachTransferMeansInTheDevicesTerms) {
    for (const MeaningCase &c : kMeanings) {
        Line send;
        send.call =
            ostrel::trace::SendCall(1, c.sent.data(), static_cast<int32_t>(c.sent.size()), c.final);
        const std::string meaning = ostrel::trace::Meaning(send, {});
        if (c.answer.empty()) {
            EXPECT_EQ(meaning, c.meaning);
            continue;
        }
        // The command code is the only link from a receive back to its send, so it is passed as
        // the second element of the context.
        const auto code = c.sent[0];
        EXPECT_EQ(meaning.rfind("read ", 0), 0u) << meaning;
        Line receive;
        // Codes 0x01 and 0x04 are traced as string receives, matching the text answer of the
        // firmware date case.
        const bool text = code == 0x01 || code == 0x04;
        receive.call = ostrel::trace::ReceiveCall(
            text ? ostrel::trace::Function::kReceiveString : ostrel::trace::Function::kReceive, 1,
            &receive, static_cast<int32_t>(c.answer.size()), 1);
        receive.received = c.answer;
        EXPECT_EQ(ostrel::trace::Meaning(receive, {0, code}), c.meaning);
        receive.result = -3;  // a failed receive names nothing it did not get
        receive.received.reset();
        EXPECT_EQ(ostrel::trace::Meaning(receive, {0, code}), "no answer");
    }
}

}  // namespace
