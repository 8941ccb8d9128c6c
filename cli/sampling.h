// Samples over time, for watch and metrics: a schedule that does not drift, and the time stamps
// a sample carries.
#ifndef KTR7_CLI_SAMPLING_H
#define KTR7_CLI_SAMPLING_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace ktr7cli {

// The time in UTC as ISO 8601 with milliseconds: "2026-12-12T14:57:03.123Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

struct Schedule {
    std::chrono::nanoseconds interval{std::chrono::seconds(1)};
    uint64_t count = 0;  // samples to take; 0: until a stop is requested
};

// What a sample is handed: when it was taken, and the time since the first one.
struct SampleTime {
    std::chrono::system_clock::time_point time;
    std::chrono::milliseconds elapsed{0};
};

// Takes samples at the start and then one every interval: the n-th at start + n * interval, so
// that the times do not drift, or at once when the one before took longer than that. Ends after
// schedule.count samples, when a stop is requested (seen between samples only, so a sample is
// never cut short), or when sample returns false.
void RunSamples(const Schedule &schedule, const std::function<bool(const SampleTime &)> &sample);

}  // namespace ktr7cli

#endif  // KTR7_CLI_SAMPLING_H
