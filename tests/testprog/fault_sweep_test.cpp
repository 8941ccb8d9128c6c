// Every command key, and every adapter call that command makes, failed once through the
// simulated adapter's fault injection, with the real program: exactly one error line naming
// the function that failed, the flush right after it, nothing of the command's result, no device
// write after a failed read, and the key loop carrying on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

// Path of the program under test, taken from the build's KTR7_TEST_PROGRAM definition; each case
// starts it afresh.
const char kProgram[] = KTR7_TEST_PROGRAM;

// One case of the sweep: keys are typed, then "?" is appended to show that the key loop still
// reads input.
struct Fault {
    const char *keys;      // what the operator types for the command
    // Passed on as OSTREL_FAULT; without an '@' the test appends "@1", while "send:0x13@2" keeps
    // its own count and fails the second 0x13 send.
    const char *rule;      // the adapter call that fails: its first occurrence
    const char *function;  // the name the error line must give
    // Searched in every output line; no line may match it, so the failed command printed nothing
    // of its success.
    const char *result;    // a line the command prints only when it succeeds (a regular expression)
};

// Used by googletest to print the parameter in failure messages, e.g. "o getslot".
void PrintTo(const Fault &f, std::ostream *os) {
    *os << f.keys << " " << f.rule;
}

// The "k" and "c" rows list every call those keys make, all sharing one result line, so a fault in
// any one of them must suppress the whole printout; the decoder rows tell the read from the write
// only by which 0x13 send fails.
const Fault kFaults[] = {
    {"o", "getslot", "Ostrel_GetSlot", "^QMB slot number: [0-9A-F]"},
    {"O5\n", "setslot", "Ostrel_SetSlot", "^QMB slot number set"},
    {"q", "check", "KTR_7_Check", "^Device (found|not found)|^Scan finished"},
    {"q", "send:0x00", "KTR_7_Check", "^Device (found|not found)|^Scan finished"},
    {"q", "receive:0x00", "KTR_7_Check", "^Device (found|not found)|^Scan finished"},
    {"d", "send:0x04", "KTR_7_FW_Date", "^Firmware date:"},
    {"D", "receive:0x04", "KTR_7_FW_Date", "^Firmware date:"},
    {"v", "send:0x03", "KTR_7_FW_Ver", "^Firmware version:"},
    {"V", "receive:0x03", "KTR_7_FW_Ver", "^Firmware version:"},
    {"p", "send:0x01", "KTR_7_Prod_ID", "^Product identification:"},
    {"P", "receive:0x01", "KTR_7_Prod_ID", "^Product identification:"},
    {"n", "send:0x02", "KTR_7_Prod_No", "^Product number:"},
    {"N", "receive:0x02", "KTR_7_Prod_No", "^Product number:"},
    {"u", "send:0x05", "KTR_7_GetUptime", "^Uptime:"},
    {"u", "receive:0x05", "KTR_7_GetUptime", "^Uptime:"},
    {"U\x1b", "send:0x05", "KTR_7_GetUptime", "^Device uptime: [0-9]"},
    {"U\x1b", "receive:0x05", "KTR_7_GetUptime", "^Device uptime: [0-9]"},
    {"k", "send:0x06", "KTR_7_Get5V", "^5V:"},
    {"k", "receive:0x06", "KTR_7_Get5V", "^5V:"},
    {"k", "send:0x07", "KTR_7_Get3V", "^5V:"},
    {"k", "receive:0x07", "KTR_7_Get3V", "^5V:"},
    {"K", "send:0x08", "KTR_7_GetTemp", "^5V:"},
    {"K", "receive:0x08", "KTR_7_GetTemp", "^5V:"},
    {"c", "send:0x09", "KTR_7_GetClkCPU", "^CPU:"},
    {"c", "receive:0x09", "KTR_7_GetClkCPU", "^CPU:"},
    {"c", "send:0x0A", "KTR_7_GetClkPer", "^CPU:"},
    {"c", "receive:0x0A", "KTR_7_GetClkPer", "^CPU:"},
    {"c", "send:0x0B", "KTR_7_GetClkADC", "^CPU:"},
    {"c", "receive:0x0B", "KTR_7_GetClkADC", "^CPU:"},
    {"c", "send:0x0C", "KTR_7_GetClkDAC", "^CPU:"},
    {"c", "receive:0x0C", "KTR_7_GetClkDAC", "^CPU:"},
    {"C", "send:0x0D", "KTR_7_GetClkMem", "^CPU:"},
    {"C", "receive:0x0D", "KTR_7_GetClkMem", "^CPU:"},
    {"l", "send:0x0E", "KTR_7_GetLaserState", "^Laser state:"},
    {"l", "receive:0x0E", "KTR_7_GetLaserState", "^Laser state:"},
    {"L1\n", "send:0x0E", "KTR_7_SetLaserState", "^Laser state set"},
    {"i", "send:0x0F", "KTR_7_GetLaserIntensity", "^Laser intensity:"},
    {"i", "receive:0x0F", "KTR_7_GetLaserIntensity", "^Laser intensity:"},
    {"I50\n", "send:0x0F", "KTR_7_SetLaserIntensity", "^Laser intensity set"},
    {"h", "send:0x10", "KTR_7_GetLaserDC", "^Laser duty cycle:"},
    {"h", "receive:0x10", "KTR_7_GetLaserDC", "^Laser duty cycle:"},
    {"H20\n", "send:0x10", "KTR_7_SetLaserDC", "^Laser duty cycle set"},
    {"s", "send:0x11", "KTR_7_GetLaserPhase", "^Laser phase:"},
    {"s", "receive:0x11", "KTR_7_GetLaserPhase", "^Laser phase:"},
    {"S-45\n", "send:0x11", "KTR_7_SetLaserPhase", "^Laser phase set"},
    {"a", "send:0x12", "KTR_7_GetDetectorAmplification", "^Detector amplification:"},
    {"a", "receive:0x12", "KTR_7_GetDetectorAmplification", "^Detector amplification:"},
    {"A10\n", "send:0x12", "KTR_7_SetDetectorAmplification", "^Detector amplification set"},
    {"t", "send:0x13", "KTR_7_GetDecoderConfiguration", "^Decoder configuration:"},
    {"t", "receive:0x13", "KTR_7_GetDecoderConfiguration", "^Decoder configuration:"},
    {"T0\n2\n", "send:0x13@1", "KTR_7_GetDecoderConfiguration", "^Decoder configuration set"},
    {"T0\n2\n", "receive:0x13", "KTR_7_GetDecoderConfiguration", "^Decoder configuration set"},
    {"T1\n3\n", "send:0x13@2", "KTR_7_SetDecoderConfiguration", "^Decoder configuration set"},
};

// Parameterised only by Fault; it holds no state of its own.
class FaultSweep : public testing::TestWithParam<Fault> {};

// Splits on '\n' with getline, so text ending in a newline gives no empty last line and empty text
// gives no lines.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_P(FaultSweep, OneErrorLineThenTheFlushAndTheKeyLoopGoesOn) {
    const Fault &fault = GetParam();
    // The process id keeps parallel runs from sharing a trace file; the file is removed once read.
    const std::string trace =
        testing::TempDir() + "fault_sweep_" + std::to_string(getpid()) + ".txt";
    std::string rule = fault.rule;
    // E.g. "getslot" becomes "getslot@1", so only the first occurrence of that call fails.
    if (rule.find('@') == std::string::npos) rule += "@1";
    // Debug mode, so that the confirmations of the set commands count as results too; "?"
    // afterwards shows that the key loop goes on.
    const auto run = testsupport::RunProcess(
        kProgram, {kProgram, "-d"},
        {{"OSTREL_FAULT", rule}, {"OSTREL_FAULT_MESSAGE", "Injected"}, {"OSTREL_TRACE", trace}},
        std::string(fault.keys) + "?");
    // The error must be reported on stdout and the program must still exit normally.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> lines = Lines(run.out);
    std::vector<std::size_t> errors;
    // Collects the indices of the lines carrying an error report, so the lines that follow it can
    // be checked by position.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("Error at ") != std::string::npos) errors.push_back(i);
    }
    // ASSERT rather than EXPECT, because errors[0] is indexed below.
    ASSERT_EQ(errors.size(), 1u) << run.out;
    const std::string &error = lines[errors[0]];
    // "Injected" comes from OSTREL_FAULT_MESSAGE; the function name proves the error is attributed
    // to the call that failed.
    const std::string expected = "Error at " + std::string(fault.function) +
                                 ": Injected, I/O Error Message: injected failure of ";
    EXPECT_NE(error.find(expected), std::string::npos) << error;
    // Both flush lines must exist before lines[errors[0] + 2] is read.
    ASSERT_LT(errors[0] + 2, lines.size());
    EXPECT_EQ(lines[errors[0] + 1], "Flushing communication buffers of the Ostrel adapter...");
    EXPECT_EQ(lines[errors[0] + 2], "Communication buffers of the Ostrel adapter were flushed");

    const std::regex result(fault.result);
    for (const std::string &line : lines)
        EXPECT_FALSE(std::regex_search(line, result)) << line;

    // The help a second time: the "?" after the command was taken.
    const std::string help = "Press (if not explicitly specified";
    const auto first = run.out.find(help);
    // A second match after the first shows that the appended "?" was read after the failed
    // command.
    EXPECT_NE(run.out.find(help, first + 1), std::string::npos);
    EXPECT_NE(run.out.find("Program finished"), std::string::npos);

    // After a failed read of the decoder's configuration nothing is written to it.
    std::ifstream file(trace);
    std::stringstream calls;
    calls << file.rdbuf();
    // The file is removed before the check, so a failing expectation does not leave it behind.
    std::remove(trace.c_str());
    // Only the cases whose failing call is the decoder read: the trace must show no
    // "Ostrel_Send(1, [13 " entry, meaning no write to the decoder after the read failed.
    if (std::string(fault.function) == "KTR_7_GetDecoderConfiguration") {
        EXPECT_EQ(calls.str().find("Ostrel_Send(1, [13 "), std::string::npos) << calls.str();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultSweep, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault> &test) {
                             // Keys and rule, with every character that is not alphanumeric
                             // replaced by '_'; the cast to unsigned char keeps isalnum defined
                             // for bytes above 127.
                             std::string name =
                                 std::string(test.param.keys) + "_" + test.param.rule;
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             // The index keeps names unique, e.g. "U\x1b" and "send:0x05" give
                             // "U__send_0x05_15".
                             return name + "_" + std::to_string(test.index);
                         });

}  // namespace
