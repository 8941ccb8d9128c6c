// The key loop: single key presses, each running the command its key is bound to, until Esc.
#ifndef KTR7TEST_KEY_LOOP_H
#define KTR7TEST_KEY_LOOP_H

#include <cstddef>

#include "console/keys.h"
#include "program.h"

namespace ktr7test {

enum class Match {
    kExact,       // the key code equals the bound character
    kEitherCase,  // the key code, upper-cased, equals the bound capital letter
};

using Command = void (*)(Program &program);

struct KeyBinding {
    int key;
    Match match;
    Command run;  // nullptr for the loop's own keys, Esc and "?"
    // The key's entry in the help ("'q' to scan QMB for the device,"); nullptr for a key that the
    // entry of the binding before it describes too ("'o/O' ...").
    const char *help = nullptr;
    bool help_line_of_its_own = false;  // else two entries share a line
};

// Only a to z change case; every other code, an extended key's included, stays as it is.
constexpr int UpperCase(int key) {
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

constexpr bool Matches(const KeyBinding &binding, int key) {
    return binding.match == Match::kExact ? key == binding.key : UpperCase(key) == binding.key;
}

// The bindings in the order they are tested, and the help that describes them, shown at start
// and on "?".
struct KeyTable {
    const KeyBinding *entries;
    std::size_t size;
    const char *help;
};

// The first binding of table that matches key, or nullptr.
const KeyBinding *FindBinding(const KeyTable &table, int key);

// Shows the help once at start (not in quiet mode), then runs the bound command of every key
// until Esc or the end of input.
void RunKeyLoop(Program &program, const KeyTable &table);

// The end after Esc: discards the keys still waiting and says goodbye (not in quiet mode).
void EndProgram(Program &program);

}  // namespace ktr7test

#endif  // KTR7TEST_KEY_LOOP_H
