#include "tool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "metrics.h"
#include "number_parse.h"
#include "output.h"
#include "platform.h"
#include "record.h"
#include "sampling.h"
#include "session.h"
#include "slots.h"
#include "status.h"

namespace ktr7cli {
namespace {

using ktr7::Quantity;
using ktr7::QuantityInfo;

constexpr std::array<std::pair<const char *, Format>, 4> kFormats = {{
    {"text", Format::kText},
    {"json", Format::kJson},
    {"csv", Format::kCsv},
    {"value", Format::kValue},
}};

using ktr7::kFirstSlot;
using ktr7::kLastSlot;

constexpr double kLongestInterval = 86400.0;  // seconds: one day
constexpr double kDefaultInterval = 1.0;      // seconds

// The laser question's answer is read up to this many characters; a longer one is no yes.
constexpr std::size_t kLongestAnswer = 64;

// The identity that info reports after the presence flag, in this order.
constexpr std::array<Quantity, 4> kIdentity = {Quantity::kProductId, Quantity::kProductNumber,
                                               Quantity::kFirmwareVersion, Quantity::kFirmwareDate};

// How scan names what a slot holds, in JSON and CSV and for people; slots without a device are
// not listed.
struct DeviceName {
    SlotHolds holds;
    const char *stable;  // json and csv
    const char *text;
};
constexpr std::array<DeviceName, 2> kDeviceNames = {{
    {SlotHolds::kKtr7, "KTR-7", "KTR-7"},
    {SlotHolds::kOtherDevice, "other", "another device (not a KTR-7)"},
}};

// The slots as the help and the messages give them: "0 to 255", "0-255".
std::string SlotsFromTo() {
    return std::to_string(kFirstSlot) + " to " + std::to_string(kLastSlot);
}
std::string AllSlots() {
    return std::to_string(kFirstSlot) + "-" + std::to_string(kLastSlot);
}

// The command line, once CLI11 has accepted it.
struct Invocation {
    std::string slot_text = "0";
    uint8_t slot = 0;
    std::string format_name = "text";
    Format format = Format::kText;
    bool yes = false;
    std::vector<std::string> names;  // get, watch
    std::string name;                // set
    std::string value;               // set
    std::string range = AllSlots();  // scan
    double interval = kDefaultInterval;
    bool interval_given = false;
    uint64_t count = 0;  // watch and metrics: 0 for no limit
    std::string output;  // watch: "" for standard output
    std::string file;    // metrics
};

struct Context {
    explicit Context(const Invocation &given) : invocation(given) {}

    const Invocation &invocation;
    Session session{stderr};
    Output output;
};

struct SlotRange {
    unsigned first = kFirstSlot;
    unsigned last = kLastSlot;
};

// "FIRST-LAST" or one slot alone.
std::optional<SlotRange> ParseSlotRange(std::string_view text) {
    const std::size_t dash = text.find('-');
    const std::optional<uint8_t> first = ParseSlot(text.substr(0, dash));
    const std::optional<uint8_t> last =
        dash == std::string_view::npos ? first : ParseSlot(text.substr(dash + 1));
    if (!first || !last || *first > *last) return std::nullopt;
    return SlotRange{*first, *last};
}

// Seconds between samples: a decimal number from 0 to a day.
std::optional<double> ParseInterval(const std::string &text) {
    if (!ktr7::ParseFloat(text)) return std::nullopt;  // decimal notation only, no hexadecimal
    const double seconds = std::strtod(text.c_str(), nullptr);
    if (!(seconds >= 0.0 && seconds <= kLongestInterval)) return std::nullopt;
    return seconds;
}

// Whether text is word (in lower case) in any case.
bool SameLetters(std::string_view text, std::string_view word) {
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(), [](char t, char w) {
               return std::tolower(static_cast<unsigned char>(t)) == w;
           });
}

// The blanks an answer or a word may have around it.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Number(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

// What a setting takes, for the message that refuses a value.
std::string Takes(const QuantityInfo &info) {
    std::string takes = info.notation == ktr7::Notation::kIntegral
                            ? "a whole number (123, 7Bh or 1111011b)"
                            : "a decimal number";
    takes += " from " + Number(info.lower) + " to " + Number(info.upper);
    if (*info.unit != '\0') takes += std::string(" ") + info.unit;
    if (info.kind == ktr7::Kind::kFlag) {
        takes += std::string(", or ") + kSwitchWords[1] + " or " + kSwitchWords[0];
    }
    return takes;
}

std::vector<const QuantityInfo *> Quantities(const std::vector<std::string> &names) {
    std::vector<const QuantityInfo *> quantities;
    if (names.empty()) {
        for (const QuantityInfo &info : ktr7::Quantities())
            quantities.push_back(&info);
    }
    for (const std::string &name : names) {
        const QuantityInfo *info = ktr7::FindQuantity(name);
        // Each name once: a JSON object has each key once.
        if (std::find(quantities.begin(), quantities.end(), info) == quantities.end()) {
            quantities.push_back(info);
        }
    }
    return quantities;
}

Field SlotField(uint8_t slot) {
    return {"slot", Value::Integer(slot), ""};
}

Field QuantityField(const QuantityInfo &info, const Value &value) {
    return {info.name, value, info.unit};
}

// One record in the format, as info, get and set print it; value leaves out the slot, the
// record's first field.
std::string Whole(Format format, const Record &record) {
    switch (format) {
        case Format::kJson:
            return JsonLine(record);
        case Format::kCsv:
            return CsvHeader(record) + CsvRow(record);
        case Format::kValue:
            return ValueLines(record, 1);
        case Format::kText:
            break;
    }
    return TextLines(record);
}

// A record of a series (watch, scan) after the header; these commands refuse the value format.
std::string Row(Format format, const Record &record) {
    switch (format) {
        case Format::kJson:
            return JsonLine(record);
        case Format::kCsv:
            return CsvRow(record);
        case Format::kText:
        case Format::kValue:
            break;
    }
    return TextLine(record);
}

void ComplainNoKtr7(unsigned slot) {
    Complain(stderr, "no KTR-7 at slot " + std::to_string(slot));
}

bool Put(Context &context, const std::string &text) {
    if (context.output.Write(text)) return true;
    Complain(stderr, context.output.error());
    return false;
}

// The start-up, the slot selected and a KTR-7 found there: kSuccess to go on, else the status to
// end with.
int Connect(Context &context) {
    const uint8_t slot = context.invocation.slot;
    if (!context.session.StartUp() || !context.session.SelectSlot(slot)) return kCallFailed;
    const std::optional<bool> present = context.session.KtrPresent();
    if (!present) return kCallFailed;
    if (!*present) {
        ComplainNoKtr7(slot);
        return kNotFound;
    }
    return kSuccess;
}

// Switching the laser on: asked on a terminal (default no), refused without one unless --yes.
int ConfirmLaserOn(const Invocation &invocation) {
    if (invocation.yes) return kSuccess;
    if (!StandardInputIsTerminal()) {
        Complain(stderr,
                 "switching the laser on needs --yes when standard input is not a terminal; "
                 "nothing sent");
        return kUsage;
    }
    std::fprintf(stderr, "Switch the laser on at slot %u? [y/N] ", invocation.slot);
    std::fflush(stderr);
    std::string answer;
    bool too_long = false;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        too_long = too_long || answer.size() == kLongestAnswer;
        if (!too_long) answer += static_cast<char>(c);
    }
    if (!too_long && IsConsent(answer)) return kSuccess;
    Complain(stderr, "the laser stays as it is; nothing sent");
    return kRefused;
}

int RunInfo(Context &context) {
    const Invocation &invocation = context.invocation;
    if (!context.session.StartUp() || !context.session.SelectSlot(invocation.slot)) {
        return kCallFailed;
    }
    const std::optional<bool> present = context.session.KtrPresent();
    if (!present) return kCallFailed;
    Record record = {SlotField(invocation.slot), {"present", Value::Flag(*present), ""}};
    for (const Quantity quantity : kIdentity) {
        const QuantityInfo &info = ktr7::Info(quantity);
        Value value;
        if (*present) {
            const std::optional<ktr7::Reading> reading = context.session.Read(info);
            if (!reading) return kCallFailed;
            value = Value::Of(info, *reading);
        }
        record.push_back(QuantityField(info, value));
    }
    if (!Put(context, Whole(invocation.format, record))) return kCallFailed;
    if (!*present) {
        ComplainNoKtr7(invocation.slot);
        return kNotFound;
    }
    return kSuccess;
}

int RunGet(Context &context) {
    const Invocation &invocation = context.invocation;
    if (const int status = Connect(context)) return status;
    Record record = {SlotField(invocation.slot)};
    for (const QuantityInfo *info : Quantities(invocation.names)) {
        const std::optional<ktr7::Reading> reading = context.session.Read(*info);
        if (!reading) return kCallFailed;  // nothing of the result is printed
        record.push_back(QuantityField(*info, Value::Of(*info, *reading)));
    }
    return Put(context, Whole(invocation.format, record)) ? kSuccess : kCallFailed;
}

int RunSet(Context &context) {
    const Invocation &invocation = context.invocation;
    const QuantityInfo &info = *ktr7::FindQuantity(invocation.name);
    const std::optional<double> value = ParseSetValue(info, invocation.value);
    if (!value) {
        Complain(stderr, "value '" + invocation.value + "' refused: " + info.name + " takes " +
                             Takes(info) + "; nothing sent");
        return kRefused;
    }
    if (info.id == Quantity::kLaserState && *value != 0.0) {
        if (const int status = ConfirmLaserOn(invocation)) return status;
    }
    if (const int status = Connect(context)) return status;
    if (!context.session.Write(info, *value)) return kCallFailed;
    // What the device holds now, which may differ from the value in its last digit.
    const std::optional<ktr7::Reading> reading = context.session.Read(info);
    if (!reading) return kCallFailed;
    const Record record = {SlotField(invocation.slot),
                           QuantityField(info, Value::Of(info, *reading))};
    return Put(context, Whole(invocation.format, record)) ? kSuccess : kCallFailed;
}

// Slots first to last as "slot 5" or "slots 88-255".
std::string SlotsText(unsigned first, unsigned last) {
    return first == last ? "slot " + std::to_string(first)
                         : "slots " + std::to_string(first) + "-" + std::to_string(last);
}

int RunScan(Context &context) {
    const Invocation &invocation = context.invocation;
    const SlotRange range = *ParseSlotRange(invocation.range);
    if (!context.session.StartUp()) return kCallFailed;
    const Record header = {{"slot", Value::Null(), ""}, {"device", Value::Null(), ""}};
    if (invocation.format == Format::kCsv && !Put(context, CsvHeader(header))) return kCallFailed;
    std::vector<std::pair<unsigned, unsigned>> without_address;
    for (unsigned slot = range.first; slot <= range.last; ++slot) {
        if (!context.session.SelectSlot(static_cast<uint8_t>(slot))) return kCallFailed;
        const std::optional<SlotHolds> holds = context.session.Probe();
        if (!holds) return kCallFailed;
        if (*holds == SlotHolds::kNoAddress) {
            if (!without_address.empty() && without_address.back().second + 1 == slot) {
                without_address.back().second = slot;
            } else {
                without_address.emplace_back(slot, slot);
            }
        }
        const auto name = std::find_if(kDeviceNames.begin(), kDeviceNames.end(),
                                       [&](const DeviceName &d) { return d.holds == *holds; });
        if (name == kDeviceNames.end()) continue;
        const std::string line =
            invocation.format == Format::kText
                ? "slot " + std::to_string(slot) + ": " + name->text + "\n"
                : Row(invocation.format, {SlotField(static_cast<uint8_t>(slot)),
                                          {"device", Value::Text(name->stable), ""}});
        if (!Put(context, line)) return kCallFailed;
    }
    for (const auto &[first, last] : without_address) {
        Complain(stderr, SlotsText(first, last) + ": no address on this bus, not probed");
    }
    return kSuccess;
}

Schedule ScheduleOf(const Invocation &invocation, uint64_t count) {
    const std::chrono::duration<double> interval(invocation.interval);
    return {std::chrono::duration_cast<std::chrono::nanoseconds>(interval), count};
}

int RunWatch(Context &context) {
    const Invocation &invocation = context.invocation;
    // From here on a stop request ends the watch between samples, the output whole.
    TakeStopRequests();
    if (!invocation.output.empty() && !context.output.OpenFile(invocation.output)) {
        Complain(stderr, context.output.error());
        return kCallFailed;
    }
    if (const int status = Connect(context)) return status;
    const std::vector<const QuantityInfo *> quantities = Quantities(invocation.names);
    // Each sample: its time, the time since the first, the slot, then the quantities.
    enum : std::size_t { kTime, kElapsed, kSlot, kFirstQuantity };
    Record record = {
        {"time", Value::Null(), ""}, {"elapsed", Value::Null(), "s"}, SlotField(invocation.slot)};
    for (const QuantityInfo *info : quantities)
        record.push_back(QuantityField(*info, Value::Null()));
    if (invocation.format == Format::kCsv && !Put(context, CsvHeader(record))) return kCallFailed;
    bool written = true;
    RunSamples(ScheduleOf(invocation, invocation.count), [&](const SampleTime &sample) {
        record[kTime].value = Value::Text(UtcTimestamp(sample.time));
        record[kElapsed].value =
            Value::Real(static_cast<double>(sample.elapsed.count()) / 1000.0, 3);
        for (std::size_t i = 0; i < quantities.size(); ++i) {
            // A failed reading is reported and left empty; the watch goes on.
            const std::optional<ktr7::Reading> reading = context.session.Read(*quantities[i]);
            record[kFirstQuantity + i].value =
                reading ? Value::Of(*quantities[i], *reading) : Value::Null();
        }
        written = Put(context, Row(invocation.format, record));
        return written;
    });
    return written ? kSuccess : kCallFailed;
}

int RunMetrics(Context &context) {
    const Invocation &invocation = context.invocation;
    // A place that cannot take the file is refused before the device is asked.
    if (const std::string error = CheckReplaceable(invocation.file); !error.empty()) {
        Complain(stderr, error);
        return kCallFailed;
    }
    // From here on a stop request ends the run between files: no temporary file is left behind.
    TakeStopRequests();
    if (!context.session.StartUp() || !context.session.SelectSlot(invocation.slot)) {
        return kCallFailed;
    }
    // Without --interval or --count, one file is written.
    const bool repeated = invocation.interval_given || invocation.count != 0;
    bool written = true;
    bool up = true;
    RunSamples(ScheduleOf(invocation, repeated ? invocation.count : 1), [&](const SampleTime &) {
        MetricsSample sample;
        sample.slot = invocation.slot;
        const std::optional<bool> present = context.session.KtrPresent();
        sample.up = present.value_or(false);
        if (sample.up) {
            for (const Quantity quantity : MetricQuantities()) {
                sample.readings[static_cast<std::size_t>(quantity)] =
                    context.session.Read(ktr7::Info(quantity));
            }
        }
        up = sample.up;
        const std::string error = ReplaceFile(invocation.file, RenderMetrics(sample));
        if (!error.empty()) Complain(stderr, error);
        written = error.empty();
        return written;
    });
    if (!written) return kCallFailed;
    if (!repeated && !up) {
        ComplainNoKtr7(invocation.slot);
        return kNotFound;
    }
    return kSuccess;
}

// ---- The command line ----

CLI::Validator Checked(const std::string &what, bool (*accepts)(const std::string &)) {
    return CLI::Validator(
        [what, accepts](std::string &text) {
            return accepts(text) ? std::string() : "'" + text + "' is not " + what;
        },
        "", "");
}

bool IsFormat(const std::string &name) {
    return std::any_of(kFormats.begin(), kFormats.end(),
                       [&](const auto &format) { return name == format.first; });
}
// "text, json, csv or value"
std::string FormatNames() {
    std::string names;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == kFormats.size() ? " or " : ", ");
        names += kFormats[i].first;
    }
    return names;
}
bool IsQuantity(const std::string &name) {
    return ktr7::FindQuantity(name) != nullptr;
}
bool IsSetting(const std::string &name) {
    const QuantityInfo *info = ktr7::FindQuantity(name);
    return info != nullptr && info->writable();
}
bool IsSlot(const std::string &text) {
    return ParseSlot(text).has_value();
}
bool IsSlotRange(const std::string &text) {
    return ParseSlotRange(text).has_value();
}
bool IsInterval(const std::string &text) {
    return ParseInterval(text).has_value();
}
// A number of samples: decimal digits, 1 or more, within what the count holds.
bool IsCount(const std::string &text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return false;
    }
    errno = 0;
    const unsigned long long count = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 && count >= 1;
}

// The quantities with their units and, for settings, their ranges: the help's footer.
std::string QuantityList() {
    std::string list = "Quantities (NAME), in their units; settings with the values set takes:\n";
    for (const QuantityInfo &info : ktr7::Quantities()) {
        std::string line = std::string("  ") + info.name;
        line.resize(26, ' ');
        line += std::string(info.unit_name) + (info.writable() ? ", set " : "");
        if (info.writable()) line += Number(info.lower) + " to " + Number(info.upper);
        if (info.kind == ktr7::Kind::kFlag) {
            line += std::string(", ") + kSwitchWords[1] + ", " + kSwitchWords[0];
        }
        list += line + "\n";
    }
    return list + "Whole numbers also as 7Bh (hexadecimal) and 1111011b (binary).\n";
}

void AddSamplingOptions(CLI::App &command, Invocation &invocation) {
    command.add_option("--interval", invocation.interval, "Seconds between samples, 0 to 86400")
        ->type_name("T")
        ->check(Checked("a number of seconds from 0 to 86400", IsInterval))
        ->default_str("1");
    command.add_option("--count", invocation.count, "Number of samples; default: until stopped")
        ->type_name("N")
        ->check(Checked("a number of samples, 1 or more", IsCount));
}

struct Command {
    const char *name;
    const char *summary;
    // Whether --format value applies: the values of one record. Series (scan, watch) and records
    // whose fields mean something only by their names (info), and the metrics file, refuse it.
    bool values_alone;
    void (*declare)(CLI::App &command, Invocation &invocation);
    int (*run)(Context &context);
};

const std::array<Command, 6> kCommands = {{
    {"info", "Presence, product identification and number, firmware version and date", false,
     [](CLI::App &, Invocation &) {}, RunInfo},
    {"get", "Read quantities (no NAME: all of them)", true,
     [](CLI::App &command, Invocation &invocation) {
         command.add_option("NAME", invocation.names, "Quantities to read")
             ->type_name("")
             ->check(Checked("a quantity's name", IsQuantity));
         command.footer(QuantityList());
     },
     RunGet},
    {"set", "Write one setting, then read it back and print what the device holds", true,
     [](CLI::App &command, Invocation &invocation) {
         command.add_option("NAME", invocation.name, "The setting")
             ->type_name("")
             ->required()
             ->check(Checked("a setting's name (a quantity that can be written)", IsSetting));
         command.add_option("VALUE", invocation.value, "Its new value")->type_name("")->required();
         command.footer(QuantityList());
     },
     RunSet},
    {"scan", "Every slot in the range: a KTR-7, another device, or nothing", false,
     [](CLI::App &command, Invocation &invocation) {
         command
             .add_option("FIRST-LAST", invocation.range, "Slots to probe; default " + AllSlots())
             ->type_name("")
             ->check(Checked("a slot range FIRST-LAST within " + AllSlots(), IsSlotRange));
     },
     RunScan},
    {"watch", "Readings over time, with their UTC time and the seconds since the start", false,
     [](CLI::App &command, Invocation &invocation) {
         command.add_option("NAME", invocation.names, "Quantities to read; default all")
             ->type_name("")
             ->check(Checked("a quantity's name", IsQuantity));
         AddSamplingOptions(command, invocation);
         command
             .add_option("--output", invocation.output,
                         "Write the samples to FILE instead of standard output (a file is "
                         "emptied first; a FIFO or a device is written to)")
             ->type_name("FILE");
         command.footer(QuantityList());
     },
     RunWatch},
    {"metrics",
     "The readings in Prometheus' text format, for the node exporter's textfile collector", false,
     [](CLI::App &command, Invocation &invocation) {
         command.add_option("FILE", invocation.file, "The file to replace, e.g. ktr7.prom")
             ->type_name("")
             ->required();
         AddSamplingOptions(command, invocation);
     },
     RunMetrics},
}};

// The commands' names as a message lists them: "info, get, set, scan, watch or metrics".
std::string CommandNames() {
    std::string names;
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == kCommands.size() ? " or " : ", ");
        names += kCommands[i].name;
    }
    return names;
}

// The command given, or "" for none.
std::string CommandGiven(const CLI::App &app) {
    const auto given = app.get_subcommands();
    return given.empty() ? std::string() : given.front()->get_name();
}

// A usage error: one line that names the problem, then where the help is, as other command-line
// tools do; never the help itself, which would bury the line.
int UsageError(const std::string &command, const std::string &problem) {
    Complain(stderr, problem);
    std::fprintf(stderr, "Try 'ktr7 %s--help' for more information.\n",
                 command.empty() ? "" : (command + " ").c_str());
    return kUsage;
}

// What is wrong with the command line, in words. CLI11's own texts name the option and what it
// takes; the argument it did not expect (a command not known, an option not known, a word too
// many) is named here.
std::string Problem(const CLI::App &app, const CLI::ParseError &error) {
    std::vector<std::string> unexpected = app.remaining();
    for (const CLI::App *command : app.get_subcommands()) {
        const std::vector<std::string> more = command->remaining();
        unexpected.insert(unexpected.end(), more.begin(), more.end());
    }
    const bool no_command = app.get_subcommands().empty();
    if (unexpected.empty()) {
        return no_command ? "no command given: " + CommandNames() : error.what();
    }
    const std::string &first = unexpected.front();
    if (first.rfind('-', 0) == 0) return "unknown option '" + first + "'";
    if (no_command) return "'" + first + "' is not a command: " + CommandNames();
    return "unexpected argument '" + first + "'";
}

}  // namespace

std::optional<uint8_t> ParseSlot(std::string_view text) {
    const std::optional<int64_t> slot = ktr7::ParseIntegral(text, ktr7::Sign::kRefused);
    if (!slot || *slot > kLastSlot) return std::nullopt;
    return static_cast<uint8_t>(*slot);
}

std::optional<double> ParseSetValue(const QuantityInfo &info, std::string_view text) {
    if (info.kind == ktr7::Kind::kFlag) {
        for (std::size_t state = 0; state < kSwitchWords.size(); ++state) {
            if (SameLetters(text, kSwitchWords[state])) return static_cast<double>(state);
        }
    }
    return ktr7::ParseSetting(info, text);
}

bool IsConsent(std::string_view answer) {
    const std::string_view word = Trimmed(answer);
    return SameLetters(word, "y") || SameLetters(word, "yes");
}

int RunTool(int argc, const char *const *argv) {
    Invocation invocation;
    CLI::App app(
        "The KTR-7 from the command line: readings, settings, bus scans, logs and "
        "metrics for scripts and monitoring.",
        "ktr7");
    app.set_version_flag("--version", "ktr7 " KTR7_VERSION);
    app.add_option("--slot", invocation.slot_text,
                   "QMB slot of the KTR-7, " + SlotsFromTo() + " (123, 7Bh or 1111011b); default 0")
        ->type_name("N")
        ->check(Checked("a QMB slot from " + SlotsFromTo() + " (123, 7Bh or 1111011b)", IsSlot));
    app.add_option("--format", invocation.format_name, "Output format: " + FormatNames())
        ->type_name("FORMAT")
        ->check(Checked("a format: " + FormatNames(), IsFormat))
        ->default_str("text");
    app.add_flag("--yes", invocation.yes, "Switch the laser on without asking");
    app.require_subcommand(1, 1);
    app.footer(
        "Quantities: ktr7 get --help. Exit status: 0 success, 1 a call failed, 2 usage, "
        "3 a value refused, 4 no KTR-7 at the slot.");
    for (const Command &command : kCommands) {
        CLI::App *sub = app.add_subcommand(command.name, command.summary);
        sub->fallthrough();  // the global options also after the command
        command.declare(*sub, invocation);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion &version) {
        return app.exit(version);
    } catch (const CLI::ParseError &error) {
        return UsageError(CommandGiven(app), Problem(app, error));
    }
    invocation.slot = *ParseSlot(invocation.slot_text);
    for (const auto &[name, format] : kFormats) {
        if (invocation.format_name == name) invocation.format = format;
    }
    const CLI::App *chosen = app.get_subcommands().front();
    invocation.interval_given =
        chosen->get_option_no_throw("--interval") != nullptr && chosen->count("--interval") > 0;
    const Command &command =
        *std::find_if(kCommands.begin(), kCommands.end(),
                      [&](const Command &c) { return chosen->get_name() == c.name; });
    if (invocation.format == Format::kValue && !command.values_alone) {
        return UsageError(command.name, std::string(command.name) +
                                            " does not take --format value (get and set do)");
    }
    Context context(invocation);
    const int status = command.run(context);
    // A failed call decides the status, even where the command went on.
    return context.session.any_failed() && status != kUsage && status != kRefused ? kCallFailed
                                                                                  : status;
}

}  // namespace ktr7cli
