// What the commands write besides their results: text formatted printf-style (format.h), the
// lines debug mode adds, and the common failure path of a failed library call (failure.h) on the
// console.
#ifndef KTR7TEST_OUTPUT_H
#define KTR7TEST_OUTPUT_H

#include <string>
#include <string_view>

#include "format.h"
#include "program.h"

namespace ktr7test {

using ktr7::Format;

// Writes text in debug mode only: a command's header line, a setting's confirmation.
void Debug(Program &program, std::string_view text);

// The one-line report of a failed library call named function, with the adapter's two texts.
void ReportError(Program &program, const char *function);

// Empties the adapter's buffers and reports the outcome by output level: in debug mode a line
// before and after, otherwise "Buffers flushed" (not in quiet mode); a failed flush's error line.
void FlushBuffers(Program &program);

// The common failure path of a command: ReportError, then FlushBuffers.
void Fail(Program &program, const char *function);

}  // namespace ktr7test

#endif  // KTR7TEST_OUTPUT_H
