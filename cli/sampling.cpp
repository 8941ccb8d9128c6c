/*
 * Stamps samples with their UTC time and runs the sampling loop of watch and metrics. The loop
 * waits through WaitForStop, so a stop request is seen only between samples.
 */
#include "sampling.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform.h"

namespace ktr7cli {

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    // The milliseconds are the remainder below the whole second, both floored: a time 0.5 s before
    // the epoch gives second -1 and 500 ms.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(since_epoch - seconds);
    const std::tm utc = UtcTime(static_cast<std::time_t>(seconds.count()));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms.count()));
    return text;
}

void RunSamples(const Schedule &schedule, const std::function<bool(const SampleTime &)> &sample) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point due = start;
    for (uint64_t taken = 0; schedule.count == 0 || taken < schedule.count; ++taken) {
        const Clock::time_point now = Clock::now();
        // A due time already passed waits zero, which still looks for a stop request.
        if (WaitForStop(std::max(due - now, Clock::duration::zero()))) return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (!sample({std::chrono::system_clock::now(), elapsed})) return;
        // Advanced from the previous due time, not from now, so a sample's own duration does not
        // push the later ones back.
        due += schedule.interval;
        // Late (a sample took longer than the interval): the next one at once, not a burst.
        if (due < Clock::now()) due = Clock::now();
    }
}

}  // namespace ktr7cli
