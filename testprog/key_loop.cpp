/*
 * Dispatches key presses through a key table: FindBinding returns the first matching entry,
 * RunKeyLoop waits for and reads keys and runs their commands, and EndProgram drains the input
 * still waiting.
 */
#include "key_loop.h"

namespace ktr7test {

const KeyBinding *FindBinding(const KeyTable &table, int key) {
    for (std::size_t i = 0; i < table.size; ++i) {
        if (Matches(table.entries[i], key)) return &table.entries[i];
    }
    return nullptr;
}

void RunKeyLoop(Program &program, const KeyTable &table) {
    // The first pass acts as if "?" were pressed, so the help shows at start; quiet mode clears it
    // before any key is read.
    bool pending_help = true;
    for (;;) {
        if (program.quiet()) pending_help = false;
        // Waiting for a key costs no processor time; the key is taken as soon as it comes.
        if (!pending_help && !program.console.KeyWaiting()) {
            program.console.WaitForKey();
            continue;
        }
        const int key = pending_help ? kKeyHelp : program.console.ReadKey();
        pending_help = false;
        if (key == kKeyEsc || key == kEndOfInput) return;
        // The help key's binding has no command, so the help is written here and the lookup below
        // runs nothing for it.
        if (key == kKeyHelp) program.console.Write(table.help);
        const KeyBinding *binding = FindBinding(table, key);
        if (binding != nullptr && binding->run != nullptr) binding->run(program);
    }
}

void EndProgram(Program &program) {
    while (program.console.KeyWaiting()) {
        if (program.console.ReadKey() == kEndOfInput) break;
    }
    if (!program.quiet()) program.console.Write("Program finished");
}

}  // namespace ktr7test
