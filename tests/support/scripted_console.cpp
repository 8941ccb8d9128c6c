/*
 * Simulates a console on a virtual clock so that tests never really wait. Type queues timed key
 * arrivals sorted by time. Available moves those that are due by now_ms into input_, and
 * WaitForInput jumps the clock to the next arrival when nothing is ready. Output is appended to
 * out with markers for cursor operations and painted onto the screen rows by Show. Scripted screen
 * changes take effect lazily, when Width or ScreenChanged is asked, at the current clock.
 */
#include "scripted_console.h"

#include <algorithm>

namespace testsupport {

void ScriptedConsole::Type(const Keys &keys, uint32_t at_ms) {
    Arrival arrival{at_ms, keys};
    // upper_bound with at < other.at_ms finds the first strictly later arrival, so equal times
    // keep typing order: Type("a",5), Type("b",5), Type("c",3) gives c, a, b.
    const auto later =
        std::upper_bound(arrivals_.begin(), arrivals_.end(), at_ms,
                         [](uint32_t at, const Arrival &other) { return at < other.at_ms; });
    arrivals_.insert(later, arrival);
}

bool ScriptedConsole::Available() {
    // Only arrivals due by now_ms move; later ones wait until Sleep1ms or WaitForInput advances
    // the clock.
    while (!arrivals_.empty() && arrivals_.front().at_ms <= now_ms) {
        const std::vector<int> &codes = arrivals_.front().keys.codes;
        input_.insert(input_.end(), codes.begin(), codes.end());
        arrivals_.pop_front();
    }
    return !input_.empty();
}

bool ScriptedConsole::WaitForInput() {
    if (Available()) return true;
    if (arrivals_.empty()) return false;
    // The clock jumps straight to the next arrival instead of ticking, so a waiting read adds
    // nothing to sleeps.
    now_ms = arrivals_.front().at_ms;
    return Available();
}

void ScriptedConsole::Show(std::string_view text) {
    for (const char c : text) {
        if (c == '\n') {
            ++cursor_row;
            cursor_column = 1;
            if (screen.size() <= cursor_row) screen.resize(cursor_row + 1);
        } else if (c == '\r') {
            cursor_column = 1;
        } else {
            std::string &row = screen[cursor_row];
            // Columns are 1-based: writing at column 5 into an empty row pads four blanks first.
            const auto at = static_cast<std::size_t>(cursor_column - 1);
            if (row.size() <= at) row.resize(at + 1, ' ');
            row[at] = c;
            ++cursor_column;
        }
    }
}

void ScriptedConsole::Write(std::string_view text) {
    out.append(text);
    Show(text);
}

void ScriptedConsole::WriteAtCursor(std::string_view text) {
    Write(text);
}

bool ScriptedConsole::KeyWaiting() {
    // With nothing left to arrive it still reports a key, so a polling caller goes on to ReadKey
    // and gets kEndOfInput.
    return Available() || arrivals_.empty();
}

int ScriptedConsole::ReadKey() {
    if (!WaitForInput()) return ktr7test::kEndOfInput;
    const int code = input_.front();
    input_.pop_front();
    return code;
}

bool ScriptedConsole::ReadLine(std::string &line) {
    line.clear();
    for (;;) {
        // When the script runs out, a partial line is still echoed and returned, and an empty one
        // gives false.
        if (!WaitForInput()) {
            Write(line + "\n");  // the cursor leaves the prompt's line
            return !line.empty();
        }
        const int code = input_.front();
        input_.pop_front();
        if (code == '\n') break;
        // Codes at or above kExtendedKeyBase are dropped; the rest become characters.
        if (code < ktr7test::kExtendedKeyBase) line += static_cast<char>(code);
    }
    Write(line + "\n");  // echoed as typed
    return true;
}

void ScriptedConsole::MoveToColumn(int column) {
    out += "<col " + std::to_string(column) + ">";
    // The marker records the column asked for, while the cursor is clamped to at least 1.
    cursor_column = std::max(column, 1);
}

void ScriptedConsole::ClearToEndOfRow() {
    out += "<clear>";
    std::string &row = screen[cursor_row];
    // Cuts the row at the cursor: column 3 on "abcdef" leaves "ab"; a shorter row is untouched.
    if (row.size() >= static_cast<std::size_t>(cursor_column)) {
        row.resize(static_cast<std::size_t>(cursor_column - 1));
    }
}

void ScriptedConsole::ChangeScreen(uint32_t at_ms, int new_width, const std::string &shown) {
    screen_changes_.push_back({at_ms, new_width, shown});
}

// Changes whose time has come take effect; what others write goes on the screen only.
void ScriptedConsole::ApplyScreenChanges() {
    while (!screen_changes_.empty() && screen_changes_.front().at_ms <= now_ms) {
        width = screen_changes_.front().width;
        Show(screen_changes_.front().shown);
        screen_changes_.pop_front();
        // The flag stays set until ScreenChanged reads it, so several changes applied together are
        // reported once.
        screen_changed_ = true;
    }
}

int ScriptedConsole::Width() {
    ApplyScreenChanges();
    return width;
}

bool ScriptedConsole::ScreenChanged() {
    ApplyScreenChanges();
    const bool changed = screen_changed_;
    screen_changed_ = false;
    return changed;
}

void ScriptedConsole::WaitForKey() {
    WaitForInput();
}

void ScriptedConsole::Sleep1ms() {
    // Each call advances the clock by exactly 1 ms and counts it.
    ++sleeps;
    ++now_ms;
}

}  // namespace testsupport
