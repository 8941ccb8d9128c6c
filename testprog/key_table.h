// The program's key dispatch table: which key runs which command, and the help that tells the
// operator.
#ifndef KTR7TEST_KEY_TABLE_H
#define KTR7TEST_KEY_TABLE_H

#include "key_loop.h"

namespace ktr7test {

extern const char kHelpText[];

KeyTable ProgramKeys();

}  // namespace ktr7test

#endif  // KTR7TEST_KEY_TABLE_H
