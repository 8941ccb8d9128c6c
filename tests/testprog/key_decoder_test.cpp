// The key decoder: every terminal sequence the console understands, in all its forms, and what
// happens to anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace {

using ktr7test::DecodedKey;
using ktr7test::DecodeKey;

// The code of the extended key with that extended code.
constexpr int X(int extended_code) {
    // Extended keys are numbered above the 256 byte values, so a byte and an extended key never
    // share a code: X(72), the Up key, is 328, while 'H' stays 72.
    return 256 + extended_code;
}
// kUnknown is 256 + 0xFF = 511. It is what the 0xFF entries of kSequences expect for a sequence
// the decoder does not know.
constexpr int kUnknown = X(0xFF);

// The key codes of the keys in input, one per key, as the console hands them out.
std::vector<int> DecodeAll(std::string input, bool keyboard = true) {
    // The second argument true says no more bytes can follow, so a cut prefix at the end is
    // decoded rather than waited for. Each key must take from 1 byte up to all that remain, or the
    // loop would spin or run past the input.
    std::vector<int> codes;
    while (!input.empty()) {
        const DecodedKey key = DecodeKey(input, true, keyboard);
        EXPECT_GE(key.length, 1u);
        EXPECT_LE(key.length, input.size());
        codes.push_back(key.code);
        input.erase(0, key.length);
    }
    return codes;
}

// A case for the parameterised tests below: name becomes part of the test's name, and the expected
// key is X(code).
struct Sequence {
    const char *name;
    std::string bytes;
    int code;  // the extended code
};

// A 0xFF code marks a sequence that must be taken whole as one unknown key. The Alt entries with a
// letter or digit are split into two literals because "\x1ba" would be read as a single hex
// escape.
const std::vector<Sequence> kSequences = {
    {"Up", "\x1b[A", 72},
    {"Down", "\x1b[B", 80},
    {"Right", "\x1b[C", 77},
    {"Left", "\x1b[D", 75},
    {"UpSs3", "\x1bOA", 72},
    {"DownSs3", "\x1bOB", 80},
    {"RightSs3", "\x1bOC", 77},
    {"LeftSs3", "\x1bOD", 75},
    {"Home", "\x1b[H", 71},
    {"End", "\x1b[F", 79},
    {"HomeSs3", "\x1bOH", 71},
    {"EndSs3", "\x1bOF", 79},
    {"HomeTilde", "\x1b[1~", 71},
    {"EndTilde", "\x1b[4~", 79},
    {"HomeRxvt", "\x1b[7~", 71},
    {"EndRxvt", "\x1b[8~", 79},
    {"Insert", "\x1b[2~", 82},
    {"Delete", "\x1b[3~", 83},
    {"PageUp", "\x1b[5~", 73},
    {"PageDown", "\x1b[6~", 81},
    {"F1", "\x1bOP", 59},
    {"F2", "\x1bOQ", 60},
    {"F3", "\x1bOR", 61},
    {"F4", "\x1bOS", 62},
    {"F1Rxvt", "\x1b[11~", 59},
    {"F4Rxvt", "\x1b[14~", 62},
    {"F5", "\x1b[15~", 63},
    {"F6", "\x1b[17~", 64},
    {"F7", "\x1b[18~", 65},
    {"F8", "\x1b[19~", 66},
    {"F9", "\x1b[20~", 67},
    {"F10", "\x1b[21~", 68},
    {"F11", "\x1b[23~", 133},
    {"F12", "\x1b[24~", 134},
    {"F1Linux", "\x1b[[A", 59},
    {"F5Linux", "\x1b[[E", 63},
    {"CtrlUp", "\x1b[1;5A", 72},
    {"ShiftEnd", "\x1b[1;2F", 79},
    {"ShiftF5", "\x1b[15;2~", 63},
    {"CtrlF1", "\x1b[1;5P", 59},
    {"ShiftF1Ss3", "\x1bO1;2P", 59},
    {"AltDelete", "\x1b[3;3~", 83},
    {"ShiftInsertRxvt", "\x1b[2$", 82},
    {"CtrlDeleteRxvt", "\x1b[3^", 83},
    {"ShiftTab", "\x1b[Z", 15},
    {"KeypadCentre", "\x1b[E", 76},
    {"AltQ", "\x1bq", 16},
    {"AltShiftP", "\x1bP", 25},
    {"AltA",
     "\x1b"
     "a",
     30},
    {"AltM", "\x1bm", 50},
    {"Alt1",
     "\x1b"
     "1",
     120},
    {"Alt0",
     "\x1b"
     "0",
     129},
    {"AltEquals", "\x1b=", 131},
    {"AltO", "\x1bo", 24},
    {"AltComma", "\x1b,", 0xFF},
    {"AltEnter", "\x1b\n", 0xFF},
    {"AltBackspace", "\x1b\x7f", 0xFF},
    {"UnknownCsi", "\x1b[99~", 0xFF},
    {"UnknownFinal", "\x1b[1;5u", 0xFF},
    {"PrivateCsi", "\x1b[?25h", 0xFF},
    {"WithIntermediate", "\x1b[1 q", 0xFF},
    {"FocusIn", "\x1b[I", 0xFF},
    {"UnknownSs3", "\x1bOx", 0xFF},
    {"LinuxUnknown", "\x1b[[Z", 0xFF},
    {"Huge number", "\x1b[99999999999~", 0xFF},
};

class Sequences : public testing::TestWithParam<Sequence> {};

TEST_P(Sequences, DecodeToTheirExtendedCodeWhole) {
    const Sequence &s = GetParam();
    // The appended 'x' checks that the decoder stops at the sequence's end: 'x' must come out as
    // its own byte, 120.
    EXPECT_EQ(DecodeAll(s.bytes), (std::vector<int>{X(s.code)}));
    // The same with a key behind it: the sequence ends where it should.
    EXPECT_EQ(DecodeAll(s.bytes + "x"), (std::vector<int>{X(s.code), 'x'}));
}

TEST_P(Sequences, WaitForTheirRestWhenSplitAcrossReads) {
    const std::string &bytes = GetParam().bytes;
    // With false (more may follow), every proper prefix must ask to wait. For "\x1b[A" these are
    // "\x1b" and "\x1b[".
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        EXPECT_TRUE(DecodeKey(bytes.substr(0, n), false).incomplete()) << n;
    }
    EXPECT_EQ(DecodeKey(bytes, false).length, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Keys, Sequences, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<Sequence> &test) {
                             std::string name = test.param.name;
                             // Test names may hold only letters, digits and underscores, so "Huge
                             // number" becomes "Hugenumber".
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

TEST(KeyDecoder, CharactersAreThemselvesBytesAbove127Included) {
    EXPECT_EQ(DecodeAll("aZ?\r\n\x7f"), (std::vector<int>{'a', 'Z', '?', '\r', '\n', 0x7F}));
    // Bytes from 0x80 up are keys of their own, so multi-byte text arrives as one key per byte.
    EXPECT_EQ(DecodeAll("\xc3\xa9\xe0H\xff"), (std::vector<int>{0xC3, 0xA9, 0xE0, 'H', 0xFF}));
}

TEST(KeyDecoder, NulIsAnExtendedKeySoItCannotSwallowTheNextKey) {
    // A NUL decodes to X(3) with length 1, so the 'H' after it stays 'H' rather than becoming the
    // extended key 72.
    EXPECT_EQ(DecodeAll(std::string("\0H", 2)), (std::vector<int>{X(3), 'H'}));
}

TEST(KeyDecoder, ALoneEscIsEscOnlyOnceNothingMoreCanFollow) {
    // While more may follow, a lone Esc could still start a sequence, so it waits. Once nothing
    // can follow, it is Esc, 27, one byte long.
    EXPECT_TRUE(DecodeKey("\x1b", false).incomplete());
    const DecodedKey esc = DecodeKey("\x1b", true);
    EXPECT_EQ(esc.length, 1u);
    EXPECT_EQ(esc.code, 27);
    EXPECT_EQ(DecodeAll("v\x1b"), (std::vector<int>{'v', 27}));
}

TEST(KeyDecoder, EscBeforeASequenceIsAltWithThatKeyNeverEsc) {
    // Alt+Up and Alt+F1 as rxvt-like terminals send them: the Up key never ends anything.
    EXPECT_EQ(DecodeAll("\x1b\x1b[A"), (std::vector<int>{X(72)}));
    EXPECT_EQ(DecodeAll("\x1b\x1bOP"), (std::vector<int>{X(59)}));
    EXPECT_TRUE(DecodeKey("\x1b\x1b[", false).incomplete());
    // With nothing after them, two Escs are two keys. A first Esc followed by another Esc that
    // starts no known key stays a plain Esc.
    EXPECT_EQ(DecodeAll("\x1b\x1b"), (std::vector<int>{27, 27}));
    EXPECT_EQ(DecodeAll("\x1b\x1bq"), (std::vector<int>{27, X(16)}));
    EXPECT_EQ(DecodeAll("\x1b\x1b["), (std::vector<int>{27, kUnknown}));
}

TEST(KeyDecoder, WithoutAKeyboardEscBeforeACharacterIsEscThenThatCharacter) {
    // Without a keyboard, Esc before a character is not Alt, so "\x1b[" at the end gives 27 then
    // '['. Whole sequences still decode.
    EXPECT_EQ(DecodeAll("\x1b?\x1bq\x1b[", false), (std::vector<int>{27, '?', 27, 'q', 27, '['}));
    EXPECT_EQ(DecodeAll("\x1b[A\x1bOP\x1b", false), (std::vector<int>{X(72), X(59), 27}));
}

TEST(KeyDecoder, SequencePrefixesCutOffByTheWaitAreConsumedAsUnknownKeys) {
    // Once the wait is over, a cut prefix is one unknown key. "\x1bO" is also Alt+O, so it gives
    // X(24), as the AltO entry does.
    EXPECT_EQ(DecodeAll("\x1b["), (std::vector<int>{kUnknown}));  // Alt+[
    EXPECT_EQ(DecodeAll("\x1bO"), (std::vector<int>{X(24)}));     // Alt+O
    EXPECT_EQ(DecodeAll("\x1b[1;"), (std::vector<int>{kUnknown}));
    EXPECT_EQ(DecodeAll("\x1b[["), (std::vector<int>{kUnknown}));
}

TEST(KeyDecoder, AMalformedSequenceEndsBeforeTheByteThatBreaksIt) {
    // A byte that cannot continue the sequence, 0x03 or a new Esc, ends it unknown and starts the
    // next key, so 'q' and Up survive.
    EXPECT_EQ(DecodeAll("\x1b[1\x03q"), (std::vector<int>{kUnknown, 3, 'q'}));
    EXPECT_EQ(DecodeAll("\x1b[1\x1b[A"), (std::vector<int>{kUnknown, X(72)}));
}

TEST(KeyDecoder, AnOverlongSequenceIsOneUnknownKeyUpToItsFinalByte) {
    std::string parameters;
    for (int i = 0; i < 20; ++i)
        parameters += "1;";
    // Forty bytes of parameters before the final 'A' still give Up, X(72).
    EXPECT_EQ(DecodeAll("\x1b[" + parameters + "5A"), (std::vector<int>{X(72)}));
    EXPECT_EQ(DecodeAll("\x1b[" + std::string(100, '1') + "~"), (std::vector<int>{kUnknown}));
}

TEST(PositionReport, FoundAmongKeysTypedMeanwhile) {
    const auto report = ktr7test::FindPositionReport("ab\x1b[A\x1b[12;34Rc");
    // The offset 5 skips "ab" and Up's 3 bytes; the length 8 covers "\x1b[12;34R". A report
    // missing its R or its row, or ending in another final byte, gives length 0.
    EXPECT_EQ(report.offset, 5u);
    EXPECT_EQ(report.length, 8u);
    EXPECT_EQ(report.row, 12);
    EXPECT_EQ(report.column, 34);
    EXPECT_EQ(ktr7test::FindPositionReport("\x1b[12;34").length, 0u);
    EXPECT_EQ(ktr7test::FindPositionReport("\x1b[;34R").length, 0u);
    EXPECT_EQ(ktr7test::FindPositionReport("\x1b[1;5A").length, 0u);
}

}  // namespace
