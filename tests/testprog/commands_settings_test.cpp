// The laser, detector and decoder commands against the scripted console and the recording fake
// adapter: their lines byte for byte at each output level, their calls in order, the range of
// every entry, the refusal of entries that are no number, the decoder's one-axis update, the
// failure of every call they make, and their exact-case keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"
#include "support/command_fixture.h"

namespace {

using fake::Receive;
using fake::Send;
using ktr7test::Level;
using testsupport::CaseName;
using Case = testsupport::CommandCase;

// The prompts. The two decoder choice prompts differ only in the axis letter, and the channel
// answer decides which one is shown.
const char kStatePrompt[] = "Enter the new laser state (disabled:0, enabled:1): ";
const char kIntensityPrompt[] = "Enter the new laser intensity (1-100): ";
// The duty cycle's upper limit is 99, one below the intensity's and the amplification's.
const char kDutyCyclePrompt[] = "Enter the new laser duty cycle (1-99): ";
const char kPhasePrompt[] = "Enter the new laser phase (-180-+180): ";
const char kAmplificationPrompt[] = "Enter the new amplification (1-100): ";
// Channel 0 leads to the X choice prompt, channel 1 to the Y one; anything else is refused before
// a choice is asked.
const char kChannelPrompt[] = "Enter the channel number (X=0, Y=1): ";
const char kXChoicePrompt[] =
    "Enter the new decoder configuration ((X1-X2)/2S:0, (X2-X1)/2S:1, X1-X2:2, X2-X1:3): ";
const char kYChoicePrompt[] =
    "Enter the new decoder configuration ((Y1-Y2)/2S:0, (Y2-Y1)/2S:1, Y1-Y2:2, Y2-Y1:3): ";

// The laser state and both decoder prompts share this bare refusal, while each numeric entry's
// refusal names its own inclusive range.
const char kWrongValue[] = "Wrong value specified!\n";
const char kWrongIntensity[] =
    "Wrong value specified! The intensity must be in the range from 1 to 100.\n";
const char kWrongDutyCycle[] =
    "Wrong value specified! The duty cycle must be in the range from 1 to 99.\n";
const char kWrongPhase[] =
    "Wrong value specified! The phase must be in the range from -180 to 180.\n";
const char kWrongAmplification[] =
    "Wrong value specified! The amplification must be in the range from 1 to 100.\n";

// A prompt with the entry echoed after it, as the operator sees it.
std::string Entry(const char *prompt, const std::string &typed) {
    return prompt + typed + "\n";
}

// The decoder byte sets each axis with two flags. The plain flag drops the /2S normalisation and
// the swapped flag reverses the pair. 0x14 is XPlain 0x04 with XSwapped 0x10, so X shows as X2-X1,
// and Y, with neither flag, as (Y1-Y2)/2S. 0x18 gives (X2-X1)/2S with Y1-Y2. The S term is the
// same in every line.
std::string Decoder(const std::string &x, const std::string &y) {
    return "Decoder configuration: X=" + x + ",\tY=" + y + ",\tS=(X1+X2+Y1+Y2)/4\n";
}

// Setting maps a choice to the chosen axis's flags: 0 neither, 1 swapped, 2 plain, 3 both.
// Example: read 0x34 (XPlain, XSwapped, YSwapped), channel 1, choice 2. The Y flags are cleared
// and YPlain is set, so 0x04 | 0x10 | 0x08 = 0x1C is written and shown as X2-X1 and Y1-Y2. From
// 0x2C, channel 0, choice 1, the X flags are cleared and 0x10 is set, giving 0x38.
std::string DecoderSet(const std::string &x, const std::string &y) {
    return "Decoder configuration set: X=" + x + ",\tY=" + y + ",\tS=(X1+X2+Y1+Y2)/4\n";
}

// A case holds a name, a key, a level, the scripted calls, the typed input and the expected
// console output. Every suite below runs through this one test.
class SettingsCommand : public testing::TestWithParam<Case> {};

// Readings are little-endian 16-bit counts. Intensity and duty cycle are tenths of a percent:
// {0xF4, 0x01} is 500, giving 50.0%, and {0x52, 0x03} is 850, giving 85.0%. Amplification is
// tenths shown with two decimals, so 123 gives 12.30. The phase is signed, so {0xFF, 0xFF} is -1,
// and zero or positive values carry a plus sign. Any non-zero laser byte, 0x80 too, reads as
// enabled.
TEST_P(SettingsCommand, PrintsItsLinesAndMakesItsCalls) {
    testsupport::ExpectCase(GetParam());
}

// The decoder bytes: XPlain 0x04, YPlain 0x08, XSwapped 0x10, YSwapped 0x20.
INSTANTIATE_TEST_SUITE_P(
    Reads, SettingsCommand,
    testing::Values(Case{"LaserEnabled",
                         'l',
                         Level::kNormal,
                         {Send({0x0E}, 0), Receive({0x01})},
                         "",
                         "Laser state: enabled\n"},
                    Case{"LaserAnyNonZeroIsEnabledQuiet",
                         'l',
                         Level::kQuiet,
                         {Send({0x0E}, 0), Receive({0x80})},
                         "",
                         "Laser state: enabled\n"},
                    Case{"LaserDisabledDebug",
                         'l',
                         Level::kDebug,
                         {Send({0x0E}, 0), Receive({0x00})},
                         "",
                         "Getting laser state:\nLaser state: disabled\n"},
                    Case{"Intensity",
                         'i',
                         Level::kQuiet,
                         {Send({0x0F}, 0), Receive({0xF4, 0x01})},
                         "",
                         "Laser intensity: 50.0%\n"},
                    Case{"IntensityLargestDebug",
                         'i',
                         Level::kDebug,
                         {Send({0x0F}, 0), Receive({0xFF, 0xFF})},
                         "",
                         "Getting laser intensity:\nLaser intensity: 6553.5%\n"},
                    Case{"DutyCycle",
                         'h',
                         Level::kNormal,
                         {Send({0x10}, 0), Receive({0x52, 0x03})},
                         "",
                         "Laser duty cycle: 85.0%\n"},
                    Case{"DutyCycleDebug",
                         'h',
                         Level::kDebug,
                         {Send({0x10}, 0), Receive({0x0A, 0x00})},
                         "",
                         "Getting laser duty cycle:\nLaser duty cycle: 1.0%\n"},
                    Case{"PhaseNegative",
                         's',
                         Level::kNormal,
                         {Send({0x11}, 0), Receive({0xFF, 0xFF})},
                         "",
                         "Laser phase: -1 deg\n"},
                    Case{"PhaseZeroHasItsSignQuiet",
                         's',
                         Level::kQuiet,
                         {Send({0x11}, 0), Receive({0x00, 0x00})},
                         "",
                         "Laser phase: +0 deg\n"},
                    Case{"PhasePositiveDebug",
                         's',
                         Level::kDebug,
                         {Send({0x11}, 0), Receive({0xB4, 0x00})},
                         "",
                         "Getting laser phase:\nLaser phase: +180 deg\n"},
                    Case{"Amplification",
                         'a',
                         Level::kNormal,
                         {Send({0x12}, 0), Receive({0x7B, 0x00})},
                         "",
                         "Detector amplification: 12.30\n"},
                    Case{"AmplificationDebug",
                         'a',
                         Level::kDebug,
                         {Send({0x12}, 0), Receive({0xE8, 0x03})},
                         "",
                         "Getting detector amplification:\nDetector amplification: 100.00\n"},
                    Case{"DecoderXPlainSwapped",
                         't',
                         Level::kNormal,
                         {Send({0x13}, 0), Receive({0x14})},
                         "",
                         Decoder("X2-X1", "(Y1-Y2)/2S")},
                    Case{"DecoderNoFlagsQuiet",
                         't',
                         Level::kQuiet,
                         {Send({0x13}, 0), Receive({0x00})},
                         "",
                         Decoder("(X1-X2)/2S", "(Y1-Y2)/2S")},
                    Case{"DecoderYPlainSwapped",
                         't',
                         Level::kNormal,
                         {Send({0x13}, 0), Receive({0x28})},
                         "",
                         Decoder("(X1-X2)/2S", "Y2-Y1")},
                    Case{"DecoderXSwappedYPlain",
                         't',
                         Level::kNormal,
                         {Send({0x13}, 0), Receive({0x18})},
                         "",
                         Decoder("(X2-X1)/2S", "Y1-Y2")},
                    Case{"DecoderXPlainYSwappedDebug",
                         't',
                         Level::kDebug,
                         {Send({0x13}, 0), Receive({0x24})},
                         "",
                         "Getting decoder configuration:\n" + Decoder("X1-X2", "(Y2-Y1)/2S")}),
    CaseName);

// The state goes as one byte after the command byte, 0 or 1, in any notation (1b, 0h). Anything
// else is refused with no call, including 2, -1, -FFFFFFFFh and even -0, since a minus sign is
// refused on zero as well. Only debug output confirms with the Laser state set line.
INSTANTIATE_TEST_SUITE_P(
    LaserStateEntry, SettingsCommand,
    testing::Values(
        Case{"EnableDebug",
             'L',
             Level::kDebug,
             {Send({0x0E, 0x01}, 1)},
             "1\n",
             "Setting laser state:\n" + Entry(kStatePrompt, "1") + "Laser state set: enabled\n"},
        Case{"DisableDebug",
             'L',
             Level::kDebug,
             {Send({0x0E, 0x00}, 1)},
             "0\n",
             "Setting laser state:\n" + Entry(kStatePrompt, "0") + "Laser state set: disabled\n"},
        Case{"EnableNormal",
             'L',
             Level::kNormal,
             {Send({0x0E, 0x01}, 1)},
             "1\n",
             Entry(kStatePrompt, "1")},
        Case{"Two", 'L', Level::kNormal, {}, "2\n", Entry(kStatePrompt, "2") + kWrongValue},
        Case{"MinusOneQuiet",
             'L',
             Level::kQuiet,
             {},
             "-1\n",
             Entry(kStatePrompt, "-1") + kWrongValue},
        Case{"BinaryDebug",
             'L',
             Level::kDebug,
             {Send({0x0E, 0x01}, 1)},
             "1b\n",
             "Setting laser state:\n" + Entry(kStatePrompt, "1b") + "Laser state set: enabled\n"},
        Case{"Hexadecimal",
             'L',
             Level::kNormal,
             {Send({0x0E, 0x00}, 1)},
             "0h\n",
             Entry(kStatePrompt, "0h")},
        // Modulo 2^32 this would be 1: the laser would go on.
        Case{"NegativeWrapsToNothing",
             'L',
             Level::kNormal,
             {},
             "-FFFFFFFFh\n",
             Entry(kStatePrompt, "-FFFFFFFFh") + kWrongValue},
        Case{
            "MinusZero", 'L', Level::kNormal, {}, "-0\n", Entry(kStatePrompt, "-0") + kWrongValue}),
    CaseName);

// The percentage is sent as tenths, low byte first: 50 gives 500 = 0x01F4, sent F4 01, while 1
// gives 0A 00 and 100 gives E8 03. The range 1 to 100 is inclusive and an exponent such as 1e2
// counts. nan and inf are refused like 0.99 and 100.5. Blank lines ahead of the entry are echoed
// and skipped.
INSTANTIATE_TEST_SUITE_P(
    IntensityEntry, SettingsCommand,
    testing::Values(Case{"FiftyNormal",
                         'I',
                         Level::kNormal,
                         {Send({0x0F, 0xF4, 0x01}, 1)},
                         "50\n",
                         Entry(kIntensityPrompt, "50")},
                    Case{"FiftyDebug",
                         'I',
                         Level::kDebug,
                         {Send({0x0F, 0xF4, 0x01}, 1)},
                         "50\n",
                         "Setting laser intensity:\n" + Entry(kIntensityPrompt, "50") +
                             "Laser intensity set: 50.0%\n"},
                    Case{"One",
                         'I',
                         Level::kNormal,
                         {Send({0x0F, 0x0A, 0x00}, 1)},
                         "1\n",
                         Entry(kIntensityPrompt, "1")},
                    Case{"Hundred",
                         'I',
                         Level::kQuiet,
                         {Send({0x0F, 0xE8, 0x03}, 1)},
                         "100\n",
                         Entry(kIntensityPrompt, "100")},
                    Case{"ExponentDebug",
                         'I',
                         Level::kDebug,
                         {Send({0x0F, 0xE8, 0x03}, 1)},
                         "1e2\n",
                         "Setting laser intensity:\n" + Entry(kIntensityPrompt, "1e2") +
                             "Laser intensity set: 100.0%\n"},
                    Case{"AfterBlankLines",
                         'I',
                         Level::kNormal,
                         {Send({0x0F, 0xF4, 0x01}, 1)},
                         "\n  \n50\n",
                         kIntensityPrompt + std::string("\n  \n50\n")},
                    Case{"BelowOne",
                         'I',
                         Level::kNormal,
                         {},
                         "0.99\n",
                         Entry(kIntensityPrompt, "0.99") + kWrongIntensity},
                    Case{"AboveHundredQuiet",
                         'I',
                         Level::kQuiet,
                         {},
                         "100.5\n",
                         Entry(kIntensityPrompt, "100.5") + kWrongIntensity},
                    Case{"NaN",
                         'I',
                         Level::kNormal,
                         {},
                         "nan\n",
                         Entry(kIntensityPrompt, "nan") + kWrongIntensity},
                    Case{"Infinity",
                         'I',
                         Level::kNormal,
                         {},
                         "inf\n",
                         Entry(kIntensityPrompt, "inf") + kWrongIntensity},
                    Case{"RejectedDebug",
                         'I',
                         Level::kDebug,
                         {},
                         "0\n",
                         "Setting laser intensity:\n" + Entry(kIntensityPrompt, "0") +
                             kWrongIntensity}),
    CaseName);

// The same tenths encoding with the range 1 to 99: 99 gives 990 = 0x03DE, sent DE 03, and 1 gives
// 0A 00. Both 99.5 and 0.5 fall outside, so nothing is sent.
INSTANTIATE_TEST_SUITE_P(DutyCycleEntry, SettingsCommand,
                         testing::Values(Case{"NinetyNineDebug",
                                              'H',
                                              Level::kDebug,
                                              {Send({0x10, 0xDE, 0x03}, 1)},
                                              "99\n",
                                              "Setting laser duty cycle:\n" +
                                                  Entry(kDutyCyclePrompt, "99") +
                                                  "Laser duty cycle set: 99.0%\n"},
                                         Case{"OneNormal",
                                              'H',
                                              Level::kNormal,
                                              {Send({0x10, 0x0A, 0x00}, 1)},
                                              "1\n",
                                              Entry(kDutyCyclePrompt, "1")},
                                         Case{"AboveNinetyNine",
                                              'H',
                                              Level::kNormal,
                                              {},
                                              "99.5\n",
                                              Entry(kDutyCyclePrompt, "99.5") + kWrongDutyCycle},
                                         Case{"BelowOneQuiet",
                                              'H',
                                              Level::kQuiet,
                                              {},
                                              "0.5\n",
                                              Entry(kDutyCyclePrompt, "0.5") + kWrongDutyCycle}),
                         CaseName);

// The phase goes as a signed 16-bit value, low byte first. -180 gives 0xFF4C (4C FF), -45 gives
// 0xFFD3 (D3 FF) and 45 gives 2D 00. Blanks around the entry and a plus sign are allowed, and a
// sign applies to the h and b notations too: -2Dh is -45 and +10110100b is 180. -181 and 181 are
// refused.
INSTANTIATE_TEST_SUITE_P(
    PhaseEntry, SettingsCommand,
    testing::Values(
        Case{"LowestNormal",
             'S',
             Level::kNormal,
             {Send({0x11, 0x4C, 0xFF}, 1)},
             "-180\n",
             Entry(kPhasePrompt, "-180")},
        Case{"HighestDebug",
             'S',
             Level::kDebug,
             {Send({0x11, 0xB4, 0x00}, 1)},
             "180\n",
             "Setting laser phase:\n" + Entry(kPhasePrompt, "180") + "Laser phase set: +180 deg\n"},
        Case{
            "SignAndBlanksDebug",
            'S',
            Level::kDebug,
            {Send({0x11, 0x2D, 0x00}, 1)},
            " +45 \n",
            "Setting laser phase:\n" + Entry(kPhasePrompt, " +45 ") + "Laser phase set: +45 deg\n"},
        Case{"NegativeDebug",
             'S',
             Level::kDebug,
             {Send({0x11, 0xD3, 0xFF}, 1)},
             "-45\n",
             "Setting laser phase:\n" + Entry(kPhasePrompt, "-45") + "Laser phase set: -45 deg\n"},
        Case{"BelowLowest",
             'S',
             Level::kNormal,
             {},
             "-181\n",
             Entry(kPhasePrompt, "-181") + kWrongPhase},
        Case{"AboveHighestQuiet",
             'S',
             Level::kQuiet,
             {},
             "181\n",
             Entry(kPhasePrompt, "181") + kWrongPhase},
        Case{"NegativeHexadecimalDebug",
             'S',
             Level::kDebug,
             {Send({0x11, 0xD3, 0xFF}, 1)},
             "-2Dh\n",
             "Setting laser phase:\n" + Entry(kPhasePrompt, "-2Dh") + "Laser phase set: -45 deg\n"},
        Case{"Binary",
             'S',
             Level::kNormal,
             {Send({0x11, 0xB4, 0x00}, 1)},
             "+10110100b\n",
             Entry(kPhasePrompt, "+10110100b")},
        // Beyond 32 bits, or read as a 32-bit pattern: refused, not wrapped into the range.
        Case{"BeyondThirtyTwoBits",
             'S',
             Level::kNormal,
             {},
             "4294967296\n",
             Entry(kPhasePrompt, "4294967296") + kWrongPhase},
        Case{"AllOnesIsNoMinusOne",
             'S',
             Level::kNormal,
             {},
             "4294967295\n",
             Entry(kPhasePrompt, "4294967295") + kWrongPhase},
        Case{"TwosComplementIsNoMinus180",
             'S',
             Level::kNormal,
             {},
             "FFFFFF4Ch\n",
             Entry(kPhasePrompt, "FFFFFF4Ch") + kWrongPhase}),
    CaseName);

// Amplification is also sent as tenths: 100 gives 1000, sent E8 03, and 1 gives 0A 00. 100.01 and
// 0.99 are both refused with no call.
INSTANTIATE_TEST_SUITE_P(
    AmplificationEntry, SettingsCommand,
    testing::Values(Case{"HundredDebug",
                         'A',
                         Level::kDebug,
                         {Send({0x12, 0xE8, 0x03}, 1)},
                         "100\n",
                         "Setting detector amplification:\n" + Entry(kAmplificationPrompt, "100") +
                             "Detector amplification set: 100.00\n"},
                    Case{"OneNormal",
                         'A',
                         Level::kNormal,
                         {Send({0x12, 0x0A, 0x00}, 1)},
                         "1\n",
                         Entry(kAmplificationPrompt, "1")},
                    Case{"AboveHundred",
                         'A',
                         Level::kNormal,
                         {},
                         "100.01\n",
                         Entry(kAmplificationPrompt, "100.01") + kWrongAmplification},
                    Case{"BelowOneQuiet",
                         'A',
                         Level::kQuiet,
                         {},
                         "0.99\n",
                         Entry(kAmplificationPrompt, "0.99") + kWrongAmplification}),
    CaseName);

// The device's configuration is read and written back with only the chosen axis changed.
INSTANTIATE_TEST_SUITE_P(
    DecoderEntry, SettingsCommand,
    testing::Values(Case{"YPlainKeepsXDebug",
                         'T',
                         Level::kDebug,
                         {Send({0x13}, 0), Receive({0x34}), Send({0x13, 0x1C}, 1)},
                         "1\n2\n",
                         "Setting decoder configuration:\n" + Entry(kChannelPrompt, "1") +
                             Entry(kYChoicePrompt, "2") + DecoderSet("X2-X1", "Y1-Y2")},
                    Case{"XSwappedKeepsYNormal",
                         'T',
                         Level::kNormal,
                         {Send({0x13}, 0), Receive({0x2C}), Send({0x13, 0x38}, 1)},
                         "0\n1\n",
                         Entry(kChannelPrompt, "0") + Entry(kXChoicePrompt, "1")},
                    Case{"XClearedKeepsYDebug",
                         'T',
                         Level::kDebug,
                         {Send({0x13}, 0), Receive({0x3C}), Send({0x13, 0x28}, 1)},
                         "0\n0\n",
                         "Setting decoder configuration:\n" + Entry(kChannelPrompt, "0") +
                             Entry(kXChoicePrompt, "0") + DecoderSet("(X1-X2)/2S", "Y2-Y1")},
                    Case{"YSwappedQuiet",
                         'T',
                         Level::kQuiet,
                         {Send({0x13}, 0), Receive({0x00}), Send({0x13, 0x20}, 1)},
                         "1\n1\n",
                         Entry(kChannelPrompt, "1") + Entry(kYChoicePrompt, "1")},
                    Case{"XPlainSwappedDebug",
                         'T',
                         Level::kDebug,
                         {Send({0x13}, 0), Receive({0x00}), Send({0x13, 0x14}, 1)},
                         "0\n3\n",
                         "Setting decoder configuration:\n" + Entry(kChannelPrompt, "0") +
                             Entry(kXChoicePrompt, "3") + DecoderSet("X2-X1", "(Y1-Y2)/2S")},
                    // Refused straight after the channel: the choice prompt never comes.
                    Case{"ChannelTwo",
                         'T',
                         Level::kNormal,
                         {},
                         "2\n0\n",
                         Entry(kChannelPrompt, "2") + kWrongValue},
                    Case{"ChannelMinusOneQuiet",
                         'T',
                         Level::kQuiet,
                         {},
                         "-1\n",
                         Entry(kChannelPrompt, "-1") + kWrongValue},
                    Case{"ChoiceFour",
                         'T',
                         Level::kNormal,
                         {},
                         "0\n4\n",
                         Entry(kChannelPrompt, "0") + Entry(kXChoicePrompt, "4") + kWrongValue},
                    Case{"ChoiceMinusOneDebug",
                         'T',
                         Level::kDebug,
                         {},
                         "1\n-1\n",
                         "Setting decoder configuration:\n" + Entry(kChannelPrompt, "1") +
                             Entry(kYChoicePrompt, "-1") + kWrongValue},
                    Case{"HexadecimalChannelBinaryChoiceDebug",
                         'T',
                         Level::kDebug,
                         {Send({0x13}, 0), Receive({0x00}), Send({0x13, 0x28}, 1)},
                         "1h\n11b\n",
                         "Setting decoder configuration:\n" + Entry(kChannelPrompt, "1h") +
                             Entry(kYChoicePrompt, "11b") + DecoderSet("(X1-X2)/2S", "Y2-Y1")},
                    // Modulo 2^32 these would be channel 1 and choice 3.
                    Case{"NegativeChannel",
                         'T',
                         Level::kNormal,
                         {},
                         "-FFFFFFFFh\n",
                         Entry(kChannelPrompt, "-FFFFFFFFh") + kWrongValue},
                    Case{"NegativeChoice",
                         'T',
                         Level::kNormal,
                         {},
                         "0\n-FFFFFFFDh\n",
                         Entry(kChannelPrompt, "0") + Entry(kXChoicePrompt, "-FFFFFFFDh") +
                             kWrongValue}),
    CaseName);

// An entry that is not a complete number (in decimal, "h" or "b" notation for the integral
// entries, in decimal for the float ones), or the end of the input at a prompt, is refused with
// the command's own message and nothing is sent; read as 0 it would disable the laser, zero the
// phase or rewrite the X axis of the decoder.
struct Prompt {
    // The first part of each generated case's name.
    const char *name;
    int key;
    std::string typed_before;  // what answers the prompts ahead of this one
    // What the console shows for those earlier answers, ahead of this prompt's own echo.
    std::string shown_before;
    const char *prompt;
    // The message this prompt's command prints when it refuses the entry.
    const char *rejection;
    bool decimal_only;  // a float entry: "h" and "b" are no notation here
};

std::vector<Case> RefusalCases() {
    // Only the decoder choice needs an earlier answer: channel 1 selects the Y choice prompt.
    const std::vector<Prompt> prompts = {
        {"LaserState", 'L', "", "", kStatePrompt, kWrongValue, false},
        {"Intensity", 'I', "", "", kIntensityPrompt, kWrongIntensity, true},
        {"DutyCycle", 'H', "", "", kDutyCyclePrompt, kWrongDutyCycle, true},
        {"Phase", 'S', "", "", kPhasePrompt, kWrongPhase, false},
        {"Amplification", 'A', "", "", kAmplificationPrompt, kWrongAmplification, true},
        {"DecoderChannel", 'T', "", "", kChannelPrompt, kWrongValue, false},
        {"DecoderChoice", 'T', "1\n", Entry(kChannelPrompt, "1"), kYChoicePrompt, kWrongValue,
         false},
    };
    // An entry to try at every prompt. 1H is refused because only the lower-case suffix is a
    // notation, and --1 because a second sign is no number.
    struct Word {
        const char *name;
        const char *typed;  // without its line end; nullptr: the input ends at the prompt
        bool decimal_only;  // no number only where the entry is decimal
    };
    const std::vector<Word> words = {
        {"Letters", "abc", false},
        {"TrailingLetters", "12abc", false},
        {"TwoPoints", "1.5.2", false},
        {"UpperCaseSuffix", "1H", false},
        {"TwoSigns", "--1", false},
        {"EndOfInput", nullptr, false},
        // Numbers in the integral notations, which only a decimal entry refuses.
        {"HexadecimalSuffix", "32h", true},  // 50 in hexadecimal
        {"BinarySuffix", "11b", true},
    };
    // Crosses every prompt with every word. Each pair becomes one normal-level case, named by
    // joining both names (such as IntensityTwoPoints), that expects no adapter call. The four
    // integral prompts get the six general words and the three float prompts all eight: 48 cases
    // in all.
    std::vector<Case> cases;
    for (const Prompt &prompt : prompts) {
        for (const Word &word : words) {
            // 32h and 11b are valid numbers at an integral prompt, so they are tried only where
            // the entry is decimal.
            if (word.decimal_only && !prompt.decimal_only) continue;
            // At the end of the input nothing is typed. The echo is then empty, yet it still ends
            // the prompt's line before the rejection.
            const std::string typed = word.typed ? std::string(word.typed) + "\n" : "";
            const std::string echoed = word.typed ? word.typed : "";
            // The earlier answers come first in both the typed input and the expected output, so
            // the decoder choice is reached through channel 1 and the Y prompt.
            cases.push_back(
                {std::string(prompt.name) + word.name,
                 prompt.key,
                 Level::kNormal,
                 {},
                 prompt.typed_before + typed,
                 prompt.shown_before + Entry(prompt.prompt, echoed) + prompt.rejection});
        }
    }
    return cases;
}

// Every refusal case has an empty call list, so any call made before refusing fails the call
// comparison.
INSTANTIATE_TEST_SUITE_P(NotANumber, SettingsCommand, testing::ValuesIn(RefusalCases()), CaseName);

// Every call of every command fails once, at every level: the header (debug mode) and what was
// entered, then only the error line with the failing function's name and the flush; nothing of
// the result and no further call.
std::vector<Case> FailureCases() {
    // Each get command makes a send and a receive, both named after its one adapter function. Each
    // set command makes one send carrying the entered value, such as 50 as F4 01 or 45 as 2D 00,
    // and its typed entry and echo come before the failure. The decoder set has three calls: the
    // two of its read, then its write.
    const std::vector<testsupport::FailingCommand> commands = {
        {"GetLaserState",
         'l',
         "Getting laser state:\n",
         "",
         "",
         {Send({0x0E}, 0), Receive({0x01})},
         {"KTR_7_GetLaserState", "KTR_7_GetLaserState"}},
        {"SetLaserState",
         'L',
         "Setting laser state:\n",
         "1\n",
         Entry(kStatePrompt, "1"),
         {Send({0x0E, 0x01}, 1)},
         {"KTR_7_SetLaserState"}},
        {"GetIntensity",
         'i',
         "Getting laser intensity:\n",
         "",
         "",
         {Send({0x0F}, 0), Receive({0xF4, 0x01})},
         {"KTR_7_GetLaserIntensity", "KTR_7_GetLaserIntensity"}},
        {"SetIntensity",
         'I',
         "Setting laser intensity:\n",
         "50\n",
         Entry(kIntensityPrompt, "50"),
         {Send({0x0F, 0xF4, 0x01}, 1)},
         {"KTR_7_SetLaserIntensity"}},
        {"GetDutyCycle",
         'h',
         "Getting laser duty cycle:\n",
         "",
         "",
         {Send({0x10}, 0), Receive({0xF4, 0x01})},
         {"KTR_7_GetLaserDC", "KTR_7_GetLaserDC"}},
        {"SetDutyCycle",
         'H',
         "Setting laser duty cycle:\n",
         "50\n",
         Entry(kDutyCyclePrompt, "50"),
         {Send({0x10, 0xF4, 0x01}, 1)},
         {"KTR_7_SetLaserDC"}},
        {"GetPhase",
         's',
         "Getting laser phase:\n",
         "",
         "",
         {Send({0x11}, 0), Receive({0x2D, 0x00})},
         {"KTR_7_GetLaserPhase", "KTR_7_GetLaserPhase"}},
        {"SetPhase",
         'S',
         "Setting laser phase:\n",
         "45\n",
         Entry(kPhasePrompt, "45"),
         {Send({0x11, 0x2D, 0x00}, 1)},
         {"KTR_7_SetLaserPhase"}},
        {"GetAmplification",
         'a',
         "Getting detector amplification:\n",
         "",
         "",
         {Send({0x12}, 0), Receive({0xF4, 0x01})},
         {"KTR_7_GetDetectorAmplification", "KTR_7_GetDetectorAmplification"}},
        {"SetAmplification",
         'A',
         "Setting detector amplification:\n",
         "50\n",
         Entry(kAmplificationPrompt, "50"),
         {Send({0x12, 0xF4, 0x01}, 1)},
         {"KTR_7_SetDetectorAmplification"}},
        {"GetDecoder",
         't',
         "Getting decoder configuration:\n",
         "",
         "",
         {Send({0x13}, 0), Receive({0x14})},
         {"KTR_7_GetDecoderConfiguration", "KTR_7_GetDecoderConfiguration"}},
        // A failed read writes nothing.
        {"SetDecoder",
         'T',
         "Setting decoder configuration:\n",
         "1\n2\n",
         Entry(kChannelPrompt, "1") + Entry(kYChoicePrompt, "2"),
         {Send({0x13}, 0), Receive({0x34}), Send({0x13, 0x1C}, 1)},
         {"KTR_7_GetDecoderConfiguration", "KTR_7_GetDecoderConfiguration",
          "KTR_7_SetDecoderConfiguration"}},
    };
    // The names pair with the scripted calls in order, so each entry lists as many names as calls.
    return testsupport::EveryCallFailing(commands);
}

INSTANTIATE_TEST_SUITE_P(Failures, SettingsCommand, testing::ValuesIn(FailureCases()), CaseName);

// With the rest of a line left in the input, "i" after the phase would run as a key and the
// choice prompt would answer itself with 2.
TEST(SettingsKeys, TheRestOfAnEntryLineNeverAnswersTheNextPrompt) {
    // Phase 10 is sent as 0A 00 and the rest, " i", is dropped. The channel line "1 2" gives
    // channel 1, so the Y choice is read from the next line: 3 sets YPlain and YSwapped on the
    // read 0x00, giving 0x28.
    const auto run = testsupport::RunKeys(
        Level::kQuiet,
        {Send({0x11, 0x0A, 0x00}, 1), Send({0x13}, 0), Receive({0x00}), Send({0x13, 0x28}, 1)},
        "S10 i\nT1 2\n3\n\x1b");
    // The decoder write of 0x28, not of 0x08, shows that the choice came from the third line and
    // not from the 2 left on the channel line.
    EXPECT_EQ(run.made, run.expected);
    // Below debug level, set commands print only the prompt and the echo.
    EXPECT_EQ(run.out, Entry(kPhasePrompt, "10 i") + Entry(kChannelPrompt, "1 2") +
                           Entry(kYChoicePrompt, "3"));
}

// Each lower-case key reads and each upper-case key sets; the Up cursor key (extended 72), Page
// Up (73) and Delete (83) share the codes of "H", "I" and "S" and run nothing.
TEST(SettingsKeys, EachKeyRunsItsOwnCommandInItsOwnCase) {
    using testsupport::Keys;
    // The three extended keys are typed right before i, h and s. The call list holds nothing for
    // them, so if any of them ran a command the order check would fail.
    const Keys up = Keys::Extended(72);
    const Keys page_up = Keys::Extended(73);
    const Keys del = Keys::Extended(83);
    // Intensity, duty cycle and amplification each send 20 as tenths, 200 = 0xC8 (C8 00), and the
    // phase sends -45 as D3 FF. t reads the decoder, then T reads it again and applies X choice 3
    // to 0x00, setting XPlain and XSwapped: 0x14.
    const auto run = testsupport::RunKeys(
        Level::kQuiet,
        {Send({0x0E}, 0),      Receive({0x01}),       Send({0x0E, 0x00}, 1),        // l L
         Send({0x0F}, 0),      Receive({0xF4, 0x01}), Send({0x0F, 0xC8, 0x00}, 1),  // i I
         Send({0x10}, 0),      Receive({0xF4, 0x01}), Send({0x10, 0xC8, 0x00}, 1),  // h H
         Send({0x11}, 0),      Receive({0x2D, 0x00}), Send({0x11, 0xD3, 0xFF}, 1),  // s S
         Send({0x12}, 0),      Receive({0x7B, 0x00}), Send({0x12, 0xC8, 0x00}, 1),  // a A
         Send({0x13}, 0),      Receive({0x00}),       Send({0x13}, 0),
         Receive({0x00}),  // t T
         Send({0x13, 0x14}, 1)},
        "lL0\n" + page_up + "iI20\n" + up + "hH20\n" + del + "sS-45\naA20\ntT0\n3\n\x1b");
    EXPECT_EQ(run.made, run.expected);
    // Readings print their result line even at quiet level, while set commands add nothing after
    // the echo.
    EXPECT_EQ(run.out, "Laser state: enabled\n" + Entry(kStatePrompt, "0") +
                           "Laser intensity: 50.0%\n" + Entry(kIntensityPrompt, "20") +
                           "Laser duty cycle: 50.0%\n" + Entry(kDutyCyclePrompt, "20") +
                           "Laser phase: +45 deg\n" + Entry(kPhasePrompt, "-45") +
                           "Detector amplification: 12.30\n" + Entry(kAmplificationPrompt, "20") +
                           Decoder("(X1-X2)/2S", "(Y1-Y2)/2S") + Entry(kChannelPrompt, "0") +
                           Entry(kXChoicePrompt, "3"));
}

}  // namespace
