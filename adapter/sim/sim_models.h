// The simulated device's models of time and its live readings, each computed in closed form from
// the time asked about, so that a query costs the same however long the device has been running:
// the clock the simulator reads (a seam that tests feed), the device's drifting uptime, the
// first-order temperature and the seeded noise.
#ifndef OSTREL_SIM_MODELS_H
#define OSTREL_SIM_MODELS_H

#include <cmath>
#include <cstdint>
#include <memory>

namespace ostrel {

inline constexpr int64_t kNanosecondsPerSecond = 1000000000;

// Where the simulator takes the time from.
class SimClock {
  public:
    virtual ~SimClock() = default;
    // Nanoseconds on a clock that never jumps (uptimes, the live temperature).
    virtual int64_t MonotonicNs() const = 0;
    // Microseconds since 1970-01-01 00:00:00 UTC (the power-on time a state file keeps).
    virtual int64_t UtcUs() const = 0;
};

// The machine's steady and system clocks.
std::shared_ptr<const SimClock> SystemClock();

// A device's uptime: its clock runs 1 + ppm / 1e6 times as fast as the monotonic clock.
class DriftingUptime {
  public:
    explicit DriftingUptime(double ppm) : ppm_(ppm) {}

    // The device's uptime is uptime_ns at the monotonic time now_ns.
    void Set(int64_t now_ns, int64_t uptime_ns) {
        anchor_ns_ = now_ns;
        uptime_at_anchor_ns_ = uptime_ns;
    }
    // The device's uptime, in its own nanoseconds, at the monotonic time now_ns; never below 0.
    int64_t UptimeNs(int64_t now_ns) const {
        const int64_t elapsed = now_ns - anchor_ns_;
        const int64_t uptime = uptime_at_anchor_ns_ + elapsed + Drift(elapsed);
        return uptime < 0 ? 0 : uptime;
    }
    // Real nanoseconds a device clock needs to count uptime_ns.
    int64_t RealNs(int64_t uptime_ns) const {
        return std::llround(static_cast<double>(uptime_ns) / Rate());
    }
    // Device nanoseconds counted in real_ns.
    int64_t DeviceNs(int64_t real_ns) const { return real_ns + Drift(real_ns); }

  private:
    double Rate() const { return 1.0 + ppm_ * 1e-6; }
    int64_t Drift(int64_t real_ns) const {
        return std::llround(static_cast<double>(real_ns) * ppm_ * 1e-6);
    }

    double ppm_;
    int64_t anchor_ns_ = 0;
    int64_t uptime_at_anchor_ns_ = 0;
};

// A quantity that approaches its target exponentially with a time constant: the value at any
// time follows from the value and time of the last change of target.
class FirstOrderLag {
  public:
    explicit FirstOrderLag(double time_constant_s) : time_constant_s_(time_constant_s) {}

    // The value is value at now_ns, and stays there.
    void Settle(double value, int64_t now_ns) {
        start_value_ = target_ = value;
        start_ns_ = now_ns;
    }
    // From now_ns on, the value heads for target, starting where it is.
    void Retarget(double target, int64_t now_ns) {
        start_value_ = At(now_ns);
        start_ns_ = now_ns;
        target_ = target;
    }
    double At(int64_t now_ns) const {
        const int64_t elapsed = now_ns > start_ns_ ? now_ns - start_ns_ : 0;
        const double seconds = static_cast<double>(elapsed) / kNanosecondsPerSecond;
        return target_ + (start_value_ - target_) * std::exp(-seconds / time_constant_s_);
    }
    double target() const { return target_; }

  private:
    double time_constant_s_;
    double start_value_ = 0.0;
    double target_ = 0.0;
    int64_t start_ns_ = 0;
};

// Repeatable noise: splitmix64, one stream per seed.
class Noise {
  public:
    explicit Noise(uint64_t seed) : state_(seed) {}

    // The next number, evenly spread over [-1, 1).
    double Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        // The top 53 bits as a fraction of 1, scaled to [-1, 1).
        return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

  private:
    uint64_t state_;
};

}  // namespace ostrel

#endif  // OSTREL_SIM_MODELS_H
