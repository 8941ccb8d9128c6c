/*
 * Keeps the simulated devices' settings and power-on times in a JSON state file and reads them
 * back, refusing any file that is not exactly as written. StateFile::Open resolves a link to its
 * file, takes a lock beside that file, then reads and checks it with StateReader; Save writes the
 * whole file again through FormatState. Each device is one object of slot, power_on and the six
 * raw settings of kRawSettings, whose order fixes the members' order in the file. Times are kept
 * as microseconds since 1970 and written as fixed-width UTC text that ParseUtc reads back.
 */
#include "sim_state.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <utility>

#include "sim_json.h"

namespace ostrel {
namespace {

namespace files = ktr7::files;

// Messages name the state file's path as an assignment to this name, as Named builds it.
constexpr char kVariable[] = "OSTREL_SIM_STATE";
// The one format number FormatState writes and StateReader accepts, since both bounds of its check
// are this value.
constexpr int64_t kFormat = 1;
// Written above the JSON; ParseJson skips comments, so a saved file reads back unchanged.
constexpr char kHeader[] =
    "// State of the simulated KTR-7 devices, kept by the simulated adapter: their settings as\n"
    "// raw device fields and their power-on time in UTC. Delete this file to reset the devices.\n";
// The title of every failure Open reports; kNotSaved is the title of Save's.
constexpr char kUnavailable[] = "Simulator state unavailable";
constexpr char kNotSaved[] = "Simulator state not saved";

// A setting's key in the file, its raw range, and how it is taken from and put into the
// settings.
struct RawSetting {
    const char *key;
    int64_t lower;
    int64_t upper;
    int64_t (*get)(const DeviceSettings &settings);
    void (*set)(DeviceSettings &settings, int64_t value);
};

// Each range spans exactly the type the setter casts to, so a value that passed its check is
// stored without being cut short.
constexpr std::array<RawSetting, 6> kRawSettings = {{
    {"laser_state", 0, 0xFF, [](const DeviceSettings &s) -> int64_t { return s.laser_state; },
     [](DeviceSettings &s, int64_t v) { s.laser_state = static_cast<uint8_t>(v); }},
    {"laser_intensity", 0, 0xFFFF,
     [](const DeviceSettings &s) -> int64_t { return s.laser_intensity; },
     [](DeviceSettings &s, int64_t v) { s.laser_intensity = static_cast<uint16_t>(v); }},
    {"laser_duty_cycle", 0, 0xFFFF,
     [](const DeviceSettings &s) -> int64_t { return s.laser_duty_cycle; },
     [](DeviceSettings &s, int64_t v) { s.laser_duty_cycle = static_cast<uint16_t>(v); }},
    {"laser_phase", -0x8000, 0x7FFF,
     [](const DeviceSettings &s) -> int64_t { return s.laser_phase; },
     [](DeviceSettings &s, int64_t v) { s.laser_phase = static_cast<int16_t>(v); }},
    {"amplification", 0, 0xFFFF, [](const DeviceSettings &s) -> int64_t { return s.amplification; },
     [](DeviceSettings &s, int64_t v) { s.amplification = static_cast<uint16_t>(v); }},
    {"decoder_configuration", 0, 0xFF,
     [](const DeviceSettings &s) -> int64_t { return s.decoder_configuration; },
     [](DeviceSettings &s, int64_t v) { s.decoder_configuration = static_cast<uint8_t>(v); }},
}};

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // January and February count as the end of the year before, so a leap day falls last in its
    // shifted year.
    year -= month <= 2 ? 1 : 0;
    // Rounds toward minus infinity for negative years, which plain division would round toward
    // zero.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    // Days since March 1: month 3 day 1 gives 0, month 1 day 1 gives (153 * 10 + 2) / 5 = 306.
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // For 1970-01-01: year 1969, era 4, year_of_era 369, day_of_era 135080, so 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

struct Civil {
    int64_t year;
    int64_t month;
    int64_t day;
};

// The inverse of DaysFromCivil: -1 gives era 4, day_of_era 135079, year_of_era 369, day_of_year
// 305, so 1969-12-31.
Civil CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // Adds back the year taken from January and February.
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Floor division, for times before 1970.
int64_t FloorDiv(int64_t a, int64_t b) {
    // -1 / 1000000 gives 0 in C++, and this subtracts 1 to give -1, because the remainder is
    // nonzero and the signs differ.
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Walks a parsed state through one JsonChecker; every step stops at the first failure, whose text
// Read returns, empty when all passed.
class StateReader {
  public:
    explicit StateReader(const JsonDocument &document) : check_(document) {}

    std::string Read(const JsonValue &root, DeviceStates &states) {
        int64_t format = 0;
        if (!check_.Object(root, "", "the state", {"format", "devices"})) return check_.error();
        // Object only checks that keys are known, so the two required keys are tested here.
        if (!root.Has("format") || !root.Has("devices")) {
            check_.FailAt("", "does not hold \"format\" and \"devices\"");
            return check_.error();
        }
        if (!check_.Integer(root["format"], "format", kFormat, kFormat, format) ||
            !check_.Array(root["devices"], "devices")) {
            return check_.error();
        }
        const JsonValue &devices = root["devices"];
        // Stops at the first device that fails.
        for (std::size_t i = 0; i < devices.size() && check_.ok(); ++i) {
            ReadDevice(devices[i], ElementPath("devices", i), states);
        }
        return check_.error();
    }

  private:
    void ReadDevice(const JsonValue &device, const std::string &path, DeviceStates &states) {
        if (!check_.Object(
                device, path, "a device",
                {"slot", "power_on", kRawSettings[0].key, kRawSettings[1].key, kRawSettings[2].key,
                 kRawSettings[3].key, kRawSettings[4].key, kRawSettings[5].key})) {
            return;
        }
        // Object allows only these eight keys and the parser refuses repeated keys, so eight
        // members means every one is present.
        if (device.size() != 2 + kRawSettings.size()) {
            check_.FailAt(path, "does not hold all of slot, power_on and the six settings");
            return;
        }
        int64_t slot = 0;
        DeviceState state;
        if (!check_.Integer(device["slot"], MemberPath(path, "slot"), 0, kLastSlot, slot)) return;
        const JsonValue &power_on = device["power_on"];
        // Anything but text in the exact pattern fails, a number included.
        if (!power_on.IsText() || !ParseUtc(power_on.text(), state.power_on_utc_us)) {
            check_.Fail(power_on, MemberPath(path, "power_on"),
                        "a UTC time \"YYYY-MM-DDThh:mm:ss.uuuuuuZ\"");
            return;
        }
        for (const RawSetting &setting : kRawSettings) {
            int64_t value = 0;
            if (!check_.Integer(device[setting.key], MemberPath(path, setting.key), setting.lower,
                                setting.upper, value)) {
                return;
            }
            setting.set(state.settings, value);
        }
        // A slot met a second time fails; ParseState then throws away everything read.
        if (!states.emplace(static_cast<uint8_t>(slot), state).second) {
            check_.Fail(device["slot"], MemberPath(path, "slot"), "a slot given once");
        }
    }

    JsonChecker check_;
};

std::string Named(const std::string &path) {
    return std::string(kVariable) + "='" + path + "'";
}

// The variable with the path it gives and, when that is a link, the file it leads to.
std::string NamedAs(const std::string &path, const std::string &file) {
    return file == path ? Named(path) : Named(path) + " (the file '" + file + "')";
}

}  // namespace

// Floor division keeps micros in [0, 999999] before 1970: -1 gives seconds -1, micros 999999, days
// -1, of_day 86399, hence 1969-12-31T23:59:59.999999Z.
std::string FormatUtc(int64_t utc_us) {
    const int64_t seconds = FloorDiv(utc_us, kMicrosecondsPerSecond);
    const int64_t micros = utc_us - seconds * kMicrosecondsPerSecond;
    const int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const int64_t of_day = seconds - days * kSecondsPerDay;
    const Civil date = CivilFromDays(days);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%06lldZ",
                  static_cast<long long>(date.year), static_cast<long long>(date.month),
                  static_cast<long long>(date.day), static_cast<long long>(of_day / 3600),
                  static_cast<long long>(of_day / 60 % 60), static_cast<long long>(of_day % 60),
                  static_cast<long long>(micros));
    return text;
}

bool ParseUtc(const std::string &text, int64_t &utc_us) {
    // YYYY-MM-DDThh:mm:ss.uuuuuuZ: digits where the pattern has 9, the rest as it stands.
    constexpr char kPattern[] = "9999-99-99T99:99:99.999999Z";
    // Exactly 27 characters, the pattern's length without its terminating zero.
    if (text.size() != sizeof kPattern - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps a negative char out of isdigit, where it would be undefined.
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kPattern[i] == '9' ? !digit : text[i] != kPattern[i]) return false;
    }
    const auto field = [&text](std::size_t at, std::size_t length) {
        // Every position read here was checked to be a digit, so stoll cannot throw.
        return static_cast<int64_t>(std::stoll(text.substr(at, length)));
    };
    const Civil date{field(0, 4), field(5, 2), field(8, 2)};
    const int64_t hour = field(11, 2);
    const int64_t minute = field(14, 2);
    const int64_t second = field(17, 2);
    const int64_t days = DaysFromCivil(date.year, date.month, date.day);
    // Going back from the day count catches days past a month's end: 2023-02-30 returns as
    // 2023-03-02 and is refused.
    const Civil back = CivilFromDays(days);
    if (date.month < 1 || date.month > 12 || back.year != date.year || back.month != date.month ||
        back.day != date.day || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    utc_us =
        ((days * kSecondsPerDay + hour * 3600 + minute * 60 + second) * kMicrosecondsPerSecond) +
        field(20, 6);
    return true;
}

// Each device's members are written in the order slot, power_on, then the settings in table order,
// two spaces per level.
std::string FormatState(const DeviceStates &states) {
    JsonValue devices = JsonValue::Array();
    for (const auto &[slot, state] : states) {
        JsonValue &device = devices.Append(JsonValue::Object());
        device.Add("slot", JsonValue::Unsigned(slot));
        device.Add("power_on", JsonValue::Text(FormatUtc(state.power_on_utc_us)));
        for (const RawSetting &setting : kRawSettings)
            device.Add(setting.key, JsonValue::Integer(setting.get(state.settings)));
    }
    JsonValue root = JsonValue::Object();
    root.Add("format", JsonValue::Integer(kFormat));
    root.Add("devices", std::move(devices));
    return kHeader + root.Dump(2) + "\n";
}

// Returns an empty string on success; states is replaced only then and is left untouched on any
// error.
std::string ParseState(const std::string &text, DeviceStates &states) {
    JsonDocument document;
    std::string error;
    if (!ParseJson(text, document, error)) return error;
    DeviceStates read;
    error = StateReader(document).Read(document.root, read);
    if (error.empty()) states = std::move(read);
    return error;
}

// On failure returns nullptr with status set; a missing file is a fresh state with no devices and
// found false.
std::unique_ptr<StateFile> StateFile::Open(const std::string &path, Status &status) {
    std::string why;
    // A link to the file and the file itself are one state: the lock, the reading and every
    // save go to the file the link leads to.
    const std::optional<std::string> file = files::ReplacedFile(path, why);
    if (!file) {
        status = Failure(kConfigError, kUnavailable, Named(path) + " cannot be used: " + why);
        return nullptr;
    }
    const std::string named = NamedAs(path, *file);
    bool in_use = false;
    // The lock sits beside the resolved file, so two paths reaching one file through links share
    // one lock.
    const std::string lock_path = *file + ".lock";
    auto lock = files::FileLock::Take(lock_path, in_use, why);
    if (!lock) {
        status = Failure(
            kConfigError, kUnavailable,
            in_use ? named + " is in use: another open adapter holds its lock '" + lock_path + "'"
                   : named + " cannot be locked: '" + lock_path + "': " + why);
        return nullptr;
    }
    std::string text;
    DeviceStates states;
    bool found = false;
    switch (files::ReadWholeFile(*file, text, why)) {
        case files::ReadOutcome::kMissing:
            // Nothing is created here; the file first appears at Save.
            break;  // a new state: the devices start afresh
        case files::ReadOutcome::kFailed:
            status = Failure(kConfigError, kUnavailable, named + " cannot be read: " + why);
            return nullptr;
        case files::ReadOutcome::kRead:
            if (const std::string error = ParseState(text, states); !error.empty()) {
                status =
                    Failure(kConfigError, kUnavailable,
                            named + " is damaged, " + error + " (delete it to reset the devices)");
                return nullptr;
            }
            found = true;
            break;
    }
    // The StateFile takes over the lock along with the devices read.
    return std::make_unique<StateFile>(named, *file, std::move(lock), std::move(states), found);
}

// Replaces the whole file with the current states, under the name the lock belongs to.
Status StateFile::Save() const {
    // One name for the temporary file will do: the lock keeps every other adapter out.
    const auto failure =
        files::ReplaceWholeFile(file_, FormatState(states_), files::Temporary::kSuffixed);
    if (!failure) return {};
    // The temporary file's name leads the reason when the failure gives one.
    const std::string why =
        failure->temporary.empty() ? failure->reason : failure->temporary + ": " + failure->reason;
    return Failure(kConfigError, kNotSaved, named_ + " cannot be written: " + why);
}

}  // namespace ostrel
