// The process's adapter, configured from the environment when first used, with the backend its
// configuration chooses: the simulated backplane, a real I2C bus or a recorded trace.
#include "instance.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include "replay.h"
#include "sim_backplane.h"
#ifdef OSTREL_HAVE_I2C_DEV
#include "i2c_bus.h"
#endif

namespace ostrel {
namespace {

// A replay's adapter: the recording's version word in the trace's header too. A recording that
// cannot be read leaves the configuration's error for Ostrel_Open, on a backplane never opened.
std::unique_ptr<Adapter> MakeReplay(const Config &config) {
    Config replay = config;
    trace::Recording recording;
    if (replay.error.empty() && LoadRecording(replay.replay_path, recording, replay.error)) {
        replay.version = recording.version;
        return std::make_unique<Adapter>(
            replay, std::make_unique<ReplayBackend>(replay.replay_path, std::move(recording)));
    }
    return std::make_unique<Adapter>(replay, std::make_unique<SimulatedBackplane>(replay.sim));
}

std::unique_ptr<Adapter> MakeAdapter(const Config &config) {
    if (config.bus == BusKind::kReplay) return MakeReplay(config);
    if (config.bus == BusKind::kI2c) {
#ifdef OSTREL_HAVE_I2C_DEV
        return std::make_unique<Adapter>(config,
                                         std::make_unique<I2cBus>(config.i2c, LinuxI2cSystem()));
#else
        Config unavailable = config;
        if (unavailable.error.empty()) {
            unavailable.error = "OSTREL_BUS='i2c' is not available: this build has no i2c-dev";
        }
        return std::make_unique<Adapter>(unavailable,
                                         std::make_unique<SimulatedBackplane>(unavailable.sim));
#endif
    }
    return std::make_unique<Adapter>(config, std::make_unique<SimulatedBackplane>(config.sim));
}

// The process's adapter. An exception while it is made (memory running out while a description
// file is read) leaves one whose Ostrel_Open fails with kInternalError and says why; should even
// that fail, the exception reaches the C function, and the next call tries again.
std::unique_ptr<Adapter> MakeProcessAdapter(const Lookup &lookup) {
    std::string why;
    try {
        return MakeAdapter(ParseConfig(lookup));
    } catch (const std::bad_alloc &) {
        why = "out of memory";
    } catch (const std::exception &e) {
        why = e.what();
    }
    Config failed;
    failed.error = "the adapter's configuration could not be read: " + why;
    failed.error_result = kInternalError;
    return std::make_unique<Adapter>(failed, std::make_unique<SimulatedBackplane>(failed.sim));
}

std::unique_ptr<Adapter> &Slot() {
    static std::unique_ptr<Adapter> adapter =
        MakeProcessAdapter([](const char *name) { return std::getenv(name); });
    return adapter;
}

}  // namespace

Adapter &Instance() {
    return *Slot();
}

void ResetInstance(std::unique_ptr<Adapter> adapter) {
    Slot().reset();  // closes the old trace before the new one opens the same file
    Slot() = std::move(adapter);
}

void ResetInstance(const Config &config) {
    Slot().reset();
    Slot() = MakeAdapter(config);
}

}  // namespace ostrel
