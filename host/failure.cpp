/*
 * Carries out the failure path after a failed library call: the adapter library's two error texts
 * are fetched, handed to the FailureOutput with the finished error line, and then the adapter's
 * buffers are flushed.
 */
#include "failure.h"

#include "Ostrel.h"
#include "format.h"

namespace ktr7 {

void ReportFailure(FailureOutput &output, const char *function) {
    const std::string io_message = Ostrel_IO_ErrorMessage();
    const std::string message = Ostrel_ErrorMessage();
    output.Failed(function, message, io_message);
    output.ErrorLine(Format("Error at %s: %s, I/O Error Message: %s\n", function, message.c_str(),
                            io_message.c_str()));
}

bool FlushAdapter(FailureOutput &output) {
    output.Flushing();
    // A nonzero result is a failure: it is reported under the flush's own name, Flushed is not
    // called, and the flush is not retried.
    if (Ostrel_Flush_LPT() != 0) {
        ReportFailure(output, "Ostrel_Flush_LPT");
        return false;
    }
    output.Flushed();
    return true;
}

void FailurePath(FailureOutput &output, const char *function) {
    ReportFailure(output, function);
    FlushAdapter(output);
}

}  // namespace ktr7
