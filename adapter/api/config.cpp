/*
 * Builds a Config from variables read through a Lookup, using small parsers of its own for
 * numbers, lists, decimals and fault rules. ParseConfig picks the bus from OSTREL_BUS and reads
 * only that bus's variables. For sim and i2c it then reads the version word and the fault rules,
 * while a replay reads only its recording path and the trace path. Every failure goes through
 * Fail, which keeps only the first error, so parsing goes on past a bad variable. A variable that
 * is unset leaves Config's default in place.
 */
#include "config.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <utility>

#include "backend.h"
#include "sim_description.h"
#include "text_format.h"

namespace ostrel {
namespace {

// Lower-case words, matched against rules that are lowered first. The order here is also the order
// CallWordList prints.
constexpr std::array<std::pair<Call, const char *>, 7> kCallWords = {{
    {Call::kOpen, "open"},
    {Call::kFlush, "flush"},
    {Call::kGetSlot, "getslot"},
    {Call::kSetSlot, "setslot"},
    {Call::kCheck, "check"},
    {Call::kSend, "send"},
    {Call::kReceive, "receive"},
}};

// Matched against the lowered, trimmed value, so "SIM" or " i2c " are accepted.
constexpr std::array<std::pair<BusKind, const char *>, 3> kBusWords = {{
    {BusKind::kSimulated, "sim"},
    {BusKind::kI2c, "i2c"},
    {BusKind::kReplay, "replay"},
}};

// The upper limit for OSTREL_BUS_KHZ. Zero is allowed.
constexpr uint32_t kFastestBusKhz = 10000;
// i2c-dev gives a device file only to buses whose number fits its 20-bit minor numbers.
constexpr uint64_t kLastI2cBus = (uint64_t{1} << 20) - 1;
// What a fault rule's parts may be: a result other than kOk, an N from 1, a command code.
constexpr int32_t kLowestResult = std::numeric_limits<int32_t>::min();
constexpr int32_t kHighestResult = std::numeric_limits<int32_t>::max();
constexpr uint32_t kFirstNth = 1;
constexpr uint32_t kLastNth = std::numeric_limits<uint32_t>::max();
constexpr uint8_t kLastCode = std::numeric_limits<uint8_t>::max();
// The version word must fit in 16 bits.
constexpr uint16_t kLargestVersionWord = std::numeric_limits<uint16_t>::max();

std::string I2cAddressesExpected() {
    return Format("is not a list of SLOT:ADDRESS, one address (%s to %s) for each slot (0 to %u)",
                  Hex(kFirstI2cAddress).c_str(), Hex(kLastI2cAddress).c_str(), unsigned{kLastSlot});
}

std::string Lower(std::string text) {
    // Converting through unsigned char keeps tolower defined for bytes above 127.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string &text) {
    // Only spaces and tabs are trimmed. An all-blank text becomes empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Always returns at least one part, each trimmed. "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part, so callers skip or refuse the empties.
std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(Trim(text.substr(start, end - start)));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool ParseCall(const std::string &word, Call &call) {
    for (const auto &[value, name] : kCallWords) {
        if (word == name) {
            call = value;
            return true;
        }
    }
    return false;
}

bool ParseNumber(const std::string &text, uint64_t max, uint64_t &value) {
    std::string digits = Trim(text);
    int radix = 10;
    // A hex prefix needs at least one digit after it. "0x" alone is read as decimal and fails at
    // the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        radix = 16;
        digits.erase(0, 2);
    }
    if (digits.empty()) return false;
    uint64_t result = 0;
    for (const char c : digits) {
        // Hex letters map to 10 to 15, and any other character maps to radix. Both fail in
        // decimal, so "1a" and "-1" are refused.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(c) - 'a' + 10
                              : radix;
        if (digit >= radix) return false;
        result = result * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
        // Checked after every digit, so a value is refused as soon as it passes max.
        if (result > max) return false;
    }
    value = result;
    return true;
}

bool ParseSignedResult(const std::string &text, int32_t &result) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    // For example, the negative limit is 2147483648 and the positive one 2147483647, so the whole
    // int32_t range parses.
    const uint64_t largest =
        static_cast<uint64_t>(negative ? -int64_t{kLowestResult} : int64_t{kHighestResult});
    if (!ParseNumber(negative ? text.substr(1) : text, largest, magnitude)) return false;
    const int64_t value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    result = static_cast<int32_t>(value);
    // A result equal to kOk is refused, since an injected fault must fail the call. "-0" is
    // refused the same way.
    return result != kOk;
}

// "open, flush, ... or receive", from the table of call words.
std::string CallWordList() {
    std::string list;
    for (std::size_t i = 0; i < kCallWords.size(); ++i) {
        if (i > 0) list += i + 1 == kCallWords.size() ? " or " : ", ";
        list += kCallWords[i].second;
    }
    return list;
}

// CALL[:CODE][@N[+]][=RESULT]. Returns an empty text, or what is wrong with the rule.
std::string ParseFaultRule(const std::string &text, FaultRule &rule) {
    // The parts are cut from the right: =RESULT, then @N, then :CODE, leaving CALL. For example,
    // "send:0x10@2+=-3" gives result -3, then and_later with N 2, then code 16, then the call
    // send.
    std::string rest = Lower(text);
    if (const auto eq = rest.find('='); eq != std::string::npos) {
        if (!ParseSignedResult(rest.substr(eq + 1), rule.result)) {
            return "RESULT is not a non-zero result from " + std::to_string(kLowestResult) +
                   " to " + std::to_string(kHighestResult);
        }
        rest.erase(eq);
    }
    if (const auto at = rest.find('@'); at != std::string::npos) {
        std::string count = rest.substr(at + 1);
        // The plus counts only as the last character of N.
        if (!count.empty() && count.back() == '+') {
            rule.and_later = true;
            count.pop_back();
        }
        uint64_t nth = 0;
        // @0 is refused, because N counts matches from the first.
        if (!ParseNumber(count, kLastNth, nth) || nth < kFirstNth) {
            return "N is not a count from " + std::to_string(kFirstNth) + " to " +
                   std::to_string(kLastNth);
        }
        rule.nth = static_cast<uint32_t>(nth);
        rest.erase(at);
    }
    if (const auto colon = rest.find(':'); colon != std::string::npos) {
        uint64_t code = 0;
        if (!ParseNumber(rest.substr(colon + 1), kLastCode, code)) {
            return "CODE is not a command code from 0 to " + Hex(kLastCode);
        }
        rule.code = static_cast<uint8_t>(code);
        rest.erase(colon);
    }
    if (!ParseCall(rest, rule.call)) return "CALL is not " + CallWordList();
    // Only send and receive pass a command code to the fault rules, so a code on any other call
    // could never match.
    if (rule.code && rule.call != Call::kSend && rule.call != Call::kReceive) {
        return "only send and receive take a CODE";
    }
    return {};
}

// Readings by their words, in any case: "5V, temp".
bool ParseMissing(const std::string &text, DeviceDescription &device) {
    // Words are matched case-insensitively and empty words are skipped. An unknown word fails, but
    // readings marked before it stay marked on device.
    for (const std::string &word : Split(Lower(text), ',')) {
        if (word.empty()) continue;
        const auto info =
            std::find_if(kReadings.begin(), kReadings.end(),
                         [&word](const ReadingInfo &r) { return Lower(r.word) == word; });
        if (info == kReadings.end()) return false;
        device.reading(info->id).missing = true;
    }
    return true;
}

// "5V, 3V and TEMP", from the table of readings.
std::string ReadingWordList() {
    std::string list;
    for (std::size_t i = 0; i < kReadings.size(); ++i) {
        if (i > 0) list += i + 1 == kReadings.size() ? " and " : ", ";
        list += kReadings[i].word;
    }
    return list;
}

// Slots, comma-separated, each once: "0,5,9"; "none" for none.
bool ParseSlotList(const std::string &text, std::vector<uint8_t> &slots) {
    std::vector<uint8_t> parsed;
    // "none" in any case gives an empty list, which builds no simulated device.
    if (Lower(Trim(text)) == "none") {
        slots.clear();
        return true;
    }
    for (const std::string &word : Split(text, ',')) {
        uint64_t slot = 0;
        // A slot that is out of range, empty or already listed fails the whole list. An empty text
        // gives one empty word and fails too.
        if (!ParseNumber(word, kLastSlot, slot) ||
            std::find(parsed.begin(), parsed.end(), slot) != parsed.end()) {
            return false;
        }
        parsed.push_back(static_cast<uint8_t>(slot));
    }
    // Sorted, so "5,0" gives slots 0 and 5. The list is replaced only when every slot parses.
    std::sort(parsed.begin(), parsed.end());
    slots = std::move(parsed);
    return true;
}

bool AllDigits(const std::string &text) {
    // An empty text does not count as all digits.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// A bus number N stands for /dev/i2c-N; anything else is taken as the device's path.
bool ParseI2cDevice(const std::string &text, std::string &device) {
    const std::string word = Trim(text);
    if (word.empty()) return false;
    // For example, "1" becomes /dev/i2c-1, while "i2c-1" is taken as a path. An all-digit number
    // beyond kLastI2cBus is refused rather than taken as a path.
    if (!AllDigits(word)) {
        device = word;
        return true;
    }
    uint64_t bus = 0;
    if (!ParseNumber(word, kLastI2cBus, bus)) return false;
    device = "/dev/i2c-" + std::to_string(bus);
    return true;
}

// A decimal number with an optional fraction ("59", "3600.25") and, where signed, a leading
// minus, blanks around it allowed as in every variable; it must lie within range. Parsed here
// rather than by strtod, which also takes an exponent, hexadecimal, inf and nan, and reads the
// decimal point of the host's locale.
bool ParseDecimal(const std::string &text, const ValueRange &range, double &number) {
    std::string word = Trim(text);
    // A minus is accepted only when the range admits negative values.
    const bool negative = range.lower < 0 && !word.empty() && word[0] == '-';
    if (negative) word.erase(0, 1);
    const auto point = word.find('.');
    const std::string whole = word.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : word.substr(point + 1);
    // A bare ".", "5." and ".5" are all refused, since both sides of a point need digits.
    if (!AllDigits(whole) || (point != std::string::npos && !AllDigits(fraction))) return false;
    double value = 0.0;
    for (const char c : whole)
        value = value * 10.0 + (c - '0');
    // For example, "3600.25" adds 3600, then 2 × 0.1, then 5 × 0.01.
    double scale = 0.1;
    for (const char c : fraction) {
        value += (c - '0') * scale;
        scale /= 10.0;
    }
    if (negative) value = -value;
    // The range is checked after the sign is applied. number is written only on success.
    if (value < range.lower || value > range.upper) return false;
    number = value;
    return true;
}

// "a number of seconds from 0 to 4294967295", from the range.
std::string RangeText(const char *what, const ValueRange &range) {
    // The bounds print without decimals.
    return Format("%s from %.0f to %.0f", what, range.lower, range.upper);
}

}  // namespace

// The list is replaced only when every rule parses, so a bad rule leaves the earlier rules in
// place. An empty or all-blank text gives an empty list. error may be null.
bool ParseFaultRules(const std::string &text, std::vector<FaultRule> &rules, std::string *error) {
    std::vector<FaultRule> parsed;
    for (const std::string &word : Split(text, ',')) {
        if (word.empty()) continue;
        FaultRule rule;
        if (std::string wrong = ParseFaultRule(word, rule); !wrong.empty()) {
            if (error) *error = "rule '" + word + "': " + wrong;
            return false;
        }
        parsed.push_back(rule);
    }
    rules = std::move(parsed);
    return true;
}

namespace {

// SLOT:ADDRESS, comma-separated. Returns false with a text that follows the variable's quoted
// value in error when text does not parse.
bool ParseI2cAddresses(const std::string &text, std::map<uint8_t, uint8_t> &addresses,
                       std::string &error) {
    std::map<uint8_t, uint8_t> parsed;
    // Maps each address back to its slot, so an address given to two slots can be named with both.
    std::map<uint8_t, uint8_t> slot_of;  // address -> the slot listed with it
    for (const std::string &word : Split(text, ',')) {
        if (word.empty()) continue;
        const auto colon = word.find(':');
        uint64_t slot = 0;
        uint64_t address = 0;
        if (colon == std::string::npos || !ParseNumber(word.substr(0, colon), kLastSlot, slot) ||
            !ParseNumber(word.substr(colon + 1), kLastI2cAddress, address) ||
            address < kFirstI2cAddress) {
            error = I2cAddressesExpected();
            return false;
        }
        const auto s = static_cast<uint8_t>(slot);
        const auto a = static_cast<uint8_t>(address);
        // A second address for a slot already listed fails here.
        if (!parsed.emplace(s, a).second) {
            error = I2cAddressesExpected();  // one slot, two addresses
            return false;
        }
        if (const auto [other, added] = slot_of.emplace(a, s); !added) {
            error = Format("gives address 0x%02X to two QMB slots, %u and %u", a,
                           unsigned{other->second}, unsigned{s});
            return false;
        }
    }
    // The map is replaced only on full success. An empty text gives an empty map.
    addresses = std::move(parsed);
    return true;
}

// The first variable that does not parse gives the configuration's error.
void Fail(Config &config, std::string error) {
    // Later errors are dropped, so the first variable that fails gives the reported error.
    if (config.error.empty()) config.error = std::move(error);
}

std::string IsNot(const char *name, const char *value, const std::string &expected) {
    return std::string(name) + "='" + value + "' is not " + expected;
}

void ParseI2cVariables(const Lookup &lookup, Config &config) {
    uint64_t number = 0;
    if (const char *v = lookup("OSTREL_I2C_DEVICE"); v && !ParseI2cDevice(v, config.i2c.device)) {
        Fail(config, IsNot("OSTREL_I2C_DEVICE", v,
                           "an I2C bus device (/dev/i2c-N, or a bus number N from 0 to " +
                               std::to_string(kLastI2cBus) + ")"));
    }
    if (const char *v = lookup("OSTREL_I2C_BASE")) {
        // "none" in any case clears the base.
        if (Lower(Trim(v)) == "none") {
            config.i2c.base.reset();
        } else if (ParseNumber(v, kLastI2cAddress, number)) {
            config.i2c.base = static_cast<uint8_t>(number);
        } else {
            Fail(config,
                 IsNot("OSTREL_I2C_BASE", v,
                       "a 7-bit I2C address from 0 to " + Hex(kLastI2cAddress) + " or none"));
        }
    }
    std::string wrong;
    if (const char *v = lookup("OSTREL_I2C_ADDRESSES");
        v && !ParseI2cAddresses(v, config.i2c.addresses, wrong)) {
        Fail(config, std::string("OSTREL_I2C_ADDRESSES='") + v + "' " + wrong);
    }
    // Checked after the variables, so a device that is unset, or refused by its variable, fails
    // the configuration.
    if (config.i2c.device.empty()) {
        Fail(config,
             "OSTREL_I2C_DEVICE is not set: OSTREL_BUS=i2c needs the bus device "
             "(/dev/i2c-N, see i2cdetect -l)");
    }
}

void ParseSimulatorVariables(const Lookup &lookup, Config &config) {
    uint64_t number = 0;
    // Starts from DeviceDescription's defaults. The variables below change these, and every listed
    // slot then gets a copy.
    DeviceDescription defaults;  // what the variables give every device
    // Without OSTREL_SIM_SLOT there is one device, at the default slot.
    std::vector<uint8_t> slots{defaults.slot};
    if (const char *v = lookup("OSTREL_SIM_SLOT"); v && !ParseSlotList(v, slots)) {
        // The expected text names a single slot or a list, depending on whether the value holds a
        // comma.
        Fail(config, IsNot("OSTREL_SIM_SLOT", v,
                           std::string(v).find(',') == std::string::npos
                               ? Format("a QMB slot (0 to %u) or none", unsigned{kLastSlot})
                               : Format("a list of QMB slots (0 to %u, each once) or none",
                                        unsigned{kLastSlot})));
    }
    if (const char *v = lookup("OSTREL_SIM_MISSING"); v && !ParseMissing(v, defaults)) {
        Fail(config, IsNot("OSTREL_SIM_MISSING", v, "a list of " + ReadingWordList()));
    }
    if (const char *v = lookup("OSTREL_SIM_UPTIME");
        v && !ParseDecimal(v, kUptimeRange, defaults.initial_uptime)) {
        Fail(config, IsNot("OSTREL_SIM_UPTIME", v, RangeText("a number of seconds", kUptimeRange)));
    }
    if (const char *v = lookup("OSTREL_SIM_CLOCK_PPM");
        v && !ParseDecimal(v, kClockPpmRange, defaults.clock_ppm)) {
        Fail(config,
             IsNot("OSTREL_SIM_CLOCK_PPM", v, RangeText("a clock error in ppm", kClockPpmRange)));
    }
    if (const char *v = lookup("OSTREL_SIM_LIVE")) {
        // Only 0 or 1 parse, since max is 1.
        if (ParseNumber(v, 1, number)) {
            defaults.live = number == 1;
        } else {
            Fail(config, IsNot("OSTREL_SIM_LIVE", v, "0 (constant readings) or 1 (live readings)"));
        }
    }
    if (const char *v = lookup("OSTREL_SIM_SEED")) {
        if (ParseNumber(v, kLargestSeed, number)) {
            config.sim.seed = number;
        } else {
            Fail(config,
                 IsNot("OSTREL_SIM_SEED", v, "a seed from 0 to " + std::to_string(kLargestSeed)));
        }
    }
    if (const char *v = lookup("OSTREL_SIM_STATE")) {
        config.sim.state_path = v;
        // An empty value is refused, rather than kept as an empty path.
        if (config.sim.state_path.empty()) {
            Fail(config, IsNot("OSTREL_SIM_STATE", v, "a file's path"));
        }
    }
    // The devices are rebuilt from the slots, each a copy of defaults with its own slot, so the
    // reading, uptime, clock and live variables apply to every slot.
    config.sim.devices.clear();
    for (const uint8_t slot : slots) {
        config.sim.devices.push_back(defaults);
        config.sim.devices.back().slot = slot;
    }
    // The description file, over what the variables give.
    if (const char *v = lookup("OSTREL_SIM_CONFIG")) {
        // ReadDescription runs after the devices are built from the variables, and is given the
        // defaults and config.sim.
        if (std::string error = ReadDescription(v, defaults, config.sim); !error.empty()) {
            Fail(config, std::move(error));
        }
    }
    // Read only for the simulator. An i2c or replay bus ignores it.
    if (const char *v = lookup("OSTREL_BUS_KHZ")) {
        if (ParseNumber(v, kFastestBusKhz, number)) {
            config.sim.bus_khz = static_cast<uint32_t>(number);
        } else {
            Fail(config, IsNot("OSTREL_BUS_KHZ", v,
                               Format("a bus clock in kHz from 0 (off) to %u", kFastestBusKhz)));
        }
    }
}

void ParseReplayVariables(const Lookup &lookup, Config &config) {
    if (const char *v = lookup("OSTREL_REPLAY")) config.replay_path = v;
    // A replay has no recording by default, so it needs OSTREL_REPLAY.
    if (config.replay_path.empty()) {
        Fail(config,
             "OSTREL_REPLAY is not set: OSTREL_BUS=replay needs the recorded trace to play back");
    }
}

}  // namespace

Config ParseConfig(const Lookup &lookup) {
    Config config;
    // Unset, the bus keeps Config's default. An unknown word records an error and then also parses
    // that default bus's variables.
    if (const char *v = lookup("OSTREL_BUS")) {
        const std::string word = Lower(Trim(v));
        const auto kind = std::find_if(kBusWords.begin(), kBusWords.end(),
                                       [&](const auto &entry) { return word == entry.second; });
        if (kind != kBusWords.end()) {
            config.bus = kind->first;
        } else {
            Fail(config, IsNot("OSTREL_BUS", v, "sim, i2c or replay"));
        }
    }
    // Read for every bus, replay included, so a replay can be traced again.
    if (const char *v = lookup("OSTREL_TRACE")) config.trace_path = v;
    // A replay reads its recording and the trace only: the recording gives the version word and
    // holds any failures.
    if (config.bus == BusKind::kReplay) {
        ParseReplayVariables(lookup, config);
        // Returning here skips OSTREL_VERSION and the fault variables for a replay.
        return config;
    }
    // Only the variables of the bus in use are read; the other bus's are ignored.
    if (config.bus == BusKind::kI2c) {
        ParseI2cVariables(lookup, config);
    } else {
        ParseSimulatorVariables(lookup, config);
    }

    if (const char *v = lookup("OSTREL_VERSION")) {
        uint64_t number = 0;
        if (ParseNumber(v, kLargestVersionWord, number)) {
            config.version = static_cast<uint16_t>(number);
        } else {
            Fail(config, IsNot("OSTREL_VERSION", v,
                               "a version word from 0 to " + Hex(kLargestVersionWord, 4)));
        }
    }
    std::string wrong;
    // Fault rules apply to both sim and i2c. A bad list leaves config.faults as it was.
    if (const char *v = lookup("OSTREL_FAULT"); v && !ParseFaultRules(v, config.faults, &wrong)) {
        Fail(config, "OSTREL_FAULT " + wrong);
    }
    // Both messages are taken verbatim. An empty fault_io_message makes InjectedFault build its
    // own detail text.
    if (const char *v = lookup("OSTREL_FAULT_MESSAGE")) config.fault_message = v;
    if (const char *v = lookup("OSTREL_FAULT_IO_MESSAGE")) config.fault_io_message = v;
    return config;
}

}  // namespace ostrel
