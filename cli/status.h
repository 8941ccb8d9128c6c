// The exit statuses of ktr7, its contract with the scripts that run it. When several apply, the
// lowest line that applies wins: a run in which any adapter or device call failed ends with
// kCallFailed whatever else happened.
#ifndef KTR7_CLI_STATUS_H
#define KTR7_CLI_STATUS_H

namespace ktr7cli {

enum ExitStatus : int {
    kSuccess = 0,
    // An adapter or device call failed (one error line on standard error names it), a library's
    // major version is not 1, or the output could not be written.
    kCallFailed = 1,
    // The command line was not accepted: an unknown command, quantity name or option, an option
    // without its value, set of a read-only quantity, or switching the laser on without a
    // terminal to ask on and without --yes. Nothing was sent.
    kUsage = 2,
    // A value was refused: not a number in its quantity's notation, outside its range, or the
    // question before switching the laser on was not answered yes. Nothing was sent.
    kRefused = 3,
    // No KTR-7 answers at the slot.
    kNotFound = 4,
};

}  // namespace ktr7cli

#endif  // KTR7_CLI_STATUS_H
