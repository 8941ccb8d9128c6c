/*
 * Converts the power-on record to and from the database property's two UTC texts, and decides from
 * it whether the device has restarted. RestartedSince compares a newly found power-on time with
 * the recorded one, allowing a tolerance that grows with the time since the record was taken.
 * TimeText and ParseTime round-trip millisecond UTC text, and RecordValues and ParseRecord apply
 * them to both fields in order. ParseMemorized and the status texts work independently of the
 * record.
 */
#include "settings_memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ktr7ds {

double PowerOnTolerance(const PowerOnRecord &record, double now) {
    // fabs widens the tolerance even when now precedes taken. For example, a record taken 3600 s
    // ago allows 2 + 0.001 * 3600 = 5.6 s.
    return kPowerOnToleranceS + kClockErrorTolerance * std::fabs(now - record.taken);
}

bool RestartedSince(const PowerOnRecord &record, double power_on, double now) {
    // Only a later power-on counts as a restart; a power-on earlier than recorded gives a negative
    // difference, which is never a restart.
    return power_on - record.power_on > PowerOnTolerance(record, now);
}

std::string TimeText(double seconds) {
    double whole = std::floor(seconds);
    long milliseconds = std::lround((seconds - whole) * 1000.0);
    // A fraction such as 0.9996 rounds to 1000 ms; carrying it into the seconds keeps the text at
    // three digits.
    if (milliseconds == 1000) {
        whole += 1.0;
        milliseconds = 0;
    }
    const auto time = static_cast<std::time_t>(whole);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, milliseconds);
    return text;
}

std::optional<double> ParseTime(const std::string &text) {
    std::tm utc{};
    unsigned milliseconds = 0;
    int consumed = 0;
    // The widths are maxima, so single-digit fields would also match. Requiring the whole text to
    // be consumed and 24 characters long refuses those forms and any trailing characters.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3uZ%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &milliseconds,
                    &consumed) != 7 ||
        static_cast<std::size_t>(consumed) != text.size() || text.size() != 24) {
        return std::nullopt;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm rewrites utc in place, so this copy keeps the fields as given for the comparison
    // below.
    const std::tm given = utc;
    const std::time_t seconds = timegm(&utc);
    // timegm normalises a month, a day or an hour out of range: such a text names no time.
    if (seconds == static_cast<std::time_t>(-1) || utc.tm_year != given.tm_year ||
        utc.tm_mon != given.tm_mon || utc.tm_mday != given.tm_mday ||
        utc.tm_hour != given.tm_hour || utc.tm_min != given.tm_min || utc.tm_sec != given.tm_sec) {
        return std::nullopt;
    }
    return static_cast<double>(seconds) + milliseconds / 1000.0;
}

std::vector<std::string> RecordValues(const PowerOnRecord &record) {
    return {TimeText(record.power_on), TimeText(record.taken)};
}

std::optional<PowerOnRecord> ParseRecord(const std::vector<std::string> &values) {
    if (values.size() != 2) return std::nullopt;
    const std::optional<double> power_on = ParseTime(values[0]);
    const std::optional<double> taken = ParseTime(values[1]);
    if (!power_on || !taken) return std::nullopt;
    return PowerOnRecord{*power_on, *taken};
}

std::optional<double> ParseMemorized(const ktr7::QuantityInfo &info, const std::string &text) {
    if (info.kind == ktr7::Kind::kFlag) {
        if (text == "true" || text == "1") return 1.0;
        if (text == "false" || text == "0") return 0.0;
        return std::nullopt;
    }
    // strtod skips leading whitespace, and on an empty text it returns 0 with end at the
    // terminator. Both cases are refused here instead.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    char *end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    // "12.0" passes as an integer, while "12.5" is refused.
    if (info.kind == ktr7::Kind::kInteger && number != std::trunc(number)) return std::nullopt;
    return number;
}

std::string RangeText(const ktr7::QuantityInfo &info) {
    std::string text =
        ktr7::FormatNumber(info, info.lower) + " to " + ktr7::FormatNumber(info, info.upper);
    // An empty unit adds nothing, so the text never ends in a space.
    if (info.unit[0] != '\0') text += std::string(" ") + info.unit;
    return text;
}

std::string UnusableMemorizedText(const char *name, const ktr7::QuantityInfo &info,
                                  const std::string &memorized) {
    const std::string what = info.kind == ktr7::Kind::kFlag
                                 ? "is not true or false"
                                 : "is not a value from " + RangeText(info);
    return std::string("Memorized ") + name + " '" + memorized + "' " + what +
           ": no setting written back";
}

std::string RefusedMemorizedText(const char *name, const std::string &memorized,
                                 const std::string &failure) {
    return std::string("Memorized ") + name + " '" + memorized + "' refused: " + failure +
           "; the settings after it were not written back";
}

}  // namespace ktr7ds
