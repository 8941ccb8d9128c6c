// The backplane description file: what it sets per slot, that the file wins over the variables
// where both give a value, and that anything wrong fails Ostrel_Open with a text naming the file,
// the key's path and its line.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "instance.h"
#include "sim_description.h"
#include "support/adapter_config.h"

namespace {

using ostrel::BackplaneDescription;
using ostrel::Config;
using ostrel::DeviceDescription;
using ostrel::ReadingId;

// Leaves config.error unchecked, so tests that expect a failing configuration can read the error
// themselves.
Config Parse(const std::map<std::string, std::string> &env) {
    return testsupport::ConfigFrom(env);
}

std::string WriteFile(const std::string &name, const std::string &text) {
    // testing::TempDir() ends with a path separator, so the name is appended directly.
    std::string path = testing::TempDir() + name;
    // Binary mode keeps the text's line ends exactly as given, so line numbers in later error
    // texts match it. The temporary stream closes at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Parses text over the default backplane; the error, or "" and the backplane.
std::string Describe(const std::string &text, BackplaneDescription &backplane) {
    // Cleared first so a backplane reused by a caller carries no devices or seed from an earlier
    // parse.
    backplane = BackplaneDescription{};
    // Fields a slot leaves out keep their defaults, as the 3V nominal of 3.301 does below.
    return ostrel::ParseDescription(text, DeviceDescription{}, backplane);
}

// Uses every key a slot can hold and both comment kinds. Slot 9 comes before slot 2, so the test
// also checks that devices come out sorted by slot.
const char kFull[] = R"({
  // Comments of both kinds are allowed.
  "seed": 42,
  "slots": [
    { "slot": 9, "kind": "other", "identification": 4660 },
    /* the KTR-7 under test */
    { "slot": 2, "kind": "KTR-7",
      "product_id": "KTR-7 bench unit", "product_number": 123456,
      "firmware_version": "1.20", "firmware_date": "2024-02-29",
      "clock_ppm": -37.5, "uptime": 86400.5, "live": true,
      "readings": { "5V": { "nominal": 4.9, "noise": 0.01 },
                    "3V": { "missing": true },
                    "TEMP": { "nominal": 293.15, "noise": 0 } },
      "thermal": { "rise": 8, "time_constant": 12.5 },
      "settings": { "laser_state": true, "laser_intensity": 55.0, "laser_duty_cycle": 20.5,
                    "laser_phase": -45, "detector_amplification": 2.5,
                    "decoder": { "x_plain": true, "y_swapped": true } } }
  ]
})";

TEST(Description, SetsEverythingASlotCanHold) {
    BackplaneDescription backplane;
    ASSERT_EQ(Describe(kFull, backplane), "");
    EXPECT_EQ(backplane.seed, 42u);
    ASSERT_EQ(backplane.devices.size(), 2u);
    const DeviceDescription &ktr7 = backplane.devices[0];  // in slot order
    EXPECT_EQ(ktr7.slot, 2);
    EXPECT_EQ(ktr7.kind, ostrel::DeviceKind::kKtr7);
    // A KTR-7 slot gets 0x9658 without naming it; "identification" is refused on any kind but
    // other.
    EXPECT_EQ(ktr7.identification, 0x9658);
    EXPECT_EQ(ktr7.product_id, "KTR-7 bench unit");
    EXPECT_EQ(ktr7.ProductNumber(), 123456u);
    // "1.20" gives major 1 in the high byte and minor 20 (0x14) in the low byte, so 0x0114.
    EXPECT_EQ(ktr7.firmware_version, 0x0114);
    EXPECT_EQ(ktr7.firmware_date, "2024-02-29");
    EXPECT_EQ(ktr7.clock_ppm, -37.5);
    EXPECT_EQ(ktr7.initial_uptime, 86400.5);
    EXPECT_TRUE(ktr7.live);
    EXPECT_EQ(ktr7.reading(ReadingId::k5V).nominal, 4.9);
    EXPECT_EQ(ktr7.reading(ReadingId::k5V).noise, 0.01);
    EXPECT_FALSE(ktr7.reading(ReadingId::k5V).missing);
    EXPECT_TRUE(ktr7.reading(ReadingId::k3V).missing);
    // "missing" only marks the reading absent; the nominal value is not cleared.
    EXPECT_EQ(ktr7.reading(ReadingId::k3V).nominal, 3.301);  // the default stays
    EXPECT_EQ(ktr7.reading(ReadingId::kTemperature).nominal, 293.15);
    EXPECT_EQ(ktr7.reading(ReadingId::kTemperature).noise, 0.0);
    EXPECT_EQ(ktr7.thermal.rise, 8.0);
    EXPECT_EQ(ktr7.thermal.time_constant, 12.5);
    // Settings are kept as integers. true becomes 1, and 55.0 % intensity becomes 550 tenths. The
    // duty cycle 20.5 becomes 205 and amplification 2.5 becomes 25, while the phase stays in whole
    // degrees.
    EXPECT_EQ(ktr7.settings.laser_state, 1);
    EXPECT_EQ(ktr7.settings.laser_intensity, 550);
    EXPECT_EQ(ktr7.settings.laser_duty_cycle, 205);
    EXPECT_EQ(ktr7.settings.laser_phase, -45);
    EXPECT_EQ(ktr7.settings.amplification, 25);
    // Each decoder key is one bit: x_plain sets 0x04 and y_swapped sets 0x20, together 0x24.
    EXPECT_EQ(ktr7.settings.decoder_configuration, 0x04 | 0x20);
    const DeviceDescription &other = backplane.devices[1];
    EXPECT_EQ(other.slot, 9);
    EXPECT_EQ(other.kind, ostrel::DeviceKind::kOther);
    // 4660 written in decimal is 0x1234.
    EXPECT_EQ(other.identification, 0x1234);
}

// Syntax errors carry a line and column. Errors in the content carry only the line of the
// offending key, with its path from the root, such as slots[1].clock_ppm.
TEST(Description, RefusesWhatIsWrongWithThePathAndLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The 300-x case: `{"slots": ["` is 12 characters, so the input ends at column 12 + 300 + 1 =
    // 313. The quoted text is cut to 70 x's and "...". A duplicate key, a slot number used twice
    // and keys outside a slot's kind are each refused rather than overwritten or ignored.
    const std::vector<Case> cases = {
        {"",
         "line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
        {"{\n  \"seed\": 1,\n}",
         "line 3, column 1: syntax error while parsing object key - unexpected '}'; expected "
         "string literal"},
        {"{ /* open comment",
         "line 1, column 18: syntax error while parsing object key - invalid "
         "comment; missing closing '*/'; last read: '{ /* open comment'; "
         "expected string literal"},
        {"{\n  \"seed\":\n  1e999}", "line 3: number overflow parsing '1e999'"},
        {"{\"slots\": [\"" + std::string(300, 'x'),
         "line 1, column 313: syntax error while parsing value - invalid string: missing closing "
         "quote; last read: '\"" +
             std::string(70, 'x') + "..."},
        {"[]", "line 1: the file = [] is not the description {...}"},
        {"{\"slot\": 1}", "line 1: slot is not a key of the description (seed, slots)"},
        {"{\"seed\": -1}", "line 1: seed = -1 is not a whole number from 0 to 4294967295"},
        {"{\"seed\": 1.5}", "line 1: seed = 1.5 is not a whole number from 0 to 4294967295"},
        {"{\"seed\": 1, \"seed\": 2}", "line 1: seed is given twice"},
        {"{\"slots\": {}}", "line 1: slots = {} is not a list [...]"},
        {"{\"slots\": [\n 3\n]}", "line 2: slots[0] = 3 is not a slot {...}"},
        {"{\"slots\": [{}]}", "line 1: slots[0] has no \"slot\""},
        {"{\"slots\": [{\"slot\": 256}]}",
         "line 1: slots[0].slot = 256 is not a whole number from 0 to 255"},
        {"{\"slots\": [\n  {\"slot\": 1},\n  {\"slot\": 1}\n]}",
         "line 3: slots[1].slot = 1 is not a slot of its own: slots[0] holds it"},
        {"{\"slots\": [\n  {\"slot\": 0},\n  {\"slot\": 1,\n   \"clock_ppm\": 2000000}]}",
         "line 4: slots[1].clock_ppm = 2000000 is not a number from -100000 to 100000 ppm"},
        {"{\"slots\": [{\"slot\": 0,\n \"colour\": \"red\"}]}",
         "line 2: slots[0].colour is not a key of a slot (slot, kind, identification, "
         "product_id, product_number, firmware_version, firmware_date, clock_ppm, uptime, live, "
         "readings, thermal, settings)"},
        {"{\"slots\": [{\"slot\": 0, \"kind\": \"ktr7\"}]}",
         "line 1: slots[0].kind = \"ktr7\" is not \"KTR-7\" or \"other\""},
        {"{\"slots\": [{\"slot\": 0, \"kind\": \"other\", \"live\": true}]}",
         "line 1: slots[0].live is not a key of a slot of kind other (slot, kind, "
         "identification)"},
        {"{\"slots\": [{\"slot\": 0, \"identification\": 1}]}",
         "line 1: slots[0].identification is only for a slot of kind other"},
        {"{\"slots\": [{\"slot\": 0, \"kind\": \"other\", \"identification\": 65536}]}",
         "line 1: slots[0].identification = 65536 is not a whole number from 0 to 65535"},
        {"{\"slots\": [{\"slot\": 0, \"live\": 1}]}",
         "line 1: slots[0].live = 1 is not true or false"},
        {"{\"slots\": [{\"slot\": 0, \"firmware_version\": \"2.3\"}]}",
         "line 1: slots[0].firmware_version = \"2.3\" is not a version \"M.mm\" (0.00 to 255.99)"},
        {"{\"slots\": [{\"slot\": 0, \"firmware_date\": \"2015-08-17 and more\"}]}",
         "line 1: slots[0].firmware_date = \"2015-08-17 and more\" is not a text of at most 16 "
         "bytes, without \\u0000"},
        {"{\"slots\": [{\"slot\": 0, \"product_id\": \"a\\u0000b\"}]}",
         "line 1: slots[0].product_id = \"a\\u0000b\" is not a text of at most 81 bytes, without "
         "\\u0000"},
        {"{\"slots\": [{\"slot\": 0, \"uptime\": -1}]}",
         "line 1: slots[0].uptime = -1 is not a number from 0 to 4294967295 s"},
        {"{\"slots\": [{\"slot\": 0,\n \"readings\": {\"5V\": {\"nominal\": 40}}}]}",
         "line 2: slots[0].readings.5V.nominal = 40 is not a number from 0 to 30 V"},
        {"{\"slots\": [{\"slot\": 0, \"readings\": {\"12V\": {}}}]}",
         "line 1: slots[0].readings.12V is not a key of the readings (5V, 3V, TEMP)"},
        {"{\"slots\": [{\"slot\": 0, \"thermal\": {\"time_constant\": 0}}]}",
         "line 1: slots[0].thermal.time_constant = 0 is not a number from 0.1 to 100000 s"},
        {"{\"slots\": [{\"slot\": 0, \"settings\": {\"laser_intensity\": 250}}]}",
         "line 1: slots[0].settings.laser_intensity = 250 is not a number from 1 to 200 %"},
        {"{\"slots\": [{\"slot\": 0, \"settings\": {\"laser_phase\": 180.5}}]}",
         "line 1: slots[0].settings.laser_phase = 180.5 is not a whole number from -180 to 180"},
        {"{\"slots\": [{\"slot\": 0, \"settings\": {\"decoder\": {\"z_plain\": true}}}]}",
         "line 1: slots[0].settings.decoder.z_plain is not a key of the decoder configuration "
         "(x_plain, y_plain, x_swapped, y_swapped)"},
    };
    for (const Case &c : cases) {
        BackplaneDescription backplane;
        // A fresh backplane per case. The case text is streamed so that a failure shows which
        // input it was.
        EXPECT_EQ(Describe(c.text, backplane), c.error) << c.text;
    }
}

// Nesting deeper than 64 levels is refused at the line where the 65th opens, before the reader's
// memory grows with it; a file of 120 KB of brackets took 1.4 GB and more before.
TEST(Description, RefusesNestingDeeperThanSixtyFourLevels) {
    // Builds `{"slots":` followed by levels-1 opening and levels-1 closing brackets. With the
    // outer object the depth is exactly `levels`: 64 passes and 65 is refused.
    const auto nested = [](std::size_t levels, const char *open, const char *close) {
        std::string text = "{\"slots\":\n";
        for (std::size_t i = 1; i < levels; ++i)
            text += open;
        for (std::size_t i = 1; i < levels; ++i)
            text += close;
        return text + "}";
    };
    const std::string too_deep = "line 2: the file nests objects and lists deeper than 64 levels";
    struct Case {
        std::string text;
        std::string error;
    };
    // At 64 levels the file parses and fails only because slots[0] is no slot, and the value
    // quoted in the message is cut short. The `[{"a":` case opens two levels per step, so it
    // passes the limit after 32 steps.
    const Case cases[] = {
        {nested(64, "[", "]"),
         "line 2: slots[0] = " + std::string(37, '[') + "... is not a slot {...}"},
        {nested(65, "[", "]"), too_deep},
        {nested(65, "{\"a\":", "}"), too_deep},
        {nested(120000, "[", "]"), too_deep},
        {nested(40000, "[{\"a\":", "}]"), too_deep},
    };
    for (const Case &c : cases) {
        BackplaneDescription backplane;
        // Only the first 80 characters are printed, since the inputs run to 120000 brackets.
        EXPECT_EQ(Describe(c.text, backplane), c.error) << c.text.substr(0, 80);
    }
}

// Precedence is per value, not per file. Slot 4 gets clock_ppm 10 from the file while slot 6 gets
// -3 from the variable. Uptime goes the other way: the variable's 100 for slot 4 and the file's 7
// for slot 6. The file's "missing": false lifts the variable's 3V for slot 4 only, and TEMP stays
// missing for both.
TEST(Description, TheFileWinsOverTheVariablesWhereBothGiveAValue) {
    const std::string path = WriteFile("description_over_variables.json", R"({
        "seed": 5,
        "slots": [ { "slot": 4, "clock_ppm": 10, "readings": { "3V": { "missing": false } } },
                   { "slot": 6, "uptime": 7, "live": false } ]
    })");
    const Config config = Parse({{"OSTREL_SIM_CONFIG", path},
                                 {"OSTREL_SIM_SLOT", "0,1"},
                                 {"OSTREL_SIM_CLOCK_PPM", "-3"},
                                 {"OSTREL_SIM_UPTIME", "100"},
                                 {"OSTREL_SIM_LIVE", "1"},
                                 {"OSTREL_SIM_SEED", "9"},
                                 {"OSTREL_SIM_MISSING", "3V,TEMP"}});
    ASSERT_EQ(config.error, "");
    EXPECT_EQ(config.sim.seed, 5u);
    // Slots 4 and 6 from the file replace the variable's 0 and 1 entirely, not merged.
    ASSERT_EQ(config.sim.devices.size(), 2u);  // the file's slots, not the variable's
    const DeviceDescription &four = config.sim.devices[0];
    const DeviceDescription &six = config.sim.devices[1];
    EXPECT_EQ(four.slot, 4);
    EXPECT_EQ(four.clock_ppm, 10.0);
    EXPECT_EQ(six.clock_ppm, -3.0);
    EXPECT_EQ(four.initial_uptime, 100.0);
    EXPECT_EQ(six.initial_uptime, 7.0);
    EXPECT_TRUE(four.live);
    EXPECT_FALSE(six.live);
    EXPECT_FALSE(four.reading(ReadingId::k3V).missing);
    EXPECT_TRUE(six.reading(ReadingId::k3V).missing);
    EXPECT_TRUE(four.reading(ReadingId::kTemperature).missing);
    // No product_number is given for slot 4, so it gets the default 7000127.
    EXPECT_EQ(four.ProductNumber(), 7000127u);

    // Without "slots", the variable's slots stay, with the file's seed.
    const std::string seed_only = WriteFile("description_seed_only.json", "{\"seed\": 3}");
    // The file has no "slots", so the variable's slots 0 and 1 stay while the file's seed 3
    // replaces the default.
    const Config kept = Parse({{"OSTREL_SIM_CONFIG", seed_only}, {"OSTREL_SIM_SLOT", "0,1"}});
    EXPECT_EQ(kept.sim.seed, 3u);
    EXPECT_EQ(kept.sim.devices.size(), 2u);
}

TEST(Description, AFileThatCannotBeUsedFailsOpenNamingIt) {
    const std::string bad =
        WriteFile("description_bad.json", "{\n \"slots\": [\n {\"slot\": 300}]}");
    ostrel::ResetInstance(Parse({{"OSTREL_SIM_CONFIG", bad}}));
    EXPECT_EQ(Ostrel_Open(), ostrel::kConfigError);
    EXPECT_STREQ(Ostrel_ErrorMessage(), "Invalid adapter configuration");
    EXPECT_EQ(std::string(Ostrel_IO_ErrorMessage()),
              "OSTREL_SIM_CONFIG='" + bad +
                  "', line 3: slots[0].slot = 300 is not a whole number from 0 to 255");

    const std::string missing = testing::TempDir() + "no_such_description.json";
    // rfind(prefix, 0) == 0 checks only the start. The operating system's reason after "cannot be
    // read: " is left unchecked. A missing file and a folder both fail the same way.
    EXPECT_EQ(Parse({{"OSTREL_SIM_CONFIG", missing}})
                  .error.rfind("OSTREL_SIM_CONFIG='" + missing + "' cannot be read: ", 0),
              0u);
    EXPECT_EQ(
        Parse({{"OSTREL_SIM_CONFIG", testing::TempDir()}})
            .error.rfind("OSTREL_SIM_CONFIG='" + testing::TempDir() + "' cannot be read: ", 0),
        0u);
}

#ifdef KTR7_SIMULATOR_DOC
// The documented example description, comments and all, is one the adapter takes.
TEST(Description, TheDocumentedExampleIsValid) {
    std::ifstream file(KTR7_SIMULATOR_DOC);
    std::stringstream document;
    document << file.rdbuf();
    const std::string text = document.str();
    // start + 9 skips the 9 characters of the opening fence line "```jsonc\n". The first closing
    // fence after it ends the example.
    const auto start = text.find("```jsonc\n");
    ASSERT_NE(start, std::string::npos);
    const auto end = text.find("```\n", start + 9);
    BackplaneDescription backplane;
    EXPECT_EQ(Describe(text.substr(start + 9, end - start - 9), backplane), "");
    // The documented example must describe at least two slots.
    EXPECT_GE(backplane.devices.size(), 2u);
}
#endif

}  // namespace
