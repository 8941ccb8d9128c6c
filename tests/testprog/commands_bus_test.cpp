// The bus and identification commands against the scripted console and the recording fake
// adapter: their lines byte for byte at each output level, their calls in order, the failure of
// every call they make, and the slot entry's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"
#include "support/command_fixture.h"

namespace {

using fake::Receive;
using fake::ReceiveString;
using fake::Send;
using ktr7test::Level;
using testsupport::CaseName;
using testsupport::FailureLines;
using Case = testsupport::CommandCase;
using testsupport::RunCommand;

// The slot entry's prompt. In the expected output it is followed by the echoed entry and its line
// end, then by any message.
const char kSlotPrompt[] = "Enter the new QMB slot number: ";
// The limit appears in both notations: 100h is 256.
const char kWrongSlot[] =
    "Wrong value specified! The QMB slot number must be lower than 100h (256)\n";

// As used here, a case holds a name, a key, an output level, the adapter calls scripted in order,
// the typed input and the exact console output.
class BusCommand : public testing::TestWithParam<Case> {};

TEST_P(BusCommand, PrintsItsLinesAndMakesItsCalls) {
    testsupport::ExpectCase(GetParam());
}

// A scan that finds the device needs the answer 0x58 then 0x96. OtherDevice gets the same two
// bytes swapped and reports no device. A check returning 0 ends the scan with no send.
const std::vector<fake::Call> kFound = {fake::Check(1), Send({0x00}, 0), Receive({0x58, 0x96})};

// The slot prints as two hexadecimal digits and its decimal value, so 10 prints as 0Ah (10). The
// version prints its second byte, a dash, then its first byte in two decimal digits: {0x0C, 0x0A}
// gives 10-12. The product number is four bytes, lowest first: {0x00, 0x01, 0x00, 0x00} gives 256.
// Quiet output keeps the result line, and debug output adds a header before it.
INSTANTIATE_TEST_SUITE_P(
    Results, BusCommand,
    testing::Values(
        Case{"Slot10", 'o', Level::kNormal, {fake::GetSlot(10)}, "", "QMB slot number: 0Ah (10)\n"},
        Case{"Slot255Quiet",
             'o',
             Level::kQuiet,
             {fake::GetSlot(255)},
             "",
             "QMB slot number: FFh (255)\n"},
        Case{"SlotDebug",
             'o',
             Level::kDebug,
             {fake::GetSlot(0)},
             "",
             "Getting the QMB slot number:\nQMB slot number: 00h (0)\n"},
        Case{"Found", 'q', Level::kNormal, kFound, "", "<col 1><clear>Device found\n"},
        Case{"FoundQuiet", 'Q', Level::kQuiet, kFound, "", "<col 1><clear>Device found\n"},
        Case{"NotFoundDebug",
             'q',
             Level::kDebug,
             {fake::Check(0)},
             "",
             "Scanning the bus for the device:\n<col 1><clear>Device not found\nScan finished\n"},
        Case{"OtherDevice",
             'q',
             Level::kNormal,
             {fake::Check(1), Send({0x00}, 0), Receive({0x96, 0x58})},
             "",
             "<col 1><clear>Device not found\n"},
        Case{"Date",
             'd',
             Level::kNormal,
             {Send({0x04}, 0), ReceiveString("2015-08-17", 16)},
             "",
             "Firmware date: 2015-08-17\n"},
        Case{"EmptyDateDebug",
             'D',
             Level::kDebug,
             {Send({0x04}, 0), ReceiveString("", 16)},
             "",
             "Getting firmware date:\nFirmware date: \n"},
        Case{"Version203",
             'v',
             Level::kNormal,
             {Send({0x03}, 0), Receive({0x03, 0x02})},
             "",
             "Firmware version: 2-03\n"},
        Case{"Version10_12Debug",
             'V',
             Level::kDebug,
             {Send({0x03}, 0), Receive({0x0C, 0x0A})},
             "",
             "Getting firmware version:\nFirmware version: 10-12\n"},
        Case{"ProductId",
             'p',
             Level::kNormal,
             {Send({0x01}, 0), ReceiveString("KTR-7 module", 81)},
             "",
             "Product identification: KTR-7 module\n"},
        Case{"ProductIdDebug",
             'P',
             Level::kDebug,
             {Send({0x01}, 0), ReceiveString("x", 81)},
             "",
             "Getting product identification:\nProduct identification: x\n"},
        Case{"ProductNumberLargest",
             'n',
             Level::kNormal,
             {Send({0x02}, 0), Receive({0xFF, 0xFF, 0xFF, 0xFF})},
             "",
             "Product number: 4294967295\n"},
        Case{"ProductNumberDebug",
             'N',
             Level::kDebug,
             {Send({0x02}, 0), Receive({0x00, 0x01, 0x00, 0x00})},
             "",
             "Getting product number:\nProduct number: 256\n"}),
    CaseName);

// The prompt, then the entry as the scripted console echoes it, with its line end.
std::string SlotEntry(const std::string &typed) {
    return kSlotPrompt + typed + "\n";
}

// The slot entry takes decimal, an h suffix for hexadecimal and a b suffix for binary: 255, FFh
// and 11111111b each set slot 255. Blank lines and blanks around the number are echoed and
// skipped. Entries of 256 and above, negatives, an upper-case suffix, more than ten characters and
// non-numbers are refused with no call. Only debug output adds the header and the set-to line. At
// the end of the input the prompt gets a line end and no message.
INSTANTIATE_TEST_SUITE_P(
    SlotEntry, BusCommand,
    testing::Values(
        Case{"Decimal255Debug",
             'O',
             Level::kDebug,
             {fake::SetSlot(255)},
             "255\n",
             "Setting the QMB slot number:\n" + SlotEntry("255") +
                 "QMB slot number set to FFh (255)\n"},
        Case{"HexadecimalNormal",
             'O',
             Level::kNormal,
             {fake::SetSlot(255)},
             "FFh\n",
             SlotEntry("FFh")},
        Case{"BinaryQuiet",
             'O',
             Level::kQuiet,
             {fake::SetSlot(255)},
             "11111111b\n",
             SlotEntry("11111111b")},
        Case{
            "ZeroDebug",
            'O',
            Level::kDebug,
            {fake::SetSlot(0)},
            "0\n",
            "Setting the QMB slot number:\n" + SlotEntry("0") + "QMB slot number set to 00h (0)\n"},
        Case{"TenCharacters",
             'O',
             Level::kNormal,
             {fake::SetSlot(12)},
             "0000000012\n",
             SlotEntry("0000000012")},
        Case{"AfterBlankLines",
             'O',
             Level::kNormal,
             {fake::SetSlot(7)},
             "\n  \n 7 \n",
             kSlotPrompt + std::string("\n  \n 7 \n")},
        Case{"Slot256", 'O', Level::kNormal, {}, "256\n", SlotEntry("256") + kWrongSlot},
        Case{"Hex100", 'O', Level::kQuiet, {}, "100h\n", SlotEntry("100h") + kWrongSlot},
        Case{"MinusOne", 'O', Level::kNormal, {}, "-1\n", SlotEntry("-1") + kWrongSlot},
        // Modulo 2^32 this would be slot 1.
        Case{"NegativeWrapsToNothing",
             'O',
             Level::kNormal,
             {},
             "-FFFFFFFFh\n",
             SlotEntry("-FFFFFFFFh") + kWrongSlot},
        // Refused rather than cut to ten characters, which would select slot 1.
        Case{"ElevenCharacters",
             'O',
             Level::kNormal,
             {},
             "00000000012\n",
             SlotEntry("00000000012") + kWrongSlot},
        Case{"NotANumber", 'O', Level::kNormal, {}, "abc\n", SlotEntry("abc") + kWrongSlot},
        Case{"UpperCaseSuffix", 'O', Level::kNormal, {}, "7BH\n", SlotEntry("7BH") + kWrongSlot},
        Case{"EndOfInput",
             'O',
             Level::kDebug,
             {},
             "",
             "Setting the QMB slot number:\n" + std::string(kSlotPrompt) + "\n"},
        Case{"SetSlotFails",
             'O',
             Level::kNormal,
             {fake::SetSlot(3).Fails(-3), fake::Flush()},
             "3\n",
             SlotEntry("3") + FailureLines("Ostrel_SetSlot", Level::kNormal)}),
    CaseName);

// Every call of every command fails once.
std::vector<Case> FailureCases() {
    // Each entry gives a name, a key, the debug header, the typed input, what is shown before the
    // failure, the scripted calls, and then, for each call in order, the function name its failure
    // prints. All three of the scan's calls print KTR_7_Check. The scan clears its line before the
    // error line.
    const std::vector<testsupport::FailingCommand> commands = {
        {"GetSlot",
         'o',
         "Getting the QMB slot number:\n",
         "",
         "",
         {fake::GetSlot(1)},
         {"Ostrel_GetSlot"}},
        {"Scan",
         'q',
         "Scanning the bus for the device:\n",
         "",
         "<col 1><clear>",
         kFound,
         {"KTR_7_Check", "KTR_7_Check", "KTR_7_Check"}},
        {"Date",
         'd',
         "Getting firmware date:\n",
         "",
         "",
         {Send({0x04}, 0), ReceiveString("2015", 16)},
         {"KTR_7_FW_Date", "KTR_7_FW_Date"}},
        {"Version",
         'v',
         "Getting firmware version:\n",
         "",
         "",
         {Send({0x03}, 0), Receive({1, 1})},
         {"KTR_7_FW_Ver", "KTR_7_FW_Ver"}},
        {"ProductId",
         'p',
         "Getting product identification:\n",
         "",
         "",
         {Send({0x01}, 0), ReceiveString("id", 81)},
         {"KTR_7_Prod_ID", "KTR_7_Prod_ID"}},
        {"ProductNumber",
         'n',
         "Getting product number:\n",
         "",
         "",
         {Send({0x02}, 0), Receive({1, 0, 0, 0})},
         {"KTR_7_Prod_No", "KTR_7_Prod_No"}},
        // The slot entry, then its one call.
        {"SetSlot",
         'O',
         "Setting the QMB slot number:\n",
         "3\n",
         SlotEntry("3"),
         {fake::SetSlot(3)},
         {"Ostrel_SetSlot"}},
    };
    return testsupport::EveryCallFailing(commands);
}

// The failure cases join the same parameterised test as the result and slot-entry cases.
INSTANTIATE_TEST_SUITE_P(Failures, BusCommand, testing::ValuesIn(FailureCases()), CaseName);

TEST(BusKeys, TheErrorTextsAreFetchedRightAfterTheFailureIOTextFirst) {
    // A quiet product-number read whose send fails with -3, followed by the flush.
    const auto run = RunCommand('n', Level::kQuiet, {Send({0x02}, 0).Fails(-3), fake::Flush()});
    EXPECT_EQ(run.made, run.expected);
    // Both error texts are fetched right after the failure: the I/O text first, then the message.
    EXPECT_EQ(fake::Adapter::Instance().text_fetches, (std::vector<std::string>{"io", "message"}));
}

TEST(BusKeys, TheRestOfAnEntryLineNeverAnswersTheNextPrompt) {
    // The first entry line, 12 34, sets slot 12 and its rest is dropped. The next O therefore
    // starts a fresh prompt, answered by 5, and Escape ends the key loop.
    const auto run = testsupport::RunKeys(Level::kQuiet, {fake::SetSlot(12), fake::SetSlot(5)},
                                          "O12 34\nO5\n\x1b");
    EXPECT_EQ(run.made, run.expected);
    EXPECT_EQ(run.out, SlotEntry("12 34") + SlotEntry("5"));
}

// A console that cannot place the cursor (a dumb terminal, a file, a pipe) gets no cursor move
// and no clearing from the scan: its result, or its error, follows what stands before it.
TEST(BusKeys, TheScanMovesNoCursorWhereTheConsoleCannotPlaceIt) {
    // One scan finds the device; a second scan's check then fails with -3 and is followed by a
    // flush.
    fake::Adapter::Instance().Script({fake::Check(1), Send({0x00}, 0), Receive({0x58, 0x96}),
                                      fake::Check(0).Fails(-3), fake::Flush()});
    testsupport::ScriptedConsole console;
    // A console that cannot place the cursor records no column move and no clearing, so the
    // expected output below carries neither.
    console.places_cursor = false;
    // Two scans, then Escape to end the key loop.
    console.Type("qq\x1b");
    ktr7test::Program program{console, Level::kQuiet};
    ktr7test::RunKeyLoop(program, ktr7test::ProgramKeys());
    EXPECT_EQ(fake::Adapter::Instance().Made(), fake::Adapter::Instance().Expected());
    EXPECT_EQ(console.out, "Device found\n" + testsupport::ErrorLine("KTR_7_Check"));
}

TEST(BusKeys, EitherCaseForTheQueriesExactCaseForTheSlot) {
    // q and Q each scan, and n and N each read the product number, with calls of their own. The
    // lower-case o reads the slot, whereas O would prompt for a new one.
    const auto run =
        testsupport::RunKeys(Level::kQuiet,
                             {fake::GetSlot(1), fake::Check(0), fake::Check(0), Send({0x02}, 0),
                              Receive({1, 0, 0, 0}), Send({0x02}, 0), Receive({2, 0, 0, 0})},
                             "oqQnN\x1b");
    EXPECT_EQ(run.made, run.expected);
    EXPECT_EQ(run.out,
              "QMB slot number: 01h (1)\n<col 1><clear>Device not found\n"
              "<col 1><clear>Device not found\nProduct number: 1\nProduct number: 2\n");
}

}  // namespace
