// The simulator's time as a test sets it: monotonic and wall-clock time move only when the test
// moves them, so that drift, the live temperature and power-on times are checked without sleeping.
#ifndef KTR7_TESTS_FED_CLOCK_H
#define KTR7_TESTS_FED_CLOCK_H

#include <cmath>
#include <cstdint>

#include "sim_models.h"

namespace testsupport {

class FedClock final : public ostrel::SimClock {
  public:
    int64_t MonotonicNs() const override { return monotonic_ns; }
    int64_t UtcUs() const override { return utc_us; }

    // Both clocks move on by seconds.
    void Advance(double seconds) {
        monotonic_ns += std::llround(seconds * 1e9);
        utc_us += std::llround(seconds * 1e6);
    }

    int64_t monotonic_ns = 5000000000;
    int64_t utc_us = 1700000000000000;  // 2023-11-14T22:13:20Z
};

}  // namespace testsupport

#endif  // KTR7_TESTS_FED_CLOCK_H
