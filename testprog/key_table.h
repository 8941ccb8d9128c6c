// The program's key dispatch table: which key runs which command, and beside it each key's entry
// in the help that tells the operator, built from the table.
#ifndef KTR7TEST_KEY_TABLE_H
#define KTR7TEST_KEY_TABLE_H

#include "key_loop.h"

namespace ktr7test {

extern const char *const kHelpText;

KeyTable ProgramKeys();

}  // namespace ktr7test

#endif  // KTR7TEST_KEY_TABLE_H
