// The stand-in adapter's configuration, read from its environment variables:
//
//   OSTREL_BUS           what lies behind the adapter: sim (the simulated backplane), i2c (a
//                        real I2C bus through Linux i2c-dev) or replay (a recorded trace played
//                        back); default sim
//   OSTREL_SIM_SLOT      QMB slots that hold a simulated KTR-7, comma-separated (0 to 255, each
//                        once), or "none"; default 0. Slot s's product number is 7000123 + s.
//   OSTREL_SIM_MISSING   readings the devices report as missing: any of 5V, 3V, TEMP,
//                        comma-separated
//   OSTREL_SIM_UPTIME    seconds the devices have been powered on when the library loads, decimal
//                        with an optional fraction; default 0
//   OSTREL_SIM_CLOCK_PPM the devices' clock error in ppm (-100000 to 100000, decimal with an
//                        optional sign and fraction; positive: the uptime runs fast); default 0
//   OSTREL_SIM_LIVE      1: readings that live (noise, a temperature that follows the laser);
//                        0 (the default): constant readings
//   OSTREL_SIM_SEED      seed of every random number of the live readings (0 to 4294967295);
//                        default 1
//   OSTREL_SIM_CONFIG    the backplane description file (sim_description.h); where it and a
//                        variable above both give a value, the file wins
//   OSTREL_SIM_STATE     the devices' state file (sim_state.h): settings and power-on times
//                        survive the process; it wins over OSTREL_SIM_UPTIME and the
//                        description's uptimes and settings, which only seed a new file
//   OSTREL_VERSION       version word the adapter reports (0x0102 or 258); default 0x0102
//   OSTREL_BUS_KHZ       emulated I2C bus clock in kHz (transfers take their bus time); 0 = off
//   OSTREL_TRACE         file that receives one line per adapter call (trace.h has the format);
//                        one that cannot be opened for writing at once makes Ostrel_Open fail
//   OSTREL_FAULT         injected failures, comma-separated rules CALL[:CODE][@N[+]][=RESULT]
//                        CALL: open, flush, getslot, setslot, check, send, receive
//                        CODE: command code of the transfer (send and receive only)
//                        @N: only the N-th matching call; @N+: the N-th and all later; none: every
//                        RESULT: the non-zero result to return; default -99
//                        Each rule counts every call it matches; when several fire on one call,
//                        the first listed gives the result.
//   OSTREL_FAULT_MESSAGE, OSTREL_FAULT_IO_MESSAGE   error texts of an injected failure
//
// With OSTREL_BUS=i2c:
//   OSTREL_I2C_DEVICE    the bus device, /dev/i2c-N or just the bus number N; required (no bus is
//                        guessed)
//   OSTREL_I2C_BASE      7-bit address of slot 0: slot s is at base + s; "none" leaves only the
//                        table; default 0x20
//   OSTREL_I2C_ADDRESSES explicit addresses, comma-separated SLOT:ADDRESS, one slot per address;
//                        they win over the base (a slot whose base address the table gives to
//                        another slot has none)
//
// With OSTREL_BUS=replay:
//   OSTREL_REPLAY        the trace to play back; required
//
// Only the variables of the bus in use are read: OSTREL_SIM_* and OSTREL_BUS_KHZ with the
// simulated backplane, OSTREL_I2C_* with i2c. A replay reads OSTREL_REPLAY and OSTREL_TRACE only:
// the recording gives the version word and holds any failures. A value that does not parse makes
// Ostrel_Open fail with a text naming the variable (for OSTREL_FAULT, the rule).
#ifndef OSTREL_CONFIG_H
#define OSTREL_CONFIG_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "i2c_config.h"
#include "ostrel_results.h"
#include "sim_config.h"

namespace ostrel {

enum class Call { kOpen, kFlush, kGetSlot, kSetSlot, kCheck, kSend, kReceive };

// What an injected failure returns when its rule names no result.
inline constexpr int32_t kDefaultFaultResult = -99;

struct FaultRule {
    Call call = Call::kOpen;
    std::optional<uint8_t> code;  // send and receive: only transfers of this command code
    uint32_t nth = 0;             // 0: every matching call; else the nth (1-based) ...
    bool and_later = false;       // ... or, with and_later, the nth and every one after it
    int32_t result = kDefaultFaultResult;
};

enum class BusKind { kSimulated, kI2c, kReplay };

struct Config {
    BusKind bus = BusKind::kSimulated;
    I2cConfig i2c;
    BackplaneDescription sim;  // the simulated backplane's devices
    uint16_t version = 0x0102;
    std::string trace_path;
    std::string replay_path;  // the recorded trace that OSTREL_BUS=replay plays back
    std::vector<FaultRule> faults;
    std::string fault_message = "Injected fault";
    std::string fault_io_message;  // empty: a text naming the call is made up
    std::string error;             // non-empty: a variable did not parse; Ostrel_Open fails
    // What Ostrel_Open returns for error: kInternalError when the configuration could not be read
    // at all (memory ran out).
    int32_t error_result = kConfigError;
};

using Lookup = std::function<const char *(const char *name)>;

// Reads the configuration through lookup (getenv for the real library, a table in tests).
Config ParseConfig(const Lookup &lookup);

// The fault rules, for tests and fuzzers. Returns false when text does not parse, and then leaves
// in *error (when given) what is wrong: "rule 'RULE': why".
bool ParseFaultRules(const std::string &text, std::vector<FaultRule> &rules,
                     std::string *error = nullptr);

}  // namespace ostrel

#endif  // OSTREL_CONFIG_H
