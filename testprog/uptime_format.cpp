/*
 * Formats a signed uptime in seconds as its shortest clock form.
 */
#include "uptime_format.h"

#include <cinttypes>
#include <cmath>

#include "format.h"

namespace ktr7test {
namespace {

// Hundredths up to here convert to an unsigned 64-bit count exactly (below 2^63).
constexpr double kLargestHundredths = 9.2e18;

}  // namespace

std::string FormatUptime(double seconds) {
    // Rounds the magnitude half up to hundredths. For 59.996 that is floor(5999.6 + 0.5) = 6000,
    // which becomes 1:00.00.
    const double rounded = std::floor(std::fabs(seconds) * 100.0 + 0.5);
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // returns "n/a".
    if (!(rounded <= kLargestHundredths)) return "n/a";  // NaN, infinite or beyond any device
    const auto hundredths_total = static_cast<uint64_t>(rounded);
    const uint64_t whole = hundredths_total / 100;
    const auto hundredths = static_cast<unsigned>(hundredths_total % 100);
    const uint64_t hours = whole / 3600;
    const auto minutes = static_cast<unsigned>(whole / 60 % 60);
    const auto secs = static_cast<unsigned>(whole % 60);
    // The minus sign shows only when something is left after rounding, so -0.004 becomes "0.00s".
    const char *sign = seconds < 0 && hundredths_total > 0 ? "-" : "";
    // For 3725.5 the count is 372550 hundredths: 3725 whole seconds, so 1 hour, 2 minutes, 5
    // seconds, giving "1:02:05.50".
    if (hours > 0) {
        return ktr7::Format("%s%" PRIu64 ":%02u:%02u.%02u", sign, hours, minutes, secs, hundredths);
    }
    if (minutes > 0) return ktr7::Format("%s%u:%02u.%02u", sign, minutes, secs, hundredths);
    return ktr7::Format("%s%u.%02us", sign, secs, hundredths);
}

}  // namespace ktr7test
