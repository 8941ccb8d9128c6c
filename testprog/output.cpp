#include "output.h"

#include "Ostrel.h"

namespace ktr7test {

void Debug(Program &program, std::string_view text) {
    if (program.debug()) program.console.Write(text);
}

void ReportError(Program &program, const char *function) {
    // The I/O text is fetched first, right after the failed call.
    const char *io_message = Ostrel_IO_ErrorMessage();
    const char *message = Ostrel_ErrorMessage();
    program.console.Write(
        Format("Error at %s: %s, I/O Error Message: %s\n", function, message, io_message));
}

void FlushBuffers(Program &program) {
    Debug(program, "Flushing communication buffers of the Ostrel adapter...\n");
    if (Ostrel_Flush_LPT() != 0) {
        ReportError(program, "Ostrel_Flush_LPT");
        return;
    }
    if (program.debug()) {
        program.console.Write("Communication buffers of the Ostrel adapter were flushed\n");
    } else if (!program.quiet()) {
        program.console.Write("Buffers flushed\n");
    }
}

void Fail(Program &program, const char *function) {
    ReportError(program, function);
    FlushBuffers(program);
}

}  // namespace ktr7test
