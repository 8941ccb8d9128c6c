// The commands end to end on a real terminal emulator (tmux) and the simulated adapter: the scan
// clearing its row, an entry typed with echo on its prompt's line, and the continuous uptime
// display updating its values in place, with a device that answers and one that stops; the
// display's plain lines on narrow and dumb terminals, and a new label row after a resize and
// after Ctrl+Z and fg.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/terminal.h"

namespace {

using testsupport::Child;
using testsupport::Pause;
using testsupport::Started;
using testsupport::Terminal;

const char kProgram[] = KTR7_TEST_PROGRAM;

std::string RowWith(Terminal &terminal, const std::string &text) {
    for (const std::string &row : terminal.Rows()) {
        if (row.find(text) != std::string::npos) return row;
    }
    return "";
}

TEST(CommandsOnTerminal, ScanClearsItsRowBeforeItsResult) {
    Terminal terminal(kProgram, {"-q"});
    Started(terminal);
    terminal.Show("leftover text on the row");  // the cursor stands behind it
    terminal.Type("q");
    ASSERT_TRUE(terminal.WaitForText("Device found"));
    EXPECT_EQ(terminal.Rows()[0], "Device found");
    EXPECT_EQ(terminal.CursorRow(), 2);
}

TEST(CommandsOnTerminal, EntryIsTypedWithEchoOnThePromptsLine) {
    Terminal terminal(kProgram, {"-q"});
    Started(terminal);
    terminal.Type("O");
    ASSERT_TRUE(terminal.WaitForText("Enter the new QMB slot number:"));
    EXPECT_EQ(terminal.CursorColumn(), 32);  // the prompt waits on its line
    terminal.Type("1");
    terminal.Press({"BSpace"});  // the terminal's line editing
    terminal.Type("0h");
    terminal.Press({"Enter"});
    Pause(200);
    terminal.Type("o");
    ASSERT_TRUE(terminal.WaitForText("QMB slot number: 00h (0)")) << terminal.Text();
    EXPECT_EQ(terminal.Text(), "Enter the new QMB slot number: 0h\nQMB slot number: 00h (0)");
}

TEST(CommandsOnTerminal, UptimeDisplayUpdatesItsValuesInPlaceUntilEsc) {
    Terminal terminal(kProgram, {}, {{"OSTREL_SIM_UPTIME", "3600"}});
    ASSERT_TRUE(terminal.WaitForText("by 'b'. Example"));
    terminal.Type("U");
    ASSERT_TRUE(terminal.WaitFor([&] { return RowWith(terminal, "Queries/s: ").size() > 72; }))
        << terminal.Text();
    const std::string first = RowWith(terminal, "Device uptime: ");
    EXPECT_EQ(first.substr(0, 15), "Device uptime: ");
    EXPECT_EQ(first.substr(15, 3), "1:0");  // column 16: an uptime past an hour
    EXPECT_EQ(first.substr(30, 15), "Diff. to PC/s: ");
    EXPECT_NE(first.substr(45, 5).find_first_of("0123456789"), std::string::npos);  // column 46
    EXPECT_EQ(first.substr(60, 11), "Queries/s: ");
    EXPECT_NE(first[71], ' ');  // column 72: the rate
    EXPECT_EQ(RowWith(terminal, "Press 'Esc' to quit"), "Press 'Esc' to quit");

    Pause(300);
    const std::string later = RowWith(terminal, "Device uptime: ");
    EXPECT_NE(later, first);  // the same row, renewed
    EXPECT_EQ(later.substr(30, 15), "Diff. to PC/s: ");

    terminal.Press({"Escape"});
    Pause(200);
    terminal.Type("v");  // the key loop has the keyboard again
    ASSERT_TRUE(terminal.WaitForText("Firmware version: 2-03"));
    const auto rows = terminal.Rows();
    EXPECT_EQ(rows[16], "Press 'Esc' to quit");
    EXPECT_EQ(rows[17].substr(0, 15), "Device uptime: ");
    EXPECT_EQ(rows[18], "Firmware version: 2-03");
    EXPECT_TRUE(terminal.Running());
}

TEST(CommandsOnTerminal, EscEndsTheDisplayWhileTheDeviceFails) {
    Terminal terminal(kProgram, {"-q"},
                      {{"OSTREL_FAULT", "receive:0x05@20+"}, {"OSTREL_FAULT_MESSAGE", "Gone"}});
    Started(terminal);
    terminal.Type("U");
    ASSERT_TRUE(terminal.WaitForText("Error at KTR_7_GetUptime: Gone")) << terminal.Text();
    Pause(300);
    terminal.Press({"Escape"});
    Pause(300);
    const std::string before = terminal.Text();
    Pause(300);
    EXPECT_EQ(terminal.Text(), before);  // no more attempts: the display has ended
    terminal.Type("v");
    ASSERT_TRUE(terminal.WaitForText("Firmware version: 2-03"));
    EXPECT_TRUE(terminal.Running());
}

// The display's row in place: the labels at columns 1, 31 and 61, the values at 16, 46 and 72.
bool InPlaceRow(const std::string &row) {
    static const std::regex layout(
        "Device uptime: [0-9:.]+ +Diff\\. to PC/s: +-?[0-9]+\\.[0-9]{2}s +Queries/s: "
        "[0-9]+\\.[0-9]{2}");
    return std::regex_match(row, layout) && row.compare(30, 15, "Diff. to PC/s: ") == 0 &&
           row.compare(60, 11, "Queries/s: ") == 0 && row[15] != ' ' && row[71] != ' ';
}

// The plain form's lines on a screen 60 columns wide: the rate on a line of its own.
bool PlainUptimeLine(const std::string &row) {
    static const std::regex line("Device uptime: [0-9:.]+ +Diff\\. to PC/s: +-?[0-9]+\\.[0-9]{2}s");
    return std::regex_match(row, line);
}

bool PlainRateLine(const std::string &row) {
    static const std::regex line("Queries/s: [0-9]+\\.[0-9]{2}");
    return std::regex_match(row, line);
}

// The row the cursor is on.
std::string CursorRowText(Terminal &terminal) {
    const std::vector<std::string> rows = terminal.Rows();
    const auto row = static_cast<std::size_t>(terminal.CursorRow() - 1);
    return row < rows.size() ? rows[row] : "";
}

// The last row that holds anything.
std::string LastRow(Terminal &terminal) {
    const std::vector<std::string> rows = terminal.Rows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!row->empty()) return *row;
    }
    return "";
}

// Every row of the display is whole: in place, or a plain line; nothing written over a label.
void ExpectWholeRows(Terminal &terminal, bool in_place) {
    for (const std::string &row : terminal.Rows()) {
        if (row.empty() || row.rfind("Firmware version", 0) == 0) continue;
        if (in_place) {
            EXPECT_TRUE(InPlaceRow(row)) << terminal.Text();
        } else {
            EXPECT_TRUE(PlainUptimeLine(row) || PlainRateLine(row)) << terminal.Text();
        }
    }
}

struct WidthCase {
    int width;
    bool in_place;
};

void PrintTo(const WidthCase &c, std::ostream *os) {
    *os << c.width << " columns";
}

class UptimeDisplayWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(UptimeDisplayWidth, InPlaceFrom80ColumnsOnPlainLinesBelow) {
    Terminal terminal(kProgram, {"-q"}, {{"OSTREL_SIM_UPTIME", "3600"}}, GetParam().width, 20);
    Started(terminal);
    terminal.Type("U");
    if (GetParam().in_place) {
        ASSERT_TRUE(terminal.WaitFor([&] { return InPlaceRow(LastRow(terminal)); }))
            << terminal.Text();
        Pause(300);
        EXPECT_EQ(terminal.Rows().size() - 1, 19u);
        EXPECT_EQ(terminal.CursorRow(), 1);  // one row, renewed in place
    } else {
        // Two reports, a second apart.
        ASSERT_TRUE(terminal.WaitFor([&] {
            const std::vector<std::string> rows = terminal.Rows();
            return rows.size() > 3 && PlainUptimeLine(rows[2]) && PlainRateLine(rows[3]);
        })) << terminal.Text();
        EXPECT_EQ(terminal.CursorColumn(), 1);
    }
    terminal.Press({"Escape"});
    Pause(200);
    terminal.Type("v");
    ASSERT_TRUE(terminal.WaitForText("Firmware version: 2-03"));
    ExpectWholeRows(terminal, GetParam().in_place);
}

const WidthCase kWidths[] = {
    {60, false},
    {80, true},
};

INSTANTIATE_TEST_SUITE_P(Terminals, UptimeDisplayWidth, testing::ValuesIn(kWidths),
                         [](const testing::TestParamInfo<WidthCase> &test) {
                             return "Width" + std::to_string(test.param.width);
                         });

TEST(CommandsOnTerminal, UptimeDisplayFollowsResizes) {
    Terminal terminal(kProgram, {"-q"}, {{"OSTREL_SIM_UPTIME", "3600"}}, 100, 20);
    Started(terminal);
    terminal.Type("U");
    ASSERT_TRUE(terminal.WaitFor([&] { return InPlaceRow(LastRow(terminal)); })) << terminal.Text();

    terminal.Resize(60, 20);  // too narrow for the label row: plain lines from a new row
    ASSERT_TRUE(terminal.WaitFor([&] {
        const std::vector<std::string> rows = terminal.Rows();
        // On the empty row after the last line; counted from 1.
        const auto cursor = static_cast<std::size_t>(terminal.CursorRow());
        return cursor >= 3 && cursor <= rows.size() && rows[cursor - 1].empty() &&
               PlainRateLine(rows[cursor - 2]) && PlainUptimeLine(rows[cursor - 3]);
    })) << terminal.Text();

    terminal.Resize(100, 20);  // wide again: a new label row, in place
    ASSERT_TRUE(terminal.WaitFor([&] { return InPlaceRow(CursorRowText(terminal)); }))
        << terminal.Text();
    terminal.Press({"Escape"});
    Pause(200);
    terminal.Type("v");
    ASSERT_TRUE(terminal.WaitForText("Firmware version: 2-03"));
}

TEST(CommandsOnTerminal, UptimeDisplayWritesItsLabelRowAgainAfterCtrlZAndFg) {
    Terminal terminal(kProgram, {"-q"}, {{"OSTREL_SIM_UPTIME", "3600"}});
    Started(terminal);
    terminal.Type("U");
    ASSERT_TRUE(terminal.WaitFor([&] { return InPlaceRow(LastRow(terminal)); })) << terminal.Text();
    terminal.Press({"C-z"});
    ASSERT_TRUE(terminal.WaitFor([&] { return !terminal.SettingsWhileStopped().empty(); }));
    terminal.Show("\r\n[1]+  Stopped                 KTR-7-Test\r\n");  // as a shell reports it
    terminal.Continue();
    ASSERT_TRUE(terminal.WaitFor([&] {
        const std::vector<std::string> rows = terminal.Rows();
        return rows.size() > 2 && InPlaceRow(rows[2]);
    })) << terminal.Text();
    const std::vector<std::string> rows = terminal.Rows();
    EXPECT_TRUE(InPlaceRow(rows[0])) << terminal.Text();  // the row before the stop, untouched
    EXPECT_EQ(rows[1], "[1]+  Stopped                 KTR-7-Test");
    EXPECT_EQ(terminal.CursorRow(), 3);
    terminal.Press({"Escape"});
    Pause(200);
    terminal.Type("v");
    ASSERT_TRUE(terminal.WaitForText("Firmware version: 2-03"));
}

// A terminal that cannot place the cursor gets no escape sequence from the display, only its
// plain lines. On a bare pseudo-terminal every byte the program writes is seen.
class UptimeDisplayWithoutCursor : public testing::TestWithParam<const char *> {};

TEST_P(UptimeDisplayWithoutCursor, SendsNoQueriesOrMoves) {
    Child terminal(kProgram, {kProgram, "-q"}, {{"TERM", GetParam()}}, testsupport::OnTerminal());
    terminal.ReadFor(200);
    const std::size_t before = terminal.output().size();
    terminal.Type("U");
    ASSERT_TRUE(terminal.WaitForOutput("Queries/s: ", before)) << terminal.output();
    terminal.Type("\x1b");
    Pause(200);
    terminal.Type("v");
    ASSERT_TRUE(terminal.WaitForOutput("Firmware version: 2-03", before));
    const std::string display = terminal.output().substr(before);
    EXPECT_EQ(display.find('\x1b'), std::string::npos) << display;
    EXPECT_EQ(display.rfind("Device uptime: ", 0), 0u) << display;
    terminal.Type("\x1b");
    EXPECT_EQ(terminal.Wait(), 0);
}

const char *const kTermsWithoutCursor[] = {
    "dumb",
    "",  // TERM unset
};

INSTANTIATE_TEST_SUITE_P(Terms, UptimeDisplayWithoutCursor, testing::ValuesIn(kTermsWithoutCursor),
                         [](const testing::TestParamInfo<const char *> &test) {
                             return *test.param ? std::string(test.param) : std::string("Unset");
                         });

}  // namespace
