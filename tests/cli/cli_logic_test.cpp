// ktr7's parts that need no device: each output format of a record, the metrics file, the time
// stamps, the values set takes, the file replaced in one step, the manual page's table of
// quantities against the quantity table it documents; and what a probe of a slot makes of the
// adapter's answers, on the recording fake adapter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "metrics.h"
#include "ostrel_results.h"
#include "output.h"
#include "quantities.h"
#include "record.h"
#include "sampling.h"
#include "session.h"
#include "support/fake_adapter.h"
#include "tool.h"

namespace {

using ktr7::Quantity;
using ktr7cli::Record;
using ktr7cli::Value;

// One field of every type, and texts that need quoting or are no UTF-8.
Record EveryType() {
    // The second argument of Real is the number of decimals kept: 5.012 with 3 prints as 5.012 in
    // every format. The firmware date holds the byte 0xF8, which is no UTF-8, and an escape
    // sequence. The literal is split because "\xF8C" would be read as one hex escape that swallows
    // the C.
    return {
        {"slot", Value::Integer(7), ""},
        {"present", Value::Flag(true), ""},
        {"supply.5v", Value::Real(5.012, 3), "V"},
        {"temperature", Value::Null(), "K"},
        {"product.id", Value::Text("KTR-7, \"rev\" B"), ""},
        {"firmware.date",
         Value::Text("25\xF8"
                     "C\x1b[2J"),
         ""},
    };
}

TEST(Record, JsonKeepsOrderTypesAndResolution) {
    const std::string line = ktr7cli::JsonLine(EveryType());
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line
    // The raw line is searched so that the number is checked as written, with three decimals,
    // before parsing turns it into a double.
    EXPECT_NE(line.find("\"supply.5v\":5.012,"), std::string::npos) << line;
    // ordered_json keeps the keys in the order of the line, so the key list below checks the
    // record's order.
    const auto object = nlohmann::ordered_json::parse(line);
    std::string keys;
    for (const auto &item : object.items())
        keys += item.key() + " ";
    EXPECT_EQ(keys, "slot present supply.5v temperature product.id firmware.date ");
    EXPECT_EQ(object["slot"], 7);
    EXPECT_EQ(object["present"], true);
    EXPECT_EQ(object["supply.5v"], 5.012);
    EXPECT_TRUE(object["temperature"].is_null());
    // A text with quotes stays one string: the quotes are escaped in the JSON and come back
    // unchanged.
    EXPECT_EQ(object["product.id"], "KTR-7, \"rev\" B");
    // The byte that is no UTF-8 becomes U+FFFD instead of ending the program.
    EXPECT_EQ(object["firmware.date"],
              "25\xEF\xBF\xBD"
              "C\x1b[2J");
}

TEST(Record, CsvQuotesWhatNeedsItAndLeavesMissingEmpty) {
    EXPECT_EQ(ktr7cli::CsvHeader(EveryType()),
              "slot,present,supply.5v,temperature,product.id,firmware.date\n");
    // true is written as 1, a null value leaves its field empty, and a text with a comma or quotes
    // is quoted with each quote doubled. CSV passes the byte 0xF8 and the escape character
    // unchanged.
    EXPECT_EQ(ktr7cli::CsvRow(EveryType()),
              "7,1,5.012,,\"KTR-7, \"\"rev\"\" B\",25\xF8"
              "C\x1b[2J\n");
    // A newline inside a value needs quotes as well.
    EXPECT_EQ(ktr7cli::CsvValue(Value::Text("two\nlines")), "\"two\nlines\"");
}

TEST(Record, TextShowsUnitsMissingAndNoControlCharacters) {
    // Values start in one column. The longest name, firmware.date, has 13 characters; two spaces
    // follow it, so each value begins at column 15. A unit follows after a space, null shows n/a
    // without its unit and a flag shows yes. The escape character becomes '?', while the byte 0xF8
    // passes.
    EXPECT_EQ(ktr7cli::TextLines(EveryType()),
              "slot           7\n"
              "present        yes\n"
              "supply.5v      5.012 V\n"
              "temperature    n/a\n"
              "product.id     KTR-7, \"rev\" B\n"
              "firmware.date  25\xF8"
              "C?[2J\n");
    // TextLine puts all fields on one line as name=value, separated by two spaces; 1.5 at 3
    // decimals shows as 1.500.
    EXPECT_EQ(
        ktr7cli::TextLine({{"elapsed", Value::Real(1.5, 3), "s"}, {"uptime", Value::Null(), "s"}}),
        "elapsed=1.500 s  uptime=n/a\n");
}

// A quantity's flag is a switch: off or on where text shows it, a boolean and 1 or 0 elsewhere.
// The value format gives the values alone, one a line, the slot left out.
TEST(Record, SwitchesSayOnOrOffAndValuesStandAlone) {
    // A Reading here is {missing, number, text}. Value::Of takes the kind and decimals from the
    // quantity's info, so 1.0 and 0.0 become switches.
    const Record record = {
        {"slot", Value::Integer(0), ""},
        {"laser.state", Value::Of(ktr7::Info(Quantity::kLaserState), {false, 1.0, ""}), ""},
        {"decoder.x.plain", Value::Of(ktr7::Info(Quantity::kDecoderXPlain), {false, 0.0, ""}), ""},
        {"temperature", Value::Null(), "K"},
        {"supply.5v", Value::Real(5.012, 3), "V"},
        {"product.id", Value::Text("two\nlines"), ""},
    };
    // The longest name is now decoder.x.plain, with 15 characters, so the values begin at column
    // 17; the newline inside the text shows as '?'.
    EXPECT_EQ(ktr7cli::TextLines(record),
              "slot             0\n"
              "laser.state      on\n"
              "decoder.x.plain  off\n"
              "temperature      n/a\n"
              "supply.5v        5.012 V\n"
              "product.id       two?lines\n");
    // The slot's 0 is not printed. The null temperature gives an empty line, and the newline again
    // becomes '?', keeping one value to a line.
    EXPECT_EQ(ktr7cli::ValueLines(record, 1), "on\noff\n\n5.012\ntwo?lines\n");
    // CSV writes switches as 1 and 0 and keeps the newline inside quotes.
    EXPECT_EQ(ktr7cli::CsvRow(record), "0,1,0,,5.012,\"two\nlines\"\n");
    const auto object = nlohmann::ordered_json::parse(ktr7cli::JsonLine(record));
    EXPECT_EQ(object["laser.state"], true);
    EXPECT_EQ(object["decoder.x.plain"], false);
}

// The quantity decides the kind and resolution. The float 5.011999893188477 prints at 3 decimals
// as 5.012, and 3600.2509765625 rounds to 3600.251. The clock and the phase get no decimals, a
// missing reading prints empty, and a text quantity prints its text.
TEST(Record, ReadingsTakeTheirQuantitysKindAndResolution) {
    struct Case {
        Quantity quantity;
        ktr7::Reading reading;
        const char *csv;
    };
    const Case cases[] = {
        {Quantity::kSupply5V, {false, 5.011999893188477, ""}, "5.012"},
        {Quantity::kUptime, {false, 3600.2509765625, ""}, "3600.251"},
        {Quantity::kClockCpu, {false, 48000000.0, ""}, "48000000"},
        {Quantity::kLaserPhase, {false, -45.0, ""}, "-45"},
        {Quantity::kLaserState, {false, 1.0, ""}, "1"},
        {Quantity::kTemperature, {true, 0.0, ""}, ""},
        {Quantity::kFirmwareVersion, {false, 0.0, "2.03"}, "2.03"},
    };
    for (const Case &c : cases) {
        const ktr7::QuantityInfo &info = ktr7::Info(c.quantity);
        EXPECT_EQ(ktr7cli::CsvValue(Value::Of(info, c.reading)), c.csv) << info.name;
    }
}

// Every metric quantity reads 1.0; then four are set to float values of the kind a device gives,
// to check rounding and unit conversion.
ktr7cli::MetricsSample FullSample() {
    ktr7cli::MetricsSample sample;
    sample.slot = 5;
    sample.up = true;
    for (const Quantity quantity : ktr7cli::MetricQuantities()) {
        // readings is indexed by the quantity's enumerator value.
        sample.readings[static_cast<std::size_t>(quantity)] = ktr7::Reading{false, 1.0, ""};
    }
    auto set = [&](Quantity quantity, double number) {
        sample.readings[static_cast<std::size_t>(quantity)] = ktr7::Reading{false, number, ""};
    };
    set(Quantity::kSupply5V, 5.011999893188477);
    set(Quantity::kTemperature, 298.1499938964844);
    set(Quantity::kLaserIntensity, 12.300000190734863);
    set(Quantity::kClockCpu, 48000000.0);
    return sample;
}

TEST(Metrics, BaseUnitsAtTheDevicesResolutionWithHelpAndType) {
    const std::string text = ktr7cli::RenderMetrics(FullSample());
    EXPECT_EQ(text.rfind("# HELP ktr7_up 1 when a KTR-7 answered at the slot, else 0.\n", 0), 0u);
    // Each piece begins with a newline, so it must start a line. Temperature 298.1499938964844 K
    // comes out as 25.00 degrees Celsius (298.15 − 273.15), intensity 12.3 % as the ratio 0.123,
    // and the CPU clock in hertz without decimals.
    const std::string lines[] = {
        "\n# TYPE ktr7_up gauge\nktr7_up{slot=\"5\"} 1\n",
        "\n# TYPE ktr7_supply_volts gauge\nktr7_supply_volts{slot=\"5\",rail=\"5v\"} 5.012\n",
        "\nktr7_temperature_celsius{slot=\"5\"} 25.00\n",
        "\nktr7_laser_intensity_ratio{slot=\"5\"} 0.123\n",
        "\nktr7_clock_hertz{slot=\"5\",clock=\"cpu\"} 48000000\n",
    };
    for (const std::string &line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

TEST(Metrics, MissingAndFailedReadingsLeaveTheirSeriesOut) {
    ktr7cli::MetricsSample sample = FullSample();
    // An element holds a reading or none. Setting missing keeps a reading that is marked missing,
    // and reset leaves none, as a failed read does.
    sample.readings[static_cast<std::size_t>(Quantity::kSupply5V)]->missing = true;
    sample.readings[static_cast<std::size_t>(Quantity::kTemperature)].reset();  // failed
    const std::string text = ktr7cli::RenderMetrics(sample);
    // The 5 V rail's series is left out while the 3 V rail, still 1.0, stays; the temperature has
    // no series line at all.
    EXPECT_EQ(text.find("rail=\"5v\""), std::string::npos);
    EXPECT_NE(text.find("rail=\"3v\""), std::string::npos);
    EXPECT_EQ(text.find("ktr7_temperature_celsius"), std::string::npos) << text;
}

TEST(Metrics, OnlyUpWhenNoDeviceAnswered) {
    ktr7cli::MetricsSample sample = FullSample();
    sample.up = false;
    // With up false only the three ktr7_up lines are written, with 0, however full the readings
    // are.
    EXPECT_EQ(ktr7cli::RenderMetrics(sample),
              "# HELP ktr7_up 1 when a KTR-7 answered at the slot, else 0.\n"
              "# TYPE ktr7_up gauge\n"
              "ktr7_up{slot=\"5\"} 0\n");
}

TEST(Sampling, UtcTimestampsInIso8601WithMilliseconds) {
    using std::chrono::milliseconds;
    using std::chrono::system_clock;
    // Milliseconds since the Unix epoch, each shown in UTC with Z and exactly three digits after
    // the second, .000 included.
    const std::pair<int64_t, const char *> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {999, "1970-01-01T00:00:00.999Z"},
        {1796223423123, "2026-12-02T14:57:03.123Z"},
    };
    for (const auto &[ms, text] : cases) {
        EXPECT_EQ(ktr7cli::UtcTimestamp(system_clock::time_point(milliseconds(ms))), text);
    }
}

// ParseSetValue gives nullopt for a refused text. A trailing h marks hexadecimal, so -2Dh is −45,
// and a trailing b marks binary. FFFFFF4Ch is −180 only as a 32-bit pattern, and it is refused,
// not wrapped. Intensity takes 1 to 100, so 0.5 and 100.1 fail, as do nan, a percent sign and a
// word. A read-only quantity such as uptime takes nothing.
TEST(SetValues, KtrTestNotationsAndRangesWithOnAndOff) {
    struct Case {
        const char *name;
        const char *text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"laser.state", "on", 1.0},
        {"laser.state", "OFF", 0.0},
        {"laser.state", "1b", 1.0},
        {"laser.state", "2", std::nullopt},
        {"laser.state", "yes", std::nullopt},
        {"laser.phase", "-2Dh", -45.0},
        {"laser.phase", "-180", -180.0},
        {"laser.phase", "181", std::nullopt},
        {"laser.phase", "FFFFFF4Ch", std::nullopt},  // no wrap-around into the range
        {"laser.intensity", "12.5", 12.5},
        {"laser.intensity", "1e2", 100.0},
        {"laser.intensity", "100.1", std::nullopt},
        {"laser.intensity", "0.5", std::nullopt},
        {"laser.intensity", "nan", std::nullopt},
        {"laser.intensity", "on", std::nullopt},
        {"laser.intensity", "50%", std::nullopt},
        {"laser.duty-cycle", "99", 99.0},
        {"laser.duty-cycle", "99.5", std::nullopt},
        {"decoder.y.swapped", "1", 1.0},
        // Every flag takes the words text shows it by.
        {"decoder.x.plain", "On", 1.0},
        {"decoder.y.swapped", "off", 0.0},
        {"decoder.x.swapped", "yes", std::nullopt},
        {"uptime", "5", std::nullopt},
    };
    for (const Case &c : cases) {
        // The name is dereferenced without a check, so every name here must be in the quantity
        // table.
        EXPECT_EQ(ktr7cli::ParseSetValue(*ktr7::FindQuantity(c.name), c.text), c.value)
            << c.name << " " << c.text;
    }
}

// Only "y" or "yes" in any case, blanks around it trimmed, switches the laser on.
TEST(LaserQuestion, OnlyYOrYesIsConsent) {
    // The blanks trimmed include tab and carriage return, while blanks inside the word refuse it.
    // The byte \x04 is only text here and is refused too.
    const std::pair<const char *, bool> answers[] = {
        {"y", true},
        {"Y", true},
        {"yes", true},
        {"YeS", true},
        {"  yes\t\r", true},
        {"\ty ", true},
        // Everything else is no.
        {"", false},
        {"   ", false},
        {"n", false},
        {"no", false},
        {" y e s ", false},
        {"y es", false},
        {"yes!", false},
        {"yess", false},
        {"ye", false},
        {"yes yes", false},
        {"oui", false},
        {"1", false},
        {"\x04", false},
    };
    for (const auto &[answer, consent] : answers)
        EXPECT_EQ(ktr7cli::IsConsent(answer), consent) << "'" << answer << "'";
}

TEST(SetValues, SlotsInTheIntegralNotations) {
    // Both 7Bh and 1111011b are 123. 256 does not fit the eight bits, and a sign, an empty text or
    // trailing characters are refused.
    const std::pair<const char *, std::optional<uint8_t>> cases[] = {
        {"0", 0},
        {"255", 255},
        {"7Bh", 123},
        {"1111011b", 123},
        // Refused.
        {"256", {}},
        {"-1", {}},
        {"", {}},
        {"5x", {}},
    };
    for (const auto &[text, slot] : cases)
        EXPECT_EQ(ktr7cli::ParseSlot(text), slot) << text;
}

// What the error stream received.
std::string Written(std::FILE *file) {
    // The session wrote at the file's end, so the position goes back to the start before reading;
    // each byte is then read until EOF.
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}

// calls is the fake adapter's script in order, holds is what Probe must return (nullopt for a
// failure), and errors is the exact text the error stream must hold.
struct ProbeCase {
    const char *what;
    std::vector<fake::Call> calls;
    std::optional<ktr7cli::SlotHolds> holds;
    const char *errors;
};

// gtest prints a case through this, so a failure names it by what.
void PrintTo(const ProbeCase &c, std::ostream *os) {
    *os << c.what;
}

class Probe : public testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, TellsAKtr7FromAnotherDeviceAndNoAddressFromAFailure) {
    const ProbeCase &c = GetParam();
    // The adapter fake is one shared instance, scripted before the session is made so that every
    // call of the probe meets the script.
    fake::Adapter::Instance().Script(c.calls);
    std::FILE *errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    ktr7cli::Session session(errors);
    EXPECT_EQ(session.Probe(), c.holds);
    // The calls the probe made must be exactly those scripted, in order, with none left over and
    // none extra.
    EXPECT_EQ(fake::Adapter::Instance().Made(), fake::Adapter::Instance().Expected());
    EXPECT_EQ(Written(errors), c.errors);
    // The session counts a failure exactly when Probe has no answer.
    EXPECT_EQ(session.any_failed(), c.holds == std::nullopt);
    std::fclose(errors);
}

// The identification word of a KTR-7, 0x9658, and the same bytes the other way round.
const fake::Call kKtr7Word = fake::Receive({0x58, 0x96});
const fake::Call kOtherWord = fake::Receive({0x96, 0x58});
// The identification request: the single code 0x00 with final 0, as a read.
const fake::Call kIdentify = fake::Send({0x00}, 0);

// A check answering 0 means nothing is at the slot. A device answers 1 to two checks and then the
// identification request, and its word decides which device it is. Only the no-address result
// passes the slot over. Any other failure writes an error line and is followed by a flush, and a
// failed identification is named as the device library's check, not as a receive.
INSTANTIATE_TEST_SUITE_P(
    Slots, Probe,
    testing::Values(
        ProbeCase{"nothing", {fake::Check(0)}, ktr7cli::SlotHolds::kNothing, ""},
        ProbeCase{"a KTR-7",
                  {fake::Check(1), fake::Check(1), kIdentify, kKtr7Word},
                  ktr7cli::SlotHolds::kKtr7,
                  ""},
        ProbeCase{"another device",
                  {fake::Check(1), fake::Check(1), kIdentify, kOtherWord},
                  ktr7cli::SlotHolds::kOtherDevice,
                  ""},
        ProbeCase{"no address",
                  {fake::Check(0).Fails(ostrel::kNoAddress)},
                  ktr7cli::SlotHolds::kNoAddress,
                  ""},
        // Only kNoAddress passes a slot over: any other of the stand-in's results is a failure.
        ProbeCase{"another of the stand-in's results",
                  {fake::Check(0).Fails(ostrel::kConfigError), fake::Flush()},
                  std::nullopt,
                  "Error at Ostrel_Check: fake error, I/O Error Message: fake I/O error\n"},
        ProbeCase{"a failed probe, then the flush",
                  {fake::Check(0).Fails(-3), fake::Flush()},
                  std::nullopt,
                  "Error at Ostrel_Check: fake error, I/O Error Message: fake I/O error\n"},
        ProbeCase{"a failed identification",
                  {fake::Check(1), fake::Check(1), kIdentify, kKtr7Word.Fails(-3), fake::Flush()},
                  std::nullopt,
                  "Error at KTR_7_Check: fake error, I/O Error Message: fake I/O error\n"}));

// The folder is named after the test and removed, but not made, in SetUp: the second test needs it
// absent.
class ReplaceFile : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing::TempDir() + "cli_replace_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
    }
    // Reads the whole file as bytes; a file that cannot be opened reads as empty.
    static std::string Read(const std::string &path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string dir_;
};

TEST_F(ReplaceFile, ReplacesWholeAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
    const std::string path = dir_ + "/ktr7.prom";
    // ReplaceFile returns an empty text on success and the error line otherwise.
    EXPECT_EQ(ktr7cli::ReplaceFile(path, "first\n"), "");
    EXPECT_EQ(ktr7cli::ReplaceFile(path, "second\n"), "");
    EXPECT_EQ(Read(path), "second\n");
    // Nothing else is in the folder: the temporary file was renamed.
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"ktr7.prom"});
}

TEST_F(ReplaceFile, AFolderThatIsNotThereIsNamedInTheError) {
    const std::string path = dir_ + "/ktr7.prom";
    const std::string error = ktr7cli::ReplaceFile(path, "text\n");
    // The system's reason follows "cannot write PATH: ", so only the start is fixed.
    EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
}

// The manual page's table of quantities says what the quantity table holds: names, units,
// resolutions and what set takes.
TEST(ManualPage, QuantityTableMatchesTheQuantities) {
    // KTR7_CLI_MANUAL is a macro defined outside this file, holding the manual page's path.
    std::ifstream manual(KTR7_CLI_MANUAL);
    ASSERT_TRUE(manual) << KTR7_CLI_MANUAL;
    std::string line;
    // Lines up to the table's heading are skipped. Without the heading nothing is collected, and
    // the count below fails.
    while (std::getline(manual, line) && line != "NAME\tUnit\tResolution\tset takes") {
    }
    std::getline(manual, line);  // the rule below the heading
    std::map<std::string, std::string> documented;
    // .TE is roff's end of a table.
    while (std::getline(manual, line) && line != ".TE") {
        std::string row;
        // Only the backslash is skipped, so roff's "\-" becomes a plain minus: "\-180" reads as
        // "-180".
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line.compare(i, 2, "\\-") == 0) continue;  // roff's minus sign, "\-"
            row += line[i];
        }
        // Rows are keyed by their first column, the name. A name given twice keeps its last row
        // and lowers the count.
        documented[row.substr(0, row.find('\t'))] = row;
    }
    ASSERT_EQ(documented.size(), ktr7::kQuantityCount);
    for (const ktr7::QuantityInfo &info : ktr7::Quantities()) {
        std::string resolution = "text";
        if (info.kind != ktr7::Kind::kText) {
            // The decimals give the step: 0 gives "1", and 3 gives "0." followed by two zeros and
            // "1", that is "0.001". Text quantities show "text".
            resolution =
                info.decimals == 0
                    ? "1"
                    : "0." + std::string(static_cast<std::size_t>(info.decimals - 1), '0') + "1";
        }
        std::string takes = "read only";
        if (info.writable()) {
            // The cast cuts the bounds to whole numbers: laser.intensity gives "1 to 100". A flag
            // adds its words, on and off.
            takes = std::to_string(static_cast<int>(info.lower)) + " to " +
                    std::to_string(static_cast<int>(info.upper));
            if (info.kind == ktr7::Kind::kFlag) takes += ", on, off";
        }
        EXPECT_EQ(documented[info.name], std::string(info.name) + "\t" + info.unit_name + "\t" +
                                             resolution + "\t" + takes);
    }
}

}  // namespace
