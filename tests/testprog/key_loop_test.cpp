// The key loop against a scripted console: the help at start, which key runs which entry (exact
// and either-case entries, extended keys never matching a letter), Esc, the end of input, and
// the end sequence; the program's help, built from its key table, against the table's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "key_loop.h"
#include "key_table.h"
#include "support/scripted_console.h"

namespace {

using ktr7test::KeyBinding;
using ktr7test::Level;
using ktr7test::Match;
using testsupport::Keys;
using testsupport::ScriptedConsole;

std::vector<std::string> g_ran;  // the entries run, by their bound keys

template <char kName>
void Record(ktr7test::Program &) {
    g_ran.push_back(std::string(1, kName));
}

// Entries on the letters whose codes extended keys share: H 72 (Up), K 75 (Left), P 80 (Down),
// Q 81 (Page Down), I 73 (Page Up), O 79 (End), S 83 (Delete).
constexpr std::array<KeyBinding, 9> kTestKeys = {{
    {'o', Match::kExact, Record<'o'>},
    {'O', Match::kExact, Record<'O'>},
    {'Q', Match::kEitherCase, Record<'Q'>},
    {'U', Match::kEitherCase, Record<'U'>},
    {'K', Match::kEitherCase, Record<'K'>},
    {'P', Match::kEitherCase, Record<'P'>},
    {'H', Match::kExact, Record<'H'>},
    {'I', Match::kExact, Record<'I'>},
    {'S', Match::kExact, Record<'S'>},
}};

struct LoopRun {
    std::string out;
    std::vector<std::string> ran;
    uint32_t sleeps;
};

LoopRun RunLoop(Level level, const Keys &keys, uint32_t at_ms = 0) {
    g_ran.clear();
    ScriptedConsole console;
    console.Type(keys, at_ms);
    ktr7test::Program program{console, level};
    ktr7test::RunKeyLoop(program, {kTestKeys.data(), kTestKeys.size(), ktr7test::kHelpText});
    ktr7test::EndProgram(program);
    return {console.out, g_ran, console.sleeps};
}

const std::string kHelp = ktr7test::kHelpText;

TEST(KeyLoop, HelpComesOnceAtStartBeforeKeysAlreadyWaiting) {
    for (const Level level : {
             Level::kNormal,
             Level::kDebug,
         }) {
        const LoopRun run = RunLoop(level, "q\x1b");
        EXPECT_EQ(run.out, kHelp + "Program finished");
        EXPECT_EQ(run.ran, std::vector<std::string>{"Q"});
    }
}

TEST(KeyLoop, QuietModeShowsHelpOnlyOnQuestionMarkAndNoClosingLine) {
    EXPECT_EQ(RunLoop(Level::kQuiet, "\x1b").out, "");
    EXPECT_EQ(RunLoop(Level::kQuiet, "??\x1b").out, kHelp + kHelp);
}

TEST(KeyLoop, QuestionMarkPrintsTheHelpEveryTime) {
    EXPECT_EQ(RunLoop(Level::kNormal, "??\x1b").out, kHelp + kHelp + kHelp + "Program finished");
}

TEST(KeyLoop, HelpTextIsFourteenLinesWithoutFormatConversions) {
    EXPECT_EQ(std::count(kHelp.begin(), kHelp.end(), '\n'), 14);
    EXPECT_EQ(kHelp.find('%'), std::string::npos);
    EXPECT_EQ(kHelp.back(), '\n');
}

// What "?" prints with the program's own key table.
std::string PrintedHelp() {
    ScriptedConsole console;
    console.Type("?\x1b");
    ktr7test::Program program{console, Level::kQuiet};
    ktr7test::RunKeyLoop(program, ktr7test::ProgramKeys());
    return console.out;
}

TEST(ProgramHelp, IsTheEstablishedTextByteForByte) {
    EXPECT_EQ(PrintedHelp(),
              "Press (if not explicitly specified, the case doesn't matter):\n"
              "    'q' to scan QMB for the device,     'o/O' to get/set QMB slot number,\n"
              "    'l/L' to get/set laser state,       'i/I' to get/set laser intensity,\n"
              "    'h/H' to get/set laser duty cycle,  's/S' to get/set laser phase,\n"
              "    'a/A' to get/set PSD amplification, 't/T' to get/set decoder configuration,\n"
              "    'k' to get housekeeping data,       'c' to get clock frequencies,\n"
              "    'd' to get firmware date,           'v' to get firmware version,\n"
              "    'p' to get product identification,  'n' to get product number,\n"
              "    'u/U' to get uptime, U: continuously,\n"
              "    'Esc' to stop,                      '?' for this help...\n"
              "Note:\n"
              "  Integral values can be entered in decimal, hexadecimal, or binary formats.\n"
              "  The hexadecimal format can be specified by the postfix 'h', the binary format\n"
              "  by 'b'. Example: 123, 7Bh, and 1111011b specify the same number.\n");
}

// The keys an entry names between its quotes: "'o/O' to ..." names o and O.
std::vector<std::string> NamedKeys(const std::string &entry) {
    std::vector<std::string> keys;
    const std::size_t end = entry.find('\'', 1);
    std::size_t start = 1;
    for (std::size_t slash = entry.find('/', start); slash < end; slash = entry.find('/', start)) {
        keys.push_back(entry.substr(start, slash - start));
        start = slash + 1;
    }
    keys.push_back(entry.substr(start, end - start));
    return keys;
}

// The key as the help names it: a letter of either case by its lower case.
std::string KeyName(const KeyBinding &binding) {
    if (binding.key == ktr7test::kKeyEsc) return "Esc";
    const int key = binding.match == Match::kEitherCase ? std::tolower(binding.key) : binding.key;
    return std::string(1, static_cast<char>(key));
}

TEST(ProgramHelp, ShowsEveryBindingsEntryInTableOrderAndEachEntryNamesItsKeys) {
    const std::string help = PrintedHelp();
    const ktr7test::KeyTable table = ktr7test::ProgramKeys();
    std::size_t shown_up_to = 0;
    const char *entry = nullptr;  // the entry that describes the binding
    for (std::size_t i = 0; i < table.size; ++i) {
        const KeyBinding &binding = table.entries[i];
        const std::string name = KeyName(binding);
        if (binding.help != nullptr) {
            entry = binding.help;
            const std::size_t at = help.find(std::string(" ") + entry, shown_up_to);
            ASSERT_NE(at, std::string::npos) << entry;
            shown_up_to = at + std::strlen(entry);
        }
        ASSERT_NE(entry, nullptr) << name << ": the first binding has no entry";
        const std::vector<std::string> named = NamedKeys(entry);
        EXPECT_NE(std::find(named.begin(), named.end(), name), named.end())
            << "'" << entry << "' does not name " << name;
    }
}

TEST(KeyLoop, ExactAndEitherCaseEntries) {
    EXPECT_EQ(RunLoop(Level::kQuiet, "qQoOuU\x1b").ran,
              (std::vector<std::string>{"Q", "Q", "o", "O", "U", "U"}));
    EXPECT_EQ(RunLoop(Level::kQuiet, "hHiIsS\x1b").ran, (std::vector<std::string>{"H", "I", "S"}));
}

TEST(KeyLoop, ExtendedKeysNeverRunALettersEntry) {
    // Up, Left, Down, Page Down, Page Up, End, Delete share their codes with H K P Q I O S.
    const Keys keys = Keys::Extended(72) + Keys::Extended(75) + Keys::Extended(80) +
                      Keys::Extended(81) + Keys::Extended(73) + Keys::Extended(79) +
                      Keys::Extended(83) + Keys::Extended('o') + Keys::Extended('q') + "\x1b";
    const LoopRun run = RunLoop(Level::kNormal, keys);
    EXPECT_TRUE(run.ran.empty());
    EXPECT_EQ(run.out, kHelp + "Program finished");
}

TEST(KeyLoop, ExtendedCodesOfEscAndQuestionMarkAreNotEscAndHelp) {
    // F5 is the extended key 63; the extended key 27 is no Esc and does not end the loop.
    const LoopRun run = RunLoop(Level::kQuiet, Keys::Extended(63) + Keys::Extended(27) + "q\x1b");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.ran, std::vector<std::string>{"Q"});
}

TEST(KeyLoop, KeysWithoutAnEntryDoNothingAtAll) {
    const LoopRun run = RunLoop(Level::kQuiet, "\r\n 019xXzZ\x7f\xe0\xff\x1b");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.ran.empty());
}

TEST(KeyLoop, EscEndsAtOnceAndTheEndDiscardsWaitingKeys) {
    const LoopRun run = RunLoop(Level::kNormal, "\x1bqqq");
    EXPECT_TRUE(run.ran.empty());
    EXPECT_EQ(run.out, kHelp + "Program finished");
}

TEST(KeyLoop, EndOfInputEndsLikeEsc) {
    EXPECT_EQ(RunLoop(Level::kNormal, "q").out, kHelp + "Program finished");
    EXPECT_EQ(RunLoop(Level::kQuiet, "").out, "");
}

TEST(KeyLoop, WaitsForTheNextKeyWithoutPolling) {
    const LoopRun run = RunLoop(Level::kQuiet, "q\x1b", 50);
    EXPECT_EQ(run.sleeps, 0u);
    EXPECT_EQ(run.ran, std::vector<std::string>{"Q"});
}

}  // namespace
