/*
 * Reads the simulated backplane's description, a JSON text, into a BackplaneDescription.
 * ParseDescription parses the JSON, then DescriptionReader walks it: the root's seed, then the
 * slots array, where each slot starts as a copy of the given defaults and only the keys present
 * overwrite its fields. Every check goes through one JsonChecker, which keeps the first failure;
 * the readers chain with && so that failure stops the rest. The result is an empty string on
 * success or the error text, and ReadDescription prefixes it with the variable and file path.
 */
#include "sim_description.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>

#include "backend.h"
#include "files.h"
#include "sim_json.h"
#include "text_format.h"

namespace ostrel {
namespace {

using ktr7::Code;

// Used only to name the file in error messages.
constexpr char kVariable[] = "OSTREL_SIM_CONFIG";
// A firmware version word's high byte is the major version.
constexpr int kLastFirmwareMajor = std::numeric_limits<uint8_t>::max();

// Maps the description's "kind" word to a DeviceKind; ReadKind searches this table and quotes both
// words when it refuses a value.
struct KindWord {
    DeviceKind kind;
    const char *word;
};
constexpr std::array<KindWord, 2> kKinds = {
    {{DeviceKind::kKtr7, "KTR-7"}, {DeviceKind::kOther, "other"}}};

// Widens the protocol's float bound to a ValueRange with a unit for messages: percent for
// intensity and duty cycle; Factor below has no unit, for the amplification.
constexpr ValueRange Percent(const ktr7::FloatRange &range) {
    return {double{range.lower}, double{range.upper}, "%"};
}
constexpr ValueRange Factor(const ktr7::FloatRange &range) {
    return {double{range.lower}, double{range.upper}, ""};
}

// A setting in the file's unit, as the device's raw tenths.
uint16_t Tenths(double value) {
    // lround rather than a cast, so a product that lands just below a whole number in binary, such
    // as 49.9999, becomes 50 and not 49.
    return static_cast<uint16_t>(std::lround(value * ktr7::kTenthsPerUnit));
}

// Each reader returns false once check_ has failed, and Read hands back check_.error(), which is
// empty when nothing failed.
class DescriptionReader {
  public:
    explicit DescriptionReader(const JsonDocument &document) : check_(document) {}

    std::string Read(const JsonValue &root, const DeviceDescription &defaults,
                     BackplaneDescription &backplane) {
        // The root may hold only "seed" and "slots"; any other key fails here.
        if (!check_.Object(root, "", "the description", {"seed", "slots"})) return check_.error();
        if (root.Has("seed")) {
            int64_t seed = 0;
            if (!check_.Integer(root["seed"], "seed", 0, kLargestSeed, seed)) return check_.error();
            backplane.seed = static_cast<uint64_t>(seed);
        }
        // ReadSlots returns nothing; its failure surfaces through check_.error() on the next line.
        if (root.Has("slots")) ReadSlots(root["slots"], defaults, backplane);
        return check_.error();
    }

  private:
    // A present "slots" array replaces the default device list outright, so an empty array leaves
    // a backplane with no devices.
    void ReadSlots(const JsonValue &slots, const DeviceDescription &defaults,
                   BackplaneDescription &backplane) {
        if (!check_.Array(slots, "slots")) return;
        backplane.devices.clear();
        std::map<uint8_t, std::string> seen;  // slot -> the path that gave it
        // The loop also ends once check_ has recorded a failure.
        for (std::size_t i = 0; i < slots.size() && check_.ok(); ++i) {
            const std::string path = ElementPath("slots", i);
            DeviceDescription device = defaults;
            if (!ReadSlot(slots[i], path, device)) return;
            // seen keeps the path that first claimed each slot, so a repeat fails and names both
            // the repeating slot and the one that holds it.
            const auto [other, added] = seen.emplace(device.slot, path);
            if (!added) {
                check_.Fail(JsonValue::Unsigned(device.slot), MemberPath(path, "slot"),
                            "a slot of its own: " + other->second + " holds it");
                return;
            }
            backplane.devices.push_back(device);
        }
        // Sorted so the devices are in slot order; duplicates were refused above, so the order is
        // strict.
        std::sort(
            backplane.devices.begin(), backplane.devices.end(),
            [](const DeviceDescription &a, const DeviceDescription &b) { return a.slot < b.slot; });
    }

    // "slot" is required and "kind" is read before the rest, because the kind decides which keys
    // the slot may hold.
    bool ReadSlot(const JsonValue &slot, const std::string &path, DeviceDescription &device) {
        if (!check_.Object(slot, path, "a slot",
                           {"slot", "kind", "identification", "product_id", "product_number",
                            "firmware_version", "firmware_date", "clock_ppm", "uptime", "live",
                            "readings", "thermal", "settings"})) {
            return false;
        }
        int64_t number = 0;
        if (!slot.Has("slot")) return check_.FailAt(path, "has no \"slot\"");
        if (!check_.Integer(slot["slot"], MemberPath(path, "slot"), 0, kLastSlot, number))
            return false;
        device.slot = static_cast<uint8_t>(number);
        if (slot.Has("kind") && !ReadKind(slot["kind"], MemberPath(path, "kind"), device)) {
            return false;
        }
        // A slot of kind other is checked a second time against a narrower key set, so a KTR-7 key
        // such as "uptime" fails there. Its identification starts at 0, not at the defaults' word.
        if (device.kind == DeviceKind::kOther) {
            device.identification = 0;
            return check_.Object(slot, path, "a slot of kind other",
                                 {"slot", "kind", "identification"}) &&
                   Optional(slot, path, "identification", [&](const JsonValue &v, const auto &p) {
                       // The comma expression assigns only after the range check passes, and
                       // yields true so the chain goes on.
                       return check_.Integer(v, p, 0, 0xFFFF, number) &&
                              (device.identification = static_cast<uint16_t>(number), true);
                   });
        }
        // A KTR-7 slot keeps the defaults' identification word; naming one is an error.
        if (slot.Has("identification")) {
            return check_.FailAt(MemberPath(path, "identification"),
                                 "is only for a slot of kind other");
        }
        // Keys are read in this order, and the first failure leaves the later ones unread. Fields
        // read before it are already written into device.
        return ReadIdentity(slot, path, device) &&
               Optional(slot, path, "clock_ppm",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Number(v, p, kClockPpmRange, device.clock_ppm);
                        }) &&
               Optional(slot, path, "uptime",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Number(v, p, kUptimeRange, device.initial_uptime);
                        }) &&
               Optional(slot, path, "live",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Bool(v, p, device.live);
                        }) &&
               Optional(
                   slot, path, "readings",
                   [&](const JsonValue &v, const auto &p) { return ReadReadings(v, p, device); }) &&
               Optional(
                   slot, path, "thermal",
                   [&](const JsonValue &v, const auto &p) { return ReadThermal(v, p, device); }) &&
               Optional(slot, path, "settings", [&](const JsonValue &v, const auto &p) {
                   return ReadSettings(v, p, device.settings);
               });
    }

    // Calls read with the member key of object and its path, when the object has it.
    template <typename Read>
    static bool Optional(const JsonValue &object, const std::string &path, const char *key,
                         Read read) {
        // An absent key counts as success and leaves the field as it was.
        return !object.Has(key) || read(object[key], MemberPath(path, key));
    }

    // A value that is not text fails too, with the same message listing both words.
    bool ReadKind(const JsonValue &value, const std::string &path, DeviceDescription &device) {
        for (const KindWord &kind : kKinds) {
            if (value.IsText() && value.text() == kind.word) {
                device.kind = kind.kind;
                return true;
            }
        }
        return check_.Fail(value, path,
                           std::string("\"") + kKinds[0].word + "\" or \"" + kKinds[1].word + "\"");
    }

    bool ReadIdentity(const JsonValue &slot, const std::string &path, DeviceDescription &device) {
        int64_t number = 0;
        return Optional(slot, path, "product_id",
                        [&](const JsonValue &v, const auto &p) {
                            // The text's longest length is the one the device's text answer for
                            // that code carries.
                            return check_.Text(v, p, ktr7::TextLength(Code::kProductId),
                                               device.product_id);
                        }) &&
               Optional(slot, path, "product_number",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Integer(v, p, 0, 0xFFFFFFFF, number) &&
                                   (device.product_number = static_cast<uint32_t>(number), true);
                        }) &&
               Optional(slot, path, "firmware_version",
                        [&](const JsonValue &v, const auto &p) {
                            // A non-text or malformed version falls through to Fail. Its message
                            // shows the range, e.g. "0.00 to 255.99".
                            return (v.IsText() &&
                                    ParseFirmwareVersion(v.text(), device.firmware_version)) ||
                                   check_.Fail(v, p,
                                               Format("a version \"M.mm\" (0.00 to %d.99)",
                                                      kLastFirmwareMajor));
                        }) &&
               Optional(slot, path, "firmware_date", [&](const JsonValue &v, const auto &p) {
                   return check_.Text(v, p, ktr7::TextLength(Code::kFirmwareDate),
                                      device.firmware_date);
               });
    }

    bool ReadReadings(const JsonValue &readings, const std::string &path,
                      DeviceDescription &device) {
        // Only the three reading words of kReadings are allowed, and each reading's nominal and
        // noise bounds come from its ReadingInfo: a 5V nominal is limited to 0 to 30 V, a TEMP
        // nominal to 0 to 600 K.
        if (!check_.Object(readings, path, "the readings",
                           {kReadings[0].word, kReadings[1].word, kReadings[2].word})) {
            return false;
        }
        for (const ReadingInfo &info : kReadings) {
            ReadingModel &model = device.reading(info.id);
            const bool read =
                Optional(readings, path, info.word, [&](const JsonValue &v, const auto &p) {
                    return check_.Object(v, p, "a reading", {"nominal", "noise", "missing"}) &&
                           Optional(v, p, "nominal",
                                    [&](const JsonValue &n, const auto &np) {
                                        return check_.Number(n, np, info.nominal, model.nominal);
                                    }) &&
                           Optional(v, p, "noise",
                                    [&](const JsonValue &n, const auto &np) {
                                        return check_.Number(n, np, info.noise, model.noise);
                                    }) &&
                           Optional(v, p, "missing", [&](const JsonValue &n, const auto &np) {
                               return check_.Bool(n, np, model.missing);
                           });
                });
            // The first bad reading ends the loop; the readings before it are already stored in
            // device.
            if (!read) return false;
        }
        return true;
    }

    bool ReadThermal(const JsonValue &thermal, const std::string &path, DeviceDescription &device) {
        return check_.Object(thermal, path, "the thermal model", {"rise", "time_constant"}) &&
               Optional(thermal, path, "rise",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Number(v, p, kRiseRange, device.thermal.rise);
                        }) &&
               Optional(thermal, path, "time_constant", [&](const JsonValue &v, const auto &p) {
                   return check_.Number(v, p, kTimeConstantRange, device.thermal.time_constant);
               });
    }

    // Converts the file's units to raw fields: laser_state true becomes 1, percentages and
    // amplification become tenths, and the phase must be whole degrees within the protocol's
    // bounds. value is shared by the lambdas, and each one converts it at once.
    bool ReadSettings(const JsonValue &settings, const std::string &path, DeviceSettings &out) {
        double value = 0.0;
        int64_t phase = 0;
        bool flag = false;
        return check_.Object(settings, path, "the settings",
                             {"laser_state", "laser_intensity", "laser_duty_cycle", "laser_phase",
                              "detector_amplification", "decoder"}) &&
               Optional(settings, path, "laser_state",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Bool(v, p, flag) && (out.laser_state = flag, true);
                        }) &&
               Optional(settings, path, "laser_intensity",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Number(v, p, Percent(ktr7::kLaserIntensityRange),
                                                 value) &&
                                   (out.laser_intensity = Tenths(value), true);
                        }) &&
               Optional(settings, path, "laser_duty_cycle",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Number(v, p, Percent(ktr7::kLaserDutyCycleRange),
                                                 value) &&
                                   (out.laser_duty_cycle = Tenths(value), true);
                        }) &&
               Optional(settings, path, "laser_phase",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Integer(v, p, ktr7::kLaserPhaseMin, ktr7::kLaserPhaseMax,
                                                  phase) &&
                                   (out.laser_phase = static_cast<int16_t>(phase), true);
                        }) &&
               Optional(settings, path, "detector_amplification",
                        [&](const JsonValue &v, const auto &p) {
                            return check_.Number(v, p, Factor(ktr7::kAmplificationRange), value) &&
                                   (out.amplification = Tenths(value), true);
                        }) &&
               Optional(settings, path, "decoder", [&](const JsonValue &v, const auto &p) {
                   return ReadDecoder(v, p, out.decoder_configuration);
               });
    }

    // Starts from the configuration already in the settings, so only the flags named in the file
    // change.
    bool ReadDecoder(const JsonValue &decoder, const std::string &path, uint8_t &configuration) {
        struct Flag {
            const char *key;
            uint8_t bit;
        };
        constexpr std::array<Flag, 4> kFlags = {{{"x_plain", ktr7::kDecoderXPlainBit},
                                                 {"y_plain", ktr7::kDecoderYPlainBit},
                                                 {"x_swapped", ktr7::kDecoderXSwappedBit},
                                                 {"y_swapped", ktr7::kDecoderYSwappedBit}}};
        if (!check_.Object(decoder, path, "the decoder configuration",
                           {kFlags[0].key, kFlags[1].key, kFlags[2].key, kFlags[3].key})) {
            return false;
        }
        for (const Flag &flag : kFlags) {
            // Preset to the current bit, so an absent key writes the bit back unchanged.
            bool set = (configuration & flag.bit) != 0;
            if (!Optional(decoder, path, flag.key, [&](const JsonValue &v, const auto &p) {
                    return check_.Bool(v, p, set);
                })) {
                return false;
            }
            // Sets or clears this flag's bit alone: from 0, "x_plain": true sets only
            // kDecoderXPlainBit.
            configuration =
                static_cast<uint8_t>(set ? configuration | flag.bit : configuration & ~flag.bit);
        }
        return true;
    }

    JsonChecker check_;
};

// An empty string is not digits, so "1." or ".05" is refused.
bool Digits(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

}  // namespace

// Splits at the first point: "2.03" gives major 2 and minor 3, so the word is 0x0203. Because the
// minor must be exactly two digits, "1.2.3" fails. The major takes at most three digits, so stoi
// cannot overflow, and the word stays unchanged on any refusal.
bool ParseFirmwareVersion(const std::string &text, uint16_t &word) {
    const auto point = text.find('.');
    if (point == std::string::npos) return false;
    const std::string major = text.substr(0, point);
    const std::string minor = text.substr(point + 1);
    if (!Digits(major) || major.size() > 3 || !Digits(minor) || minor.size() != 2) return false;
    const int major_value = std::stoi(major);
    if (major_value > kLastFirmwareMajor) return false;
    word = static_cast<uint16_t>(major_value << 8 | std::stoi(minor));
    return true;
}

// A JSON syntax error is returned as the parser words it. On a later failure backplane may already
// be partly changed, since the seed is stored and the device list is cleared before the slots are
// read.
std::string ParseDescription(const std::string &text, const DeviceDescription &defaults,
                             BackplaneDescription &backplane) {
    JsonDocument document;
    std::string error;
    if (!ParseJson(text, document, error)) return error;
    return DescriptionReader(document).Read(document.root, defaults, backplane);
}

std::string ReadDescription(const std::string &path, const DeviceDescription &defaults,
                            BackplaneDescription &backplane) {
    // Built only to prefix error messages with the variable and path.
    const std::string name = std::string(kVariable) + "='" + path + "'";
    std::string text;
    std::string why;
    // Any outcome other than kRead is a failure, and why gives its reason.
    if (ktr7::files::ReadWholeFile(path, text, why) != ktr7::files::ReadOutcome::kRead) {
        return name + " cannot be read: " + why;
    }
    const std::string error = ParseDescription(text, defaults, backplane);
    // Success stays an empty string; an error gets the variable and path in front of it.
    return error.empty() ? error : name + ", " + error;
}

}  // namespace ostrel
