// ktr7 as scripts run it, on the simulated adapter: every command in every format (JSON parsed),
// every exit status with nothing sent where nothing may be, a failing call's error line and
// flush, the question before the laser goes on, scans over several devices and over slots without
// an address, watches counted and ended by a signal, and metrics files that promtool accepts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using Env = std::map<std::string, std::string>;
using nlohmann::ordered_json;
using testsupport::ProcessResult;

// Macros defined outside this file, holding the paths of the program under test and of promtool.
const char kTool[] = KTR7_CLI_PROGRAM;
const char kPromtool[] = KTR7_PROMTOOL;

// The product text the simulated adapter gives, expected unchanged in info and get.
const char kProductId[] = "KTR-7 laser and PSD decoder module (simulated)";
// Every quantity's name, in the quantity table's order: the keys of "get" without names.
const std::vector<std::string> kAllNames = {"laser.state",
                                            "laser.intensity",
                                            "laser.duty-cycle",
                                            "laser.phase",
                                            "detector.amplification",
                                            "decoder.x.plain",
                                            "decoder.x.swapped",
                                            "decoder.y.plain",
                                            "decoder.y.swapped",
                                            "supply.5v",
                                            "supply.3v",
                                            "temperature",
                                            "clock.cpu",
                                            "clock.peripheral",
                                            "clock.adc",
                                            "clock.dac",
                                            "clock.memory",
                                            "uptime",
                                            "firmware.version",
                                            "firmware.date",
                                            "product.id",
                                            "product.number"};

// A file that cannot be opened reads as empty, because the failed insertion leaves the stream's
// text empty. Trace relies on this after Run has removed the old trace.
std::string ReadFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Splits at each '\n'. A final newline adds no empty line, and a '\r' would stay in its line.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Keys(const ordered_json &object) {
    std::vector<std::string> keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Each line of JSON Lines parsed.
std::vector<ordered_json> JsonLines(const std::string &text) {
    // A line that is not JSON makes parse throw, which fails the test at the point of the call.
    std::vector<ordered_json> objects;
    for (const std::string &line : Lines(text))
        objects.push_back(ordered_json::parse(line));
    return objects;
}

class Tool : public testing::Test {
  protected:
    void SetUp() override {
        // One folder per test: CTest runs them side by side.
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        // The suite and test name together keep every test, parameterised ones included, in its
        // own folder.
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised names
        dir_ = testing::TempDir() + "cli_program_" + name;
        // Leftovers of an earlier run are removed before the folder is made anew.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        trace_ = dir_ + "/trace.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Each run removes the old trace and points OSTREL_TRACE at it, so Trace then shows only this
    // run's calls, or nothing. The empty text passed on is the child's standard input, which is
    // therefore no terminal.
    ProcessResult Run(const std::vector<std::string> &args, Env env = {},
                      const testsupport::Redirection &redirection = {}) {
        std::filesystem::remove(trace_);
        env["OSTREL_TRACE"] = trace_;
        std::vector<std::string> argv = {"ktr7"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::RunProcess(kTool, argv, env, "", redirection);
    }

    // The adapter calls of the last run as the trace has them; empty when none was made.
    std::string Trace() const { return ReadFile(trace_); }
    // The trace writes bytes in upper case, as [0F], so case is ignored to let a pattern such as
    // [0e 01] match. Patterns are regular expressions and must escape their brackets.
    bool Sent(const std::string &pattern) const {
        return std::regex_search(Trace(), std::regex(pattern, std::regex::icase));
    }

    std::string dir_;
    std::string trace_;
};

// ---- Every command in every format ----

struct FormatCase {
    const char *what;
    std::vector<std::string> args;
    Env env;
    // The exit status the run must end with.
    int status;
    // For json, each line is parsed and compared with this line parsed, keys in order; otherwise
    // byte for byte.
    std::string out;
};

void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.what;
}

class EveryFormat : public Tool, public testing::WithParamInterface<FormatCase> {};

TEST_P(EveryFormat, PrintsTheRecord) {
    const FormatCase &c = GetParam();
    const ProcessResult r = Run(c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    // A run is compared as JSON whenever "json" is among its arguments, whether after --format or
    // elsewhere.
    const bool json = std::find(c.args.begin(), c.args.end(), "json") != c.args.end();
    if (!json) {
        EXPECT_EQ(r.out, c.out);
        return;
    }
    const std::vector<std::string> got = Lines(r.out);
    const std::vector<std::string> expected = Lines(c.out);
    // The line counts must agree first, so a missing or extra record is reported before any lines
    // are compared.
    ASSERT_EQ(got.size(), expected.size()) << r.out;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // ordered_json compares keys in their order too.
        EXPECT_EQ(ordered_json::parse(got[i]), ordered_json::parse(expected[i])) << got[i];
    }
}

// info's JSON record: the slot, whether a device is present, and the four identity fields, in that
// order.
const std::string kInfoJson = std::string("{\"slot\":0,\"present\":true,\"product.id\":\"") +
                              kProductId +
                              "\",\"product.number\":7000123,\"firmware.version\":\"2.03\","
                              "\"firmware.date\":\"2015-08-17\"}\n";
// A real, an integer clock, a switch, a signed angle and a text, asked in this order and printed
// in it.
const std::vector<std::string> kSome = {"temperature", "supply.5v",   "clock.cpu",
                                        "laser.state", "laser.phase", "firmware.version"};
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}
// The simulator reports the listed readings missing: 5V and TEMP make supply.5v and temperature
// null or empty.
const Env kMissing = {{"OSTREL_SIM_MISSING", "5V,TEMP"}};

// Options may stand before or after the command. Without a device, info still prints its record,
// with present false and nulls, yet ends with 4. A name asked twice is printed once. At slot 123,
// written 7Bh, the simulator's product number is 7000246, not slot 0's 7000123. set prints what
// the device holds: 12.3 for 12.25. A scan range may use the notations, as in 250-FFh. A scan that
// finds nothing prints nothing and still ends with 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, EveryFormat,
    testing::Values(
        FormatCase{"info json", {"--format", "json", "info"}, {}, 0, kInfoJson},
        FormatCase{"info csv",
                   {"info", "--format", "csv"},
                   {},
                   0,
                   std::string("slot,present,product.id,product.number,firmware.version,"
                               "firmware.date\n0,1,") +
                       kProductId + ",7000123,2.03,2015-08-17\n"},
        FormatCase{"info text",
                   {"info"},
                   {},
                   0,
                   std::string("slot              0\npresent           yes\nproduct.id        ") +
                       kProductId +
                       "\nproduct.number    7000123\nfirmware.version  2.03\n"
                       "firmware.date     2015-08-17\n"},
        FormatCase{"info json, no device",
                   {"--format", "json", "info"},
                   {{"OSTREL_SIM_SLOT", "none"}},
                   4,
                   "{\"slot\":0,\"present\":false,\"product.id\":null,\"product.number\":null,"
                   "\"firmware.version\":null,\"firmware.date\":null}\n"},
        FormatCase{"get json",
                   With({"--format", "json", "get"}, kSome),
                   {},
                   0,
                   "{\"slot\":0,\"temperature\":298.15,\"supply.5v\":5.012,\"clock.cpu\":48000000,"
                   "\"laser.state\":false,\"laser.phase\":0,\"firmware.version\":\"2.03\"}\n"},
        FormatCase{"get csv",
                   With({"--format", "csv", "get"}, kSome),
                   {},
                   0,
                   "slot,temperature,supply.5v,clock.cpu,laser.state,laser.phase,"
                   "firmware.version\n0,298.15,5.012,48000000,0,0,2.03\n"},
        FormatCase{"get text",
                   With({"get"}, kSome),
                   {},
                   0,
                   "slot              0\ntemperature       298.15 K\nsupply.5v         5.012 V\n"
                   "clock.cpu         48000000 Hz\nlaser.state       off\nlaser.phase       0 deg\n"
                   "firmware.version  2.03\n"},
        // The values alone, in the order asked, as i2cget prints just the value.
        FormatCase{"get value",
                   With({"--format", "value", "get"}, kSome),
                   {},
                   0,
                   "298.15\n5.012\n48000000\noff\n0\n2.03\n"},
        FormatCase{"get json, each name once",
                   {"--format", "json", "get", "supply.3v", "supply.3v"},
                   {},
                   0,
                   "{\"slot\":0,\"supply.3v\":3.301}\n"},
        FormatCase{"get json, missing",
                   {"--format", "json", "get", "supply.5v", "temperature", "supply.3v"},
                   kMissing,
                   0,
                   "{\"slot\":0,\"supply.5v\":null,\"temperature\":null,\"supply.3v\":3.301}\n"},
        FormatCase{"get csv, missing",
                   {"--format", "csv", "get", "supply.5v", "temperature", "supply.3v"},
                   kMissing,
                   0,
                   "slot,supply.5v,temperature,supply.3v\n0,,,3.301\n"},
        FormatCase{"get text, missing",
                   {"get", "supply.5v", "temperature"},
                   kMissing,
                   0,
                   "slot         0\nsupply.5v    n/a\ntemperature  n/a\n"},
        FormatCase{"get value, missing",
                   {"--format", "value", "get", "supply.5v", "temperature", "supply.3v"},
                   kMissing,
                   0,
                   "\n\n3.301\n"},
        FormatCase{"get json, slot 7Bh",
                   {"--slot", "7Bh", "--format", "json", "get", "product.number"},
                   {{"OSTREL_SIM_SLOT", "123"}},
                   0,
                   "{\"slot\":123,\"product.number\":7000246}\n"},
        // The device holds 12.25 % as 12.3 %: set prints what it holds.
        FormatCase{"set json",
                   {"--format", "json", "set", "laser.intensity", "12.25"},
                   {},
                   0,
                   "{\"slot\":0,\"laser.intensity\":12.3}\n"},
        FormatCase{"set csv",
                   {"set", "laser.phase", "-2Dh", "--format", "csv"},
                   {},
                   0,
                   "slot,laser.phase\n0,-45\n"},
        FormatCase{"set text",
                   {"set", "decoder.y.plain", "1"},
                   {},
                   0,
                   "slot             0\ndecoder.y.plain  on\n"},
        FormatCase{"set value, a flag by its word",
                   {"--format", "value", "set", "decoder.x.swapped", "on"},
                   {},
                   0,
                   "on\n"},
        FormatCase{
            "set value", {"set", "laser.intensity", "12.25", "--format", "value"}, {}, 0, "12.3\n"},
        FormatCase{"scan json",
                   {"--format", "json", "scan", "0-3"},
                   {},
                   0,
                   "{\"slot\":0,\"device\":\"KTR-7\"}\n"},
        FormatCase{"scan csv", {"--format", "csv", "scan", "0-3"}, {}, 0, "slot,device\n0,KTR-7\n"},
        FormatCase{
            "scan text", {"scan", "250-FFh"}, {{"OSTREL_SIM_SLOT", "255"}}, 0, "slot 255: KTR-7\n"},
        FormatCase{"scan json, nothing found",
                   {"--format", "json", "scan"},
                   {{"OSTREL_SIM_SLOT", "none"}},
                   0,
                   ""}));

TEST_F(Tool, GetWithoutNamesReadsEveryQuantityAtItsResolution) {
    // The simulated uptime starts from 5.012 s.
    const ProcessResult r = Run({"--format", "json", "get"}, {{"OSTREL_SIM_UPTIME", "5.012"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const ordered_json object = ordered_json::parse(r.out);
    std::vector<std::string> keys = {"slot"};
    keys.insert(keys.end(), kAllNames.begin(), kAllNames.end());
    // slot comes first, then every quantity in the table's order.
    EXPECT_EQ(Keys(object), keys);
    // No binary float's digits: 5.012, never 5.011999893188477.
    EXPECT_FALSE(std::regex_search(r.out, std::regex("[0-9]\\.[0-9]{4,}"))) << r.out;
    // The uptime may have grown past its start by the time it is read, so only its lower bound is
    // fixed.
    EXPECT_GE(object["uptime"].get<double>(), 5.012);
    EXPECT_EQ(object["product.id"], kProductId);
}

// ---- Exit statuses ----

struct StatusCase {
    const char *what;
    std::vector<std::string> args;
    Env env;
    int status;
    std::string err;  // a regular expression standard error must match from its start
    bool calls;       // whether any adapter call may be made
    bool output;      // whether a result is printed
};

// A text as a regular expression that matches it alone.
std::string Literally(const std::string &text) {
    // Each regular-expression special character gets a backslash before it: $& is the whole match,
    // so "." becomes "\.".
    static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, kSpecial, R"(\$&)");
}

// A usage error: the line that names the problem, then where the help is, and nothing more.
std::string Usage(const std::string &problem, const std::string &command = "") {
    // A usage error's whole text, made literal and closed by $; since matching starts at the
    // beginning, nothing may follow the help line. Usage("VALUE is required", "set") expects
    // "ktr7: VALUE is required", then "Try 'ktr7 set --help' for more information.".
    return Literally("ktr7: " + problem + "\nTry 'ktr7 " + (command.empty() ? "" : command + " ") +
                     "--help' for more information.\n") +
           "$";
}

void PrintTo(const StatusCase &c, std::ostream *os) {
    *os << c.what;
}

class ExitStatus : public Tool, public testing::WithParamInterface<StatusCase> {};

TEST_P(ExitStatus, EndsWithItsStatusAndMessage) {
    const StatusCase &c = GetParam();
    const ProcessResult r = Run(c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    // match_continuous anchors the expression at the start of standard error. Cases without a
    // closing $ fix only that start, as the failed temperature read's error prefix does.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err), std::regex_constants::match_continuous))
        << r.err;
    // Whether anything was printed must agree with output.
    EXPECT_EQ(!r.out.empty(), c.output) << r.out;
    // Run removed the old trace, so an empty one means no adapter call was made at all.
    if (!c.calls) {
        EXPECT_EQ(Trace(), "") << "no adapter call";
    }
}

// 0 is success, and also help. 1 is a failing adapter call, a failed flush (which still leaves the
// record printed), or an adapter whose version word 0x0200 is shown as 2.00 against the expected
// 1.xx. 2 is a usage error or switching the laser on without a terminal, each before any call. 3
// is a refused value, with nothing sent. 4 is no device at the slot, which only calls can find, so
// those cases may make them.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ExitStatus,
    testing::Values(
        StatusCase{"success", {"get", "temperature"}, {}, 0, "$", true, true},
        StatusCase{"open fails",
                   {"get"},
                   {{"OSTREL_FAULT", "open"}},
                   1,
                   "Error at Ostrel_Open: Injected fault, I/O Error Message: .*\n$",
                   true,
                   false},
        StatusCase{"adapter version 2",
                   {"get"},
                   {{"OSTREL_VERSION", "0x0200"}},
                   1,
                   "ktr7: the adapter library Ostrel has version 2.00, expected 1.xx\n$",
                   true,
                   false},
        StatusCase{"a reading fails",
                   {"get", "supply.5v", "temperature"},
                   {{"OSTREL_FAULT", "receive:0x08"}},
                   1,
                   "Error at KTR_7_GetTemp: ",
                   true,
                   false},
        StatusCase{"the first flush fails",
                   {"get", "temperature"},
                   {{"OSTREL_FAULT", "flush@1"}},
                   1,
                   "Error at Ostrel_Flush_LPT: ",
                   true,
                   true},
        StatusCase{"no command",
                   {},
                   {},
                   2,
                   Usage("no command given: info, get, set, scan, watch or metrics"),
                   false,
                   false},
        StatusCase{"unknown command",
                   {"frobnicate"},
                   {},
                   2,
                   Usage("'frobnicate' is not a command: info, get, set, scan, watch or metrics"),
                   false,
                   false},
        StatusCase{"unknown name",
                   {"get", "laser.colour"},
                   {},
                   2,
                   Usage("NAME: 'laser.colour' is not a quantity's name", "get"),
                   false,
                   false},
        StatusCase{"unknown option",
                   {"--colour", "get"},
                   {},
                   2,
                   Usage("unknown option '--colour'", "get"),
                   false,
                   false},
        StatusCase{"an argument too many",
                   {"info", "extra"},
                   {},
                   2,
                   Usage("unexpected argument 'extra'", "info"),
                   false,
                   false},
        StatusCase{"unknown format",
                   {"--format", "xml", "get"},
                   {},
                   2,
                   Usage("--format: 'xml' is not a format: text, json, csv or value", "get"),
                   false,
                   false},
        StatusCase{
            "slot 256",
            {"--slot", "256", "get"},
            {},
            2,
            Usage("--slot: '256' is not a QMB slot from 0 to 255 (123, 7Bh or 1111011b)", "get"),
            false,
            false},
        StatusCase{"reversed range",
                   {"scan", "9-3"},
                   {},
                   2,
                   Usage("FIRST-LAST: '9-3' is not a slot range FIRST-LAST within 0-255", "scan"),
                   false,
                   false},
        StatusCase{"negative interval",
                   {"watch", "--interval", "-1"},
                   {},
                   2,
                   Usage("--interval: '-1' is not a number of seconds from 0 to 86400", "watch"),
                   false,
                   false},
        StatusCase{"count 0",
                   {"watch", "--count", "0"},
                   {},
                   2,
                   Usage("--count: '0' is not a number of samples, 1 or more", "watch"),
                   false,
                   false},
        StatusCase{
            "set of a read-only name",
            {"set", "uptime", "5"},
            {},
            2,
            Usage("NAME: 'uptime' is not a setting's name (a quantity that can be written)", "set"),
            false,
            false},
        StatusCase{"set without a value",
                   {"set", "laser.phase"},
                   {},
                   2,
                   Usage("VALUE is required", "set"),
                   false,
                   false},
        StatusCase{"values alone of a series",
                   {"--format", "value", "watch", "--count", "1"},
                   {},
                   2,
                   Usage("watch does not take --format value (get and set do)", "watch"),
                   false,
                   false},
        StatusCase{"values alone of info",
                   {"info", "--format", "value"},
                   {},
                   2,
                   Usage("info does not take --format value (get and set do)", "info"),
                   false,
                   false},
        StatusCase{"laser on without a terminal",
                   {"set", "laser.state", "on"},
                   {},
                   2,
                   "ktr7: switching the laser on needs --yes when standard input is not a "
                   "terminal; nothing sent\n$",
                   false,
                   false},
        StatusCase{"intensity above its range",
                   {"set", "laser.intensity", "100.1"},
                   {},
                   3,
                   "ktr7: value '100.1' refused: laser.intensity takes a decimal number from 1 "
                   "to 100 %; nothing sent\n$",
                   false,
                   false},
        StatusCase{"phase wrapped around",
                   {"set", "laser.phase", "FFFFFF4Ch"},
                   {},
                   3,
                   "ktr7: value 'FFFFFF4Ch' refused",
                   false,
                   false},
        StatusCase{"not a number",
                   {"set", "detector.amplification", "lots"},
                   {},
                   3,
                   "ktr7: value 'lots' refused",
                   false,
                   false},
        StatusCase{"no device",
                   {"get"},
                   {{"OSTREL_SIM_SLOT", "none"}},
                   4,
                   "ktr7: no KTR-7 at slot 0\n$",
                   true,
                   false},
        StatusCase{"another slot",
                   {"--slot", "5", "set", "laser.phase", "0"},
                   {},
                   4,
                   "ktr7: no KTR-7 at slot 5\n$",
                   true,
                   false},
        StatusCase{"help", {"get", "--help"}, {}, 0, "$", false, true}));

// A pipeline whose reader has gone (| head -c1) ends ktr7 quietly by SIGPIPE, as a Unix filter
// ends; any other output that cannot be written is a failure with its line.
TEST_F(Tool, AClosedPipeEndsItBySigpipeAndOtherOutputFailuresAreStatusOne) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        testsupport::Redirection redirection;
        int status;
        std::string err;
    };
    // Five samples without a pause, so the writes follow one another quickly after the reader has
    // gone.
    const std::vector<std::string> watch = {"watch", "uptime", "--count", "5", "--interval", "0"};
    // An end by SIGPIPE is expected as 128 plus the signal's number, the form shells give.
    // /dev/full fails each write with "No space left on device", and with SIGPIPE ignored the
    // write fails with "Broken pipe". Both end with 1 and name the error, while an ended pipeline
    // ends the run silently.
    const Case cases[] = {
        {"get, pipeline ended", {"get"}, testsupport::OutputToPipelineEnded(), 128 + SIGPIPE, ""},
        {"watch, pipeline ended", watch, testsupport::OutputToPipelineEnded(), 128 + SIGPIPE, ""},
        {"get, full disk",
         {"get"},
         testsupport::OutputTo("/dev/full"),
         1,
         "ktr7: cannot write standard output: No space left on device\n"},
        {"watch, full disk", watch, testsupport::OutputTo("/dev/full"), 1,
         "ktr7: cannot write standard output: No space left on device\n"},
        {"get, SIGPIPE ignored",
         {"get"},
         testsupport::OutputReaderGone(),
         1,
         "ktr7: cannot write standard output: Broken pipe\n"},
    };
    for (const Case &c : cases) {
        // No extra environment; only the redirection of standard output differs between cases.
        const ProcessResult r = Run(c.args, {}, c.redirection);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST_F(Tool, AFailedCallIsNamedWithTheAdaptersTextsThenTheBuffersAreFlushed) {
    // The fault fails the receive that follows the code 0x08, the temperature read, and sets both
    // texts, which the error line quotes as its message and its I/O message.
    const ProcessResult r =
        Run({"get", "temperature", "uptime"}, {{"OSTREL_FAULT", "receive:0x08"},
                                               {"OSTREL_FAULT_MESSAGE", "Bus stuck"},
                                               {"OSTREL_FAULT_IO_MESSAGE", "no acknowledge"}});
    EXPECT_EQ(r.status, 1);
    // Nothing is printed: the failure stops the run before uptime is read or the record is
    // written.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error at KTR_7_GetTemp: Bus stuck, I/O Error Message: no acknowledge\n");
    // After the failed call the flush, then nothing (the trace's second column is the call).
    const std::string trace = Trace();
    // The tabs on both sides pin the text to the call column and the result column, here -99.
    const auto failed = trace.find("\tOstrel_Receive(1, ->, 2, 1)\t-99\t");
    ASSERT_NE(failed, std::string::npos) << trace;
    std::vector<std::string> calls;
    // The trace from the failed line on: rfind finds the newline before it, and one past that is
    // the line's start.
    for (const std::string &line : Lines(trace.substr(trace.rfind('\n', failed) + 1))) {
        // Skipping the time column leaves the call; the function name ends at its '('.
        const std::string call = line.substr(line.find('\t') + 1);
        calls.push_back(call.substr(0, call.find('(')));
    }
    // Only the failed receive and one flush appear: no uptime read is attempted.
    EXPECT_EQ(calls, (std::vector<std::string>{"Ostrel_Receive", "Ostrel_Flush_LPT"}));
}

// ---- The laser switched on ----

constexpr char kLaserOnWrite[] = "Ostrel_Send\\(1, \\[0e 01\\], 2, 1\\)";

TEST_F(Tool, LaserOnWithoutATerminalNeedsYes) {
    // Run's standard input is not a terminal, so without --yes the run ends with 2 and the write
    // is never sent.
    ProcessResult r = Run({"set", "laser.state", "on"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(Sent(kLaserOnWrite));
    r = Run({"--yes", "--format", "json", "set", "laser.state", "on"});
    EXPECT_EQ(r.status, 0) << r.err;
    // JSON reports the switch as true.
    EXPECT_EQ(ordered_json::parse(r.out), ordered_json::parse(R"({"slot":0,"laser.state":true})"));
    EXPECT_TRUE(Sent(kLaserOnWrite)) << Trace();
    // Switching it off is no risk: no question, no --yes.
    EXPECT_EQ(Run({"set", "laser.state", "off"}).status, 0);
}

struct Answer {
    // What reaches the terminal, ending in \r for the Enter key; sent says whether the laser-on
    // write must appear in the trace.
    const char *typed;
    int status;
    bool sent;
};

class LaserQuestion : public Tool, public testing::WithParamInterface<Answer> {};

TEST_P(LaserQuestion, OnATerminalOnlyYesSwitchesTheLaserOn) {
    const Answer &answer = GetParam();
    // The program runs with its input on a terminal, so it asks instead of refusing; "1" switches
    // the laser on just as "on" does.
    testsupport::Child terminal(kTool, {"ktr7", "set", "laser.state", "1"},
                                {{"OSTREL_TRACE", trace_}}, testsupport::OnTerminal());
    // The answer is typed only once the question is on screen, and the output seen so far is
    // printed if the question never comes.
    ASSERT_TRUE(terminal.WaitForOutput("Switch the laser on at slot 0? [y/N] "))
        << terminal.output();
    terminal.Type(answer.typed);
    EXPECT_EQ(terminal.Wait(), answer.status) << terminal.output();
    EXPECT_EQ(Sent(kLaserOnWrite), answer.sent) << Trace();
}

// Any refusal ends with 3, the status of a refused value, and leaves the write unsent; \x04 alone
// is Ctrl+D at the start of the line.
const Answer kAnswers[] = {
    {"y\r", 0, true},
    {"YES\r", 0, true},
    {"  Yes \r", 0, true},
    // Anything else, the end of the input (Ctrl+D) too, leaves the laser off.
    {"\r", 3, false},
    {"n\r", 3, false},
    {" y e s \r", 3, false},
    {"\x04", 3, false},
};

INSTANTIATE_TEST_SUITE_P(Answers, LaserQuestion, testing::ValuesIn(kAnswers));

// ---- Scans ----

TEST_F(Tool, ScanFindsEveryDevice) {
    // The simulator takes a comma-separated list of occupied slots.
    const Env several = {{"OSTREL_SIM_SLOT", "0,5,9"}};
    ProcessResult r = Run({"--format", "json", "scan", "0-15"}, several);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> slots;
    for (const ordered_json &found : JsonLines(r.out)) {
        EXPECT_EQ(found["device"], "KTR-7");
        slots.push_back(found["slot"].get<int>());
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 5, 9}));
    // A range includes both its ends: 5-9 finds 5 and 9.
    r = Run({"--format", "csv", "scan", "5-9"}, several);
    EXPECT_EQ(r.out, "slot,device\n5,KTR-7\n9,KTR-7\n");

    // A device of another kind answers, but is no KTR-7.
    const std::string description = testing::TempDir() + "cli_scan_other_kind.json";
    // The temporary stream is flushed and closed at the end of the statement, before the run reads
    // the file.
    std::ofstream(description)
        << R"({ "slots": [ { "slot": 2, "kind": "other" }, { "slot": 4 } ] })";
    r = Run({"--format", "csv", "scan", "0-7"}, {{"OSTREL_SIM_CONFIG", description}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "slot,device\n2,other\n4,KTR-7\n");
    // The file lies outside the test's folder, which TearDown removes, so it is removed here.
    std::remove(description.c_str());
}

struct ScanCase {
    const char *what;
    const char *fault;
    int status;
    const char *err;
};

void PrintTo(const ScanCase &c, std::ostream *os) {
    *os << c.what;
}

class ScanOf : public Tool, public testing::WithParamInterface<ScanCase> {};

// The device sits in slot 0: the adapter's first two probes are slot 0's (its own and the device
// library's), the third is slot 1's.
TEST_P(ScanOf, SlotsWithoutAddressAreNoFailureButAFailedProbeIs) {
    const ScanCase &c = GetParam();
    // Each case injects its fault into the adapter's checks.
    const ProcessResult r = Run({"--format", "json", "scan", "0-3"}, {{"OSTREL_FAULT", c.fault}});
    EXPECT_EQ(r.status, c.status);
    // The device at slot 0 is found in every case, before any fault takes effect.
    EXPECT_EQ(r.out, "{\"slot\":0,\"device\":\"KTR-7\"}\n");
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
}

// The third check is slot 1's and the fourth is slot 2's. A result of -11 from the third check on
// means no address on this bus: slots 1-3 merge into one line and the scan ends with 0. A -11 from
// only the fourth check names only slot 2. An injected fault at the third check ends with 1 and an
// error line.
INSTANTIATE_TEST_SUITE_P(
    Probes, ScanOf,
    testing::Values(ScanCase{"no address", "check@3+=-11", 0,
                             "ktr7: slots 1-3: no address on this bus, not probed\n"},
                    ScanCase{"one slot without address", "check@4=-11", 0,
                             "ktr7: slot 2: no address on this bus, not probed\n"},
                    ScanCase{"a failed probe", "check@3", 1,
                             "Error at Ostrel_Check: Injected fault, I/O Error Message: .*\n"}));

// ---- Watches ----

const std::regex kIsoTime("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z");

TEST_F(Tool, WatchCountInCsv) {
    // Three samples, 0.05 s apart.
    const ProcessResult r = Run({"--format", "csv", "watch", "temperature", "uptime", "--count",
                                 "3", "--interval", "0.05"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // The header and three rows.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "time,elapsed,slot,temperature,uptime");
    double previous = -1.0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch row;
        // Each row holds the time, elapsed with three decimals, slot 0, the simulated 298.15, and
        // an uptime with three decimals.
        ASSERT_TRUE(std::regex_match(
            lines[i], row, std::regex("([^,]+),([0-9]+\\.[0-9]{3}),0,298\\.15,[0-9]+\\.[0-9]{3}")))
            << lines[i];
        EXPECT_TRUE(std::regex_match(row[1].str(), kIsoTime)) << row[1];
        const double elapsed = std::stod(row[2]);
        // elapsed must rise strictly from sample to sample, starting above -1.
        EXPECT_GT(elapsed, previous);
        previous = elapsed;
    }
}

TEST_F(Tool, WatchCountInText) {
    // Text has no header: one line per sample.
    const ProcessResult r = Run({"watch", "supply.3v", "--count", "2", "--interval", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    for (const std::string &line : lines) {
        EXPECT_TRUE(std::regex_match(
            line, std::regex("time=[-0-9T:.]+Z  elapsed=[0-9]+\\.[0-9]{3} s  slot=0  "
                             "supply.3v=3.301 V")))
            << line;
    }
}

TEST_F(Tool, WatchCountInJsonLinesToAFile) {
    const std::string file = dir_ + "/watch.jsonl";
    // With --output the samples go to the file, and standard output stays empty.
    const ProcessResult r = Run({"--format", "json", "watch", "supply.3v", "--count", "2",
                                 "--interval", "0", "--output", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<ordered_json> samples = JsonLines(ReadFile(file));
    ASSERT_EQ(samples.size(), 2u);
    for (const ordered_json &sample : samples) {
        EXPECT_EQ(Keys(sample), (std::vector<std::string>{"time", "elapsed", "slot", "supply.3v"}));
        EXPECT_TRUE(std::regex_match(sample["time"].get<std::string>(), kIsoTime));
        EXPECT_EQ(sample["supply.3v"], 3.301);
    }
}

TEST_F(Tool, WatchGoesOnAfterAFailedReading) {
    // The fault fails the second receive after 0x05, the uptime read, so only the second sample is
    // hit.
    const ProcessResult r = Run(
        {"--format", "json", "watch", "uptime", "temperature", "--count", "3", "--interval", "0"},
        {{"OSTREL_FAULT", "receive:0x05@2"}});
    // The watch goes on but ends with 1, naming the uptime read's failure once.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(r.err, std::regex("Error at KTR_7_GetUptime: [^\n]*\n"))) << r.err;
    const std::vector<ordered_json> samples = JsonLines(r.out);
    ASSERT_EQ(samples.size(), 3u) << r.out;
    EXPECT_TRUE(samples[0]["uptime"].is_number());
    // The failed reading is null in its sample, while the other quantity is still read.
    EXPECT_TRUE(samples[1]["uptime"].is_null());
    EXPECT_EQ(samples[1]["temperature"], 298.15);
    EXPECT_TRUE(samples[2]["uptime"].is_number());
}

class WatchStoppedBy : public Tool, public testing::WithParamInterface<int> {};

TEST_P(WatchStoppedBy, SignalEndsItWithTheLastLineComplete) {
    // A slow bus, so that the signal is likely to come while a sample is under way.
    testsupport::Child watch(kTool, {"ktr7", "--format", "csv", "watch", "--interval", "0"},
                             {{"OSTREL_BUS_KHZ", "10"}});
    // Waits for the header plus two samples before the signal, so the watch is under way.
    ASSERT_TRUE(watch.WaitUntil([&] {
        return std::count(watch.output().begin(), watch.output().end(), '\n') >= 3;
    })) << watch.output();
    watch.Signal(GetParam());
    // Either signal ends the watch as an ordinary end, with 0 and no error text.
    EXPECT_EQ(watch.Wait(), 0) << watch.errors();
    EXPECT_EQ(watch.errors(), "");
    const std::string &out = watch.output();
    // The output ends in a newline, and every line has the header's number of commas: no sample
    // was cut off.
    ASSERT_EQ(out.back(), '\n');
    const std::vector<std::string> lines = Lines(out);
    const long columns = std::count(lines[0].begin(), lines[0].end(), ',');
    for (const std::string &line : lines)
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), columns) << line;
}

const int kStoppingSignals[] = {
    SIGTERM,
    SIGINT,
};

INSTANTIATE_TEST_SUITE_P(Signals, WatchStoppedBy, testing::ValuesIn(kStoppingSignals),
                         [](const testing::TestParamInfo<int> &test) {
                             return std::string(test.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

// ---- Metrics ----

struct MetricsCase {
    const char *what;
    std::vector<std::string> extra;
    Env env;
    int status;
    std::vector<std::string> present;  // series the file holds
    std::vector<std::string> absent;   // text the file must not hold
};

void PrintTo(const MetricsCase &c, std::ostream *os) {
    *os << c.what;
}

class Metrics : public Tool, public testing::WithParamInterface<MetricsCase> {};

TEST_P(Metrics, FilePassesPromtool) {
    const MetricsCase &c = GetParam();
    const std::string file = dir_ + "/ktr7.prom";
    // metrics takes the path to write as its argument; each case adds its own options.
    std::vector<std::string> args = {"--slot", "0", "metrics", file};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessResult r = Run(args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string text = ReadFile(file);
    // promtool reads the metrics text from its standard input.
    const ProcessResult check =
        testsupport::RunProcess(kPromtool, {"promtool", "check", "metrics"}, {}, text);
    EXPECT_EQ(check.status, 0) << check.out << check.err << text;
    for (const std::string &series : c.present)
        EXPECT_NE(text.find("\n" + series + "\n"), std::string::npos) << series << "\n" << text;
    for (const std::string &part : c.absent)
        EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    // The file was renamed into place: nothing else is left in its folder.
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
        files.emplace_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Only the metrics file and the trace are left: the temporary file was renamed.
    EXPECT_EQ(files, (std::vector<std::string>{"ktr7.prom", "trace.txt"}));
}

// The device case shows Celsius, hertz, the intensity as a ratio of 0.500, and the amplification
// at one decimal. Missing readings drop their series, also with --count 2 and --interval 0. A
// failed receive after 0x09, the CPU clock, ends with 1, but the file is still written, with up 1
// and without that series. Without a device the file holds up 0 and no readings, and the run ends
// with 4.
INSTANTIATE_TEST_SUITE_P(
    Files, Metrics,
    testing::Values(MetricsCase{"device",
                                {},
                                {},
                                0,
                                {"ktr7_up{slot=\"0\"} 1",
                                 "ktr7_supply_volts{slot=\"0\",rail=\"5v\"} 5.012",
                                 "ktr7_temperature_celsius{slot=\"0\"} 25.00",
                                 "ktr7_clock_hertz{slot=\"0\",clock=\"memory\"} 96000000",
                                 "ktr7_laser_enabled{slot=\"0\"} 0",
                                 "ktr7_laser_intensity_ratio{slot=\"0\"} 0.500",
                                 "ktr7_detector_amplification{slot=\"0\"} 1.0"},
                                {}},
                    MetricsCase{"missing readings",
                                {"--count", "2", "--interval", "0"},
                                kMissing,
                                0,
                                {"ktr7_supply_volts{slot=\"0\",rail=\"3v\"} 3.301"},
                                {"rail=\"5v\"", "temperature"}},
                    MetricsCase{"failed reading",
                                {},
                                {{"OSTREL_FAULT", "receive:0x09"}},
                                1,
                                {"ktr7_up{slot=\"0\"} 1"},
                                {"clock=\"cpu\""}},
                    MetricsCase{"no device",
                                {},
                                {{"OSTREL_SIM_SLOT", "none"}},
                                4,
                                {"ktr7_up{slot=\"0\"} 0"},
                                {"ktr7_supply", "ktr7_uptime"}}));

// What stands at the metrics file's path: a regular file is replaced, and a link is followed to
// the file it leads to, which is replaced in its own folder; anything else is refused before the
// device is asked, and left as it was.
TEST_F(Tool, MetricsReplaceAFileOrWhereALinkLeadsAndRefuseAnythingElse) {
    namespace fs = std::filesystem;
    // Each kind of non-regular entry the metrics path may meet is made in one folder, and the
    // link's target is placed in another.
    const std::string metrics = dir_ + "/metrics";
    const std::string managed = dir_ + "/managed";
    fs::create_directory(metrics);
    fs::create_directory(managed);
    ASSERT_EQ(::mkfifo((metrics + "/fifo.prom").c_str(), 0600), 0);
    fs::create_directory(metrics + "/folder.prom");
    // Binding makes the socket file at the path; the socket stays open until the end of the test.
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = metrics + "/socket.prom";
    // The path must fit in sun_path with room left for its terminating zero, which the zeroed
    // address supplies.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // Making a character device needs privileges the test may lack, so its case is added only when
    // the device was made.
    const bool device =
        ::mknod((metrics + "/null.prom").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // A relative link, resolved from the metrics folder to managed/ktr7.prom, which holds "old".
    ASSERT_EQ(::symlink("../managed/ktr7.prom", (metrics + "/link.prom").c_str()), 0);
    std::ofstream(managed + "/ktr7.prom") << "old\n";

    struct Case {
        std::string name;
        int status;
        std::string err;
    };
    std::vector<Case> cases = {
        {"link.prom", 0, ""},
        {"fifo.prom", 1, "it is a FIFO"},
        {"folder.prom", 1, "it is a folder"},
        {"socket.prom", 1, "it is a socket"},
    };
    if (device) cases.push_back({"null.prom", 1, "it is a character device"});
    for (const Case &c : cases) {
        const std::string path = metrics + "/" + c.name;
        // lstat does not follow links, so for the link its own entry is compared.
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0) << c.name;
        const ProcessResult r = Run({"metrics", path});
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status != 0) {
            EXPECT_EQ(r.err,
                      "ktr7: cannot write " + path + ": " + c.err + ", not a regular file\n");
            // A refused path is refused before any adapter call, so the trace is empty.
            EXPECT_EQ(Trace(), "") << c.name << ": nothing asked of the device";
        }
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << c.name;
        // The same type and inode mean nothing was put in the entry's place; this holds for the
        // link too, whose target alone was replaced.
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    }
    ::close(server);
    // The link's target now holds the new metrics in place of its old text.
    EXPECT_NE(ReadFile(managed + "/ktr7.prom").find("\nktr7_up{slot=\"0\"} 1\n"),
              std::string::npos);
    // Each temporary file went where its file is, and was renamed or removed.
    std::vector<std::string> files;
    for (const std::string &folder : {metrics, managed}) {
        for (const auto &entry : fs::directory_iterator(folder))
            files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {"fifo.prom", "folder.prom", "ktr7.prom", "link.prom",
                                         "socket.prom"};
    // null.prom sorts after link.prom, at index 4.
    if (device) expected.insert(expected.begin() + 4, "null.prom");
    EXPECT_EQ(files, expected);
}

// A watch streams into what its --output opens: a FIFO and a character device are written to,
// a link is followed; a folder is refused.
TEST_F(Tool, AWatchWritesIntoAFifoADeviceOrWhereALinkLeads) {
    const std::vector<std::string> watch = {
        "--format", "csv", "watch", "supply.3v", "--count", "2", "--interval", "0", "--output"};
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening non-blocking returns at once, and a FIFO that has a reader lets the program's open
    // for writing proceed without waiting.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ProcessResult r = Run(With(watch, {fifo}));
    EXPECT_EQ(r.status, 0) << r.err;
    char received[4096];
    // The program has ended, but its lines wait in the FIFO until read; 4096 bytes holds a header
    // and two rows.
    const ssize_t got = ::read(reader, received, sizeof received);
    ::close(reader);
    ASSERT_GT(got, 0);
    // The header and two rows.
    EXPECT_EQ(Lines(std::string(received, static_cast<std::size_t>(got))).size(), 3u);

    // A character device is written to as well.
    EXPECT_EQ(Run(With(watch, {"/dev/null"})).status, 0);

    const std::string target = dir_ + "/samples.csv";
    // The old text is longer than the new, so three lines afterwards show the file was truncated,
    // not overwritten in place.
    std::ofstream(target) << "old, and longer than what replaces it, which it must not outlast\n";
    ASSERT_EQ(::symlink("samples.csv", (dir_ + "/link.csv").c_str()), 0);
    r = Run(With(watch, {dir_ + "/link.csv"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The link stays a link: the file was written through it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/link.csv"));
    const std::vector<std::string> lines = Lines(ReadFile(target));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "time,elapsed,slot,supply.3v");

    r = Run(With(watch, {dir_}));
    EXPECT_EQ(r.status, 1);
    // A folder is refused with the system's reason.
    EXPECT_EQ(r.err, "ktr7: cannot create " + dir_ + ": Is a directory\n");
}

// A full disk, a small tmpfs filled up (where the test may mount one, as root): reads go on,
// since the state file that holds every device is not written when the adapter opens, and a
// write fails as documented.
TEST_F(Tool, OnAFullDiskReadsGoOnAndAWriteFailsAsDocumented) {
    const std::string disk = dir_ + "/disk";
    std::filesystem::create_directory(disk);
    // Mounting needs root; elsewhere the test is skipped. A 64 KiB tmpfs fills quickly.
    if (::mount("ktr7-full-disk", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    // The destructor detaches the mount however the test ends, including an assertion's early
    // return.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string state = disk + "/state.json";
    const Env env = {{"OSTREL_SIM_STATE", state}};
    // The first set creates the state file and its lock while space is still left.
    ASSERT_EQ(Run({"set", "laser.intensity", "55"}, env).status, 0);  // the file and its lock
    const int filler = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    // Writes go on until one fails or writes nothing, by which point the tmpfs is full.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);

    ProcessResult r = Run({"--format", "value", "get", "laser.intensity"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    // A read still gives the intensity set before: opening the adapter writes nothing to the full
    // disk.
    EXPECT_EQ(r.out, "55.0\n");
    r = Run({"set", "laser.intensity", "60"}, env);
    EXPECT_EQ(r.status, 1);
    // The set fails because the simulator cannot write its state file's .tmp copy, and the error
    // line carries both of its texts.
    EXPECT_EQ(r.err,
              "Error at KTR_7_SetLaserIntensity: Simulator state not saved, I/O Error "
              "Message: OSTREL_SIM_STATE='" +
                  state + "' cannot be written: " + state + ".tmp: No space left on device\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
