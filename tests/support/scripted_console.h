// A console for tests: keys and lines come from a script, each part arriving at a set time on
// a clock that only the program's own waiting moves on; everything shown is kept as text, with
// the cursor operations marked in it, and on a small screen of rows.
#ifndef KTR7_TESTS_SCRIPTED_CONSOLE_H
#define KTR7_TESTS_SCRIPTED_CONSOLE_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"

namespace testsupport {

// Key presses in the order typed, each the code ReadKey returns for it: text stands for its
// characters, one key each; an extended key is added by its extended code.
struct Keys {
    std::vector<int> codes;

    Keys(const char *text) : Keys(std::string(text)) {}
    Keys(const std::string &text) {
        for (const char c : text)
            codes.push_back(static_cast<unsigned char>(c));
    }
    static Keys Extended(int extended_code) {
        Keys key("");
        key.codes.push_back(ktr7test::ExtendedKey(extended_code));
        return key;
    }
    friend Keys operator+(Keys first, const Keys &then) {
        first.codes.insert(first.codes.end(), then.codes.begin(), then.codes.end());
        return first;
    }
};

class ScriptedConsole final : public ktr7test::Console {
  public:
    // The keys become readable at the clock time at_ms, in order after those typed before for
    // the same time. ReadLine takes characters up to a line feed and passes extended keys over.
    void Type(const Keys &keys, uint32_t at_ms = 0);

    // What was written: Write and WriteAtCursor text, entries echoed as a terminal shows them,
    // "<col N>" for MoveToColumn(N) and "<clear>" for ClearToEndOfRow.
    std::string out;
    // The screen the output would leave (no wrapping, no scrolling).
    std::vector<std::string> screen{1};
    int cursor_column = 1;
    std::size_t cursor_row = 0;

    // What the screen is: its width (0: it does not tell), and whether it places the cursor.
    int width = 80;
    bool places_cursor = true;
    // At the clock time at_ms the screen changes (a resize, or a stop and a continue) to
    // new_width, and others write shown on it (a shell's job messages, say); ScreenChanged
    // reports it once.
    void ChangeScreen(uint32_t at_ms, int new_width, const std::string &shown = "");

    std::string degree_sign = "\xF8";
    uint32_t now_ms = 0;
    uint32_t sleeps = 0;

    void Write(std::string_view text) override;
    void WriteAtCursor(std::string_view text) override;
    bool KeyWaiting() override;
    int ReadKey() override;
    bool ReadLine(std::string &line) override;
    int CursorColumn() override { return cursor_column; }
    void MoveToColumn(int column) override;
    void ClearToEndOfRow() override;
    bool CanPlaceCursor() override { return places_cursor; }
    int Width() override;
    bool ScreenChanged() override;
    std::string_view DegreeSign() override { return degree_sign; }
    uint32_t Milliseconds() override { return now_ms; }
    void Sleep1ms() override;
    void WaitForKey() override;

  private:
    struct Arrival {
        uint32_t at_ms;
        Keys keys;
    };
    bool Available();     // moves arrived bytes into the input
    bool WaitForInput();  // moves the clock to the next arrival; false when none is left
    void Show(std::string_view text);

    struct ScreenChange {
        uint32_t at_ms;
        int width;
        std::string shown;
    };
    void ApplyScreenChanges();

    std::deque<Arrival> arrivals_;
    std::deque<ScreenChange> screen_changes_;  // in the order of their times
    bool screen_changed_ = false;
    std::deque<int> input_;  // the key codes arrived and not taken yet
};

}  // namespace testsupport

#endif  // KTR7_TESTS_SCRIPTED_CONSOLE_H
