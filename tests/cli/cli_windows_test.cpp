// ktr7.exe on Windows, on the simulated adapter: JSON on standard output, the metrics file replaced
// over an existing one (which a plain rename refuses on Windows), the laser question refused
// without a console, and a watch ended by Ctrl+Break with its last line complete.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/windows_child.h"

namespace {

const char kTool[] = KTR7_CLI_PROGRAM;

using testsupport::ReadFileText;
using testsupport::TempPath;

// ktr7.exe with the arguments.
class Tool : public testsupport::WindowsChild {
  public:
    explicit Tool(const std::string &arguments, DWORD flags = 0)
        : WindowsChild(kTool, "ktr7.exe " + arguments, nullptr, nullptr, flags) {}
};

TEST(Tool, PrintsJson) {
    Tool tool("--format json get temperature supply.5v");
    ASSERT_TRUE(tool.started()) << kTool;
    EXPECT_EQ(tool.Wait(), 0) << tool.Output();
    EXPECT_EQ(nlohmann::json::parse(tool.Output()),
              nlohmann::json::parse(R"({"slot":0,"temperature":298.15,"supply.5v":5.012})"));
}

TEST(Tool, ReplacesAnExistingMetricsFile) {
    const std::string file = TempPath("prom");  // exists, empty
    Tool tool("metrics \"" + file + "\" --count 2 --interval 0");
    ASSERT_TRUE(tool.started()) << kTool;
    EXPECT_EQ(tool.Wait(), 0) << tool.Output();
    const std::string metrics = ReadFileText(file);
    EXPECT_EQ(metrics.find('\r'), std::string::npos);  // Prometheus' line ends
    EXPECT_NE(metrics.find("\nktr7_up{slot=\"0\"} 1\n"), std::string::npos) << metrics;
    DeleteFileA(file.c_str());
}

// A scheduled task without a console may have NUL, a character device, as its standard input:
// no one there to answer, so switching the laser on is refused as from a pipe, and nothing asked.
TEST(Tool, LaserOnWithNulAsInputIsRefusedWithoutAQuestion) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    testsupport::WindowsChild tool(kTool, "ktr7.exe set laser.state on", nul);
    ASSERT_TRUE(tool.started()) << kTool;
    EXPECT_EQ(tool.Wait(), 2) << tool.Output();
    EXPECT_EQ(tool.Output(),
              "ktr7: switching the laser on needs --yes when standard input is not a terminal; "
              "nothing sent\r\n");
}

TEST(Tool, CtrlBreakEndsAWatchWithItsLastLineComplete) {
    Tool tool("--format csv watch temperature --interval 0.05", CREATE_NEW_PROCESS_GROUP);
    ASSERT_TRUE(tool.started()) << kTool;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::string output; std::count(output.begin(), output.end(), '\n') < 3;
         output = tool.Output()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << output;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, tool.id())) {
        GTEST_SKIP() << "no console to send Ctrl+Break through (error " << GetLastError() << ")";
    }
    EXPECT_EQ(tool.Wait(), 0) << tool.Output();
    const std::string output = tool.Output();
    ASSERT_GE(output.size(), 2u);
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
}

}  // namespace
