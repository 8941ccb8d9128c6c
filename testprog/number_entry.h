// Number entry at the console: the word an operator types at a prompt. The numbers' notations
// are read by the shared number parsing (number_parse.h).
#ifndef KTR7TEST_NUMBER_ENTRY_H
#define KTR7TEST_NUMBER_ENTRY_H

#include <optional>
#include <string>

#include "console/console.h"

namespace ktr7test {

// The first word of the next line that holds one; the rest of that line is dropped. Blank
// lines are passed over. Nothing when the input ends first.
std::optional<std::string> ReadEntryWord(Console &console);

}  // namespace ktr7test

#endif  // KTR7TEST_NUMBER_ENTRY_H
