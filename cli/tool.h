// ktr7: the KTR-7 from the command line, for scripts, logging and monitoring.
//
//   ktr7 [--slot N] [--format text|json|csv|value] [--yes] COMMAND [ARGS]
//
//   info                 presence, product identification and number, firmware version and date
//   get [NAME...]        quantities (all without NAME)
//   set NAME VALUE       one setting written, then read back
//   scan [FIRST-LAST]    every slot of the range (default 0-255): a KTR-7, another device, nothing
//   watch [NAME...] [--interval T] [--count N] [--output FILE]
//                        readings over time, with their UTC time and the seconds since the start
//   metrics FILE [--interval T] [--count N]
//                        the readings in Prometheus' text format, the file replaced atomically
//
// Results go to standard output (a watch's to its --output file), everything else to standard
// error. The exit statuses are status.h's; the names of the quantities, their units and ranges
// come from the shared quantity table (quantities.h). The manual page, cli/ktr7.1, is the user's
// contract.
#ifndef KTR7_CLI_TOOL_H
#define KTR7_CLI_TOOL_H

#include <optional>
#include <string_view>

#include "quantities.h"

namespace ktr7cli {

// Runs ktr7 on its arguments (argv[0] is the program); returns the exit status.
int RunTool(int argc, const char *const *argv);

// A value for set: what KTR-7-Test's entry for the quantity takes (its notation and range), and
// for a flag (laser.state, the decoder's flags) also "on" and "off". Nothing when the value is
// refused.
std::optional<double> ParseSetValue(const ktr7::QuantityInfo &info, std::string_view text);

// Whether an answer to the question before the laser goes on is a yes: "y" or "yes" in any case,
// with the blanks around it trimmed. Anything else is no.
bool IsConsent(std::string_view answer);

// A QMB slot, 0 to 255, in the integral notations (123, 7Bh, 1111011b).
std::optional<uint8_t> ParseSlot(std::string_view text);

}  // namespace ktr7cli

#endif  // KTR7_CLI_TOOL_H
