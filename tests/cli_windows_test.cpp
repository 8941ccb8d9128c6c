// ktr7.exe on Windows, on the simulated adapter: JSON on standard output, the metrics file replaced
// over an existing one (which a plain rename refuses on Windows), and a watch ended by
// Ctrl+Break with its last line complete.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

constexpr DWORD kRunLimitMs = 20000;  // far longer than any of these runs takes
const char kTool[] = KTR7_CLI_PROGRAM;

std::string TempPath(const char *prefix) {
    char directory[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    GetTempFileNameA(directory, prefix, 0, path);
    return path;
}

std::string ReadFileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ktr7.exe with the arguments, its standard output and error going to a file.
class Tool {
  public:
    // Creates the output file with an inheritable handle so the child can write to it.
    // CREATE_ALWAYS empties the file TempPath made, and FILE_SHARE_READ lets Output read it while
    // the child is still writing.
    explicit Tool(const std::string &arguments, DWORD flags = 0) : output_path_(TempPath("out")) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE output = CreateFileA(output_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        // Standard error goes to the same handle, so refusals and error messages show up in Output
        // next to the normal output.
        startup.hStdError = output;
        std::string command = "ktr7.exe " + arguments;
        // The fifth argument, TRUE, lets the inheritable output handle reach the child.
        started_ = CreateProcessA(kTool, command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                  nullptr, &startup, &process_) != 0;
        // The child has its own copy of the handle by now, so the parent's copy can be closed
        // without stopping the child's writes.
        CloseHandle(output);
    }
    // Ends a child that is still running, so a hung run does not outlive its test.
    ~Tool() {
        if (!started_) return;
        TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        DeleteFileA(output_path_.c_str());
    }
    Tool(const Tool &) = delete;
    Tool &operator=(const Tool &) = delete;

    bool started() const { return started_; }
    DWORD id() const { return process_.dwProcessId; }

    // The exit status once the program has ended, -1 if it is still running.
    int Wait() const {
        // A timeout or a failed wait returns -1, which no expected exit status equals.
        if (WaitForSingleObject(process_.hProcess, kRunLimitMs) != WAIT_OBJECT_0) return -1;
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return static_cast<int>(status);
    }

    // Reads the whole file again on each call, so the output can be polled while the child runs.
    std::string Output() const { return ReadFileText(output_path_); }

  private:
    std::string output_path_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

TEST(Tool, PrintsJson) {
    Tool tool("--format json get temperature supply.5v");
    ASSERT_TRUE(tool.started()) << kTool;
    EXPECT_EQ(tool.Wait(), 0) << tool.Output();
    // Compares the parsed values, so key order and spacing in the child's output do not matter.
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

TEST(Tool, CtrlBreakEndsAWatchWithItsLastLineComplete) {
    // A new process group lets GenerateConsoleCtrlEvent address the child by its process id,
    // without the break reaching the test itself.
    Tool tool("--format csv watch temperature --interval 0.05", CREATE_NEW_PROCESS_GROUP);
    ASSERT_TRUE(tool.started()) << kTool;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls until at least three newlines have appeared, so the watch is running before it is
    // interrupted.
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
    // A final "\r\n" shows the watch was stopped between lines rather than in the middle of one.
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
}

}  // namespace
