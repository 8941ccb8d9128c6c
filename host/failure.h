// The common failure path of every program here, after an adapter or device library call has
// failed: one error line naming the function with the adapter's two error texts, then the
// adapter's buffers flushed, so that no half-done transaction lingers into the next call:
//
//   Error at KTR_7_GetTemp: <message>, I/O Error Message: <I/O message>
//
// The calls into the adapter and their order are the path's own; a program only shows what it
// passes on, through a FailureOutput.
#ifndef KTR7_FAILURE_H
#define KTR7_FAILURE_H

#include <string>

namespace ktr7 {

class FailureOutput {
  public:
    // The failed call's facts apart, just before its error line: the function's name and the
    // adapter's two texts, as the line shows them.
    virtual void Failed(const char *function, const std::string &message,
                        const std::string &io_message) {
        (void)function;
        (void)message;
        (void)io_message;
    }
    // One error line, with its line end.
    virtual void ErrorLine(const std::string &line) = 0;
    // Just before the adapter's buffers are flushed, and after a flush that succeeded.
    virtual void Flushing() {}
    virtual void Flushed() {}

  protected:
    ~FailureOutput() = default;
};

// The error line of the call named function, which has just failed. The adapter's texts are
// fetched at once, before any other call into either library, the I/O text first.
void ReportFailure(FailureOutput &output, const char *function);

// Empties the adapter's buffers. A failed flush is reported with its own error line and not
// tried again. Whether the flush succeeded.
bool FlushAdapter(FailureOutput &output);

// The whole path: ReportFailure, then FlushAdapter. Not for a failed Ostrel_Open: a port that is
// not open has no buffers to flush.
void FailurePath(FailureOutput &output, const char *function);

}  // namespace ktr7

#endif  // KTR7_FAILURE_H
