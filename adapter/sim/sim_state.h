// The simulated devices' persistent state (OSTREL_SIM_STATE): each KTR-7's settings and power-on
// time survive the process, as a real device's do while the PC program restarts. The file is JSON
// with comments:
//
//   // ... a comment line that says what the file is ...
//   {
//     "format": 1,
//     "devices": [
//       { "slot": 0, "power_on": "2025-03-01T09:30:00.250000Z", "laser_state": 1,
//         "laser_intensity": 550, "laser_duty_cycle": 500, "laser_phase": -45,
//         "amplification": 25, "decoder_configuration": 4 }
//     ]
//   }
//
// The settings are the device's raw fields (intensity, duty cycle and amplification in tenths);
// the power-on time is wall-clock time in UTC, so that it survives a reboot. A lock file beside
// it (FILE.lock) is locked while an adapter has the state open. A symbolic link to the file is
// followed: the lock and the file are those of the file it leads to.
#ifndef OSTREL_SIM_STATE_H
#define OSTREL_SIM_STATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "backend.h"
#include "files.h"
#include "sim_config.h"

namespace ostrel {

struct DeviceState {
    DeviceSettings settings;
    int64_t power_on_utc_us = 0;  // microseconds since 1970-01-01 00:00:00 UTC
};
using DeviceStates = std::map<uint8_t, DeviceState>;  // by slot

// The state file's text, and back. ParseState returns an empty text, or what is wrong:
// "line N: PATH = VALUE is not WHAT".
std::string FormatState(const DeviceStates &states);
std::string ParseState(const std::string &text, DeviceStates &states);

// A time as "2025-03-01T09:30:00.250000Z", and back (exactly that form, a valid date and time).
std::string FormatUtc(int64_t utc_us);
bool ParseUtc(const std::string &text, int64_t &utc_us);

// An open state file: locked, read, and saved on request.
class StateFile {
  public:
    // Locks the state file at path (where its links lead) and reads it; a missing file holds no
    // devices yet. Null when it is no regular file, is in use, cannot be read or is damaged, with
    // status saying so and naming the path as given and, where a link leads elsewhere, the file.
    static std::unique_ptr<StateFile> Open(const std::string &path, Status &status);

    DeviceStates &states() { return states_; }
    // Whether the file was there when it was opened.
    bool found() const { return found_; }
    // Writes the states, replacing the file at once.
    Status Save() const;

    StateFile(std::string named, std::string file, std::unique_ptr<ktr7::files::FileLock> lock,
              DeviceStates states, bool found)
        : named_(std::move(named)),
          file_(std::move(file)),
          lock_(std::move(lock)),
          states_(std::move(states)),
          found_(found) {}

  private:
    std::string named_;  // the variable with its path (and the file), for messages
    std::string file_;   // the file itself
    std::unique_ptr<ktr7::files::FileLock> lock_;
    DeviceStates states_;
    bool found_;
};

}  // namespace ostrel

#endif  // OSTREL_SIM_STATE_H
