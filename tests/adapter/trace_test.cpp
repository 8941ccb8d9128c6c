// The adapter's trace format: what each line says in the device's terms, and what the trace
// reader takes back, refuses, and where.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text_format.h"
#include "trace.h"

namespace {

using ostrel::Format;
using ostrel::trace::Line;

// One transfer to describe: the bytes sent and the final flag handed to SendCall, and, for a read,
// the answer bytes placed in the matching receive line. meaning is what Meaning must return for
// the send when answer is empty, and for the receive otherwise.
struct MeaningCase {
    std::vector<uint8_t> sent;
    // In these cases every write passes 1 and every read passes 0.
    int32_t final;
    std::vector<uint8_t> answer;  // for a read: the answer received
    const char *meaning;          // of the send, or for a read of the receive
};

// Answers are taken low byte first: {0x58, 0x96} is named as the word 0x9658. The 3 V supply
// treats 0x8000 as missing, while temperature prints 0x8000 as a value and treats 0xFFFF as
// missing. A write of the wrong length and a code outside the table get their own texts instead of
// a value.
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

TEST(TraceMeaning, SaysWhatEachTransferMeansInTheDevicesTerms) {
    for (const MeaningCase &c : kMeanings) {
        Line send;
        send.call =
            ostrel::trace::SendCall(1, c.sent.data(), static_cast<int32_t>(c.sent.size()), c.final);
        // The send is described with an empty context, as nothing precedes it.
        const std::string meaning = ostrel::trace::Meaning(send, {});
        if (c.answer.empty()) {
            EXPECT_EQ(meaning, c.meaning);
            continue;
        }
        // Only reads carry an answer. From here the send's text must begin with "read ", and the
        // receive is described in terms of the command code sent.
        const auto code = c.sent[0];
        EXPECT_EQ(meaning.rfind("read ", 0), 0u) << meaning;
        Line receive;
        // Codes 0x01 and 0x04 answer with text, so their receive line is built as a string
        // receive; every other code gets a plain receive.
        const bool text = code == 0x01 || code == 0x04;
        // The size asked for is the answer's length, which the trace reader requires of a plain
        // receive that succeeded.
        receive.call = ostrel::trace::ReceiveCall(
            text ? ostrel::trace::Function::kReceiveString : ostrel::trace::Function::kReceive, 1,
            &receive, static_cast<int32_t>(c.answer.size()), 1);
        receive.received = c.answer;
        // The context passes the send's first byte, so the same answer bytes are read in that
        // command's terms, as the two identification cases show.
        EXPECT_EQ(ostrel::trace::Meaning(receive, {0, code}), c.meaning);
        receive.result = -3;  // a failed receive names nothing it did not get
        // Clearing the bytes too makes the line what the reader accepts for a failure, whose
        // received column must be -.
        receive.received.reset();
        EXPECT_EQ(ostrel::trace::Meaning(receive, {0, code}), "no answer");
    }
}

const std::string kHeader = "# Ostrel adapter trace, format 1, adapter version 0x0102\n";

TEST(TraceFormat, ReadsBackTextsBuffersAndPointersAsWritten) {
    // Tab, quote and backslash are written as \xHH inside the quotes, and so is the byte 0xF8. The
    // last column may hold any text, and FormatLine must give this line back byte for byte.
    const std::string text_line =
        "7\tOstrel_ReceiveString(1, ->, 16, 1)\t0\t\"a\\x09b \\x22q\\x22 "
        "\\x5C\\xF8\"\t-\t-\tanything";
    // The text line ends in \r\n while the others end in \n, so both endings are read. The comment
    // and the blank line are skipped but still counted.
    const std::string trace =
        kHeader + "# a comment\n\n" + text_line + "\r\n" +
        "12\tOstrel_Send(1, [?], 300, 1)\t-2\t-\t\"Invalid\"\t\"300 bytes\"\n" +
        "13\tOstrel_Check(1, NULL)\t-2\t-\t\"Invalid\"\t\"no flag\"\t\n";
    ostrel::trace::Recording recording;
    std::string error;
    // Parse tells success by its return value and leaves its reason in error.
    ASSERT_TRUE(ostrel::trace::Parse(trace, recording, error)) << error;
    EXPECT_EQ(recording.version, 0x0102);
    // last_line counts every line read, including the header, the comment and the blank line.
    EXPECT_EQ(recording.last_line, 6u);
    ASSERT_EQ(recording.calls.size(), 3u);
    const Line &received = recording.calls[0].line;
    // number is the call's line in the file: the header, comment and blank line come first, so the
    // text line is number 4.
    EXPECT_EQ(recording.calls[0].number, 4u);
    EXPECT_EQ(*received.received,
              (std::vector<uint8_t>{'a', '\t', 'b', ' ', '"', 'q', '"', ' ', '\\', 0xF8}));
    EXPECT_EQ(ostrel::trace::FormatLine(received), text_line);
    // [?] stands for a buffer whose bytes the line does not hold; the 300-byte send below must
    // compare equal to it.
    EXPECT_EQ(recording.calls[1].line.call.Text(), "Ostrel_Send(1, [?], 300, 1)");
    // The sixth column is kept without its quotes.
    EXPECT_EQ(recording.calls[1].line.io_message, "300 bytes");
    EXPECT_EQ(recording.calls[2].line.call.Text(), "Ostrel_Check(1, NULL)");

    // The calls as the adapter writes them, for the replay to compare.
    const uint8_t bytes[300] = {0x0F};
    EXPECT_EQ(ostrel::trace::SendCall(1, bytes, 300, 1), recording.calls[1].line.call);
    // A null buffer is written NULL whatever the length given.
    EXPECT_EQ(ostrel::trace::SendCall(1, nullptr, 1, 0).Text(), "Ostrel_Send(1, NULL, 1, 0)");
    EXPECT_EQ(ostrel::trace::GetSlotCall(nullptr, 1, 0).Text(), "Ostrel_GetSlot(NULL, 1, 0)");
    // A null flag pointer gives the same call as the parsed "NULL" argument.
    EXPECT_EQ(ostrel::trace::CheckCall(1, nullptr), recording.calls[2].line.call);
}

TEST(TraceFormat, RefusesWhatNoCallCanHaveReturnedNamingTheLine) {
    // Format fills %d with the number of columns the bad line has: 5 for the short Open line
    // below.
    const std::string kColumns =
        "has %d columns, not the 7 of a call (time_us, call, result, received, error, io_error, "
        "meaning)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "is empty, not an adapter trace"},
        {"KTR-7 session\n",
         "line 1 is not the header of an adapter trace, \"# Ostrel adapter trace, format 1, "
         "adapter version 0x...\""},
        {"# Ostrel adapter trace, format 2, adapter version 0x0102\n",
         "line 1 gives format 2; this adapter reads format 1"},
        {"# Ostrel adapter trace, format 1, adapter version 0x12\n",
         "line 1 does not end in the adapter's version word, 0xHHHH"},
        {kHeader + "0\tOstrel_Open()\t0\t-\t-\n", "line 2 " + Format(kColumns.c_str(), 5)},
        {kHeader + "soon\tOstrel_Open()\t0\t-\t-\t-\t\n",
         "line 2 has a time that is not a count of microseconds"},
        {kHeader + "# note\n\n0\tOstrel_Close()\t0\t-\t-\t-\t\n",
         "line 4 has a call column that names no function of the adapter"},
        {kHeader + "0\tOstrel_Send(1, [0F], 1)\t0\t-\t-\t-\t\n",
         "line 2 has a call column that does not give Ostrel_Send its 4 arguments"},
        {kHeader + "0\tOstrel_Send(1, [0G], 1, 0)\t0\t-\t-\t-\t\n",
         "line 2 has a call column that has an argument 2, '[0G]', that Ostrel_Send cannot take"},
        {kHeader + "0\tOstrel_Open()\tok\t-\t-\t-\t\n",
         "line 2 has a result that is not a 32-bit integer"},
        {kHeader + "0\tOstrel_Version()\t0x0103\t-\t-\t-\t\n",
         "line 2 has the version word 0x0103, the header 0x0102"},
        {kHeader + "0\tOstrel_Receive(1, ->, 2, 1)\t0\t[F4]\t-\t-\t\n",
         "line 2 is a call of Ostrel_Receive that received 1 bytes, not the 2 it asks for"},
        {kHeader + "0\tOstrel_Receive(1, ->, 0, 1)\t0\t[]\t-\t-\t\n",
         "line 2 is a call of Ostrel_Receive that asks for an answer no adapter returns"},
        {kHeader + "0\tOstrel_ReceiveString(1, ->, 4, 1)\t0\t\"12345\"\t-\t-\t\n",
         "line 2 is a call of Ostrel_ReceiveString that received a longer text than it asks for"},
        {kHeader + "0\tOstrel_ReceiveString(1, ->, 4, 1)\t0\t\"a\\x00\"\t-\t-\t\n",
         "line 2 is a call of Ostrel_ReceiveString that does not hold a quoted text in its "
         "received column"},
        {kHeader + "0\tOstrel_Receive(1, NULL, 2, 1)\t0\t[F4 01]\t-\t-\t\n",
         "line 2 is a call of Ostrel_Receive that stores nothing, so its received column is -"},
        {kHeader + "0\tOstrel_Open()\t-7\t-\t-\t-\t\n",
         "line 2 failed but does not hold its two error texts, quoted"},
        {kHeader + "0\tOstrel_Open()\t-7\t[00]\t\"x\"\t\"y\"\t\n",
         "line 2 failed, so its received column is -"},
        {kHeader + "0\tOstrel_Open()\t0\t-\t\"x\"\t\"y\"\t\n",
         "line 2 succeeded, so its error columns are -"},
    };
    // A fresh recording and error for each trace, so no case sees another's leftovers.
    for (const auto &[trace, expected] : cases) {
        ostrel::trace::Recording recording;
        std::string error;
        // The trace is printed with a failure, since the cases differ only in their text.
        EXPECT_FALSE(ostrel::trace::Parse(trace, recording, error)) << trace;
        EXPECT_EQ(error, expected) << trace;
    }
}

}  // namespace
