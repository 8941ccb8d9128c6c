/*
 * Starts a program as a Windows child process and sends its standard error into a new temporary
 * file, and its standard output too unless the test passes a handle. The test reads that file back
 * whole each time it polls. The constructor hands the handles over and closes the test's copies.
 * The destructor ends the process and deletes the file. Wait and OutputReaches share one time
 * limit.
 */
#include "support/windows_child.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace testsupport {
namespace {

// The single limit for both Wait and OutputReaches: 20 seconds.
constexpr DWORD kRunLimitMs = 20000;

// With inheritance on, CreateProcessA passes only handles flagged inheritable, and a handle the
// test made may lack that flag.
HANDLE Inheritable(HANDLE handle) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

}  // namespace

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

WindowsChild::WindowsChild(const char *program, std::string command_line, HANDLE input,
                           HANDLE standard_output, DWORD creation_flags)
    : output_path_(TempPath("out")) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The security attributes make this handle inheritable. FILE_SHARE_READ lets Output read while
    // the child still writes, and CREATE_ALWAYS empties the file that TempPath created.
    HANDLE output = CreateFileA(output_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input ? Inheritable(input) : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = standard_output ? Inheritable(standard_output) : output;
    startup.hStdError = output;
    started_ = CreateProcessA(program, command_line.data(), nullptr, nullptr, TRUE, creation_flags,
                              nullptr, nullptr, &startup, &process_) != 0;
    // The child now holds its own copies, so closing these leaves the program alone to decide when
    // its input ends. They are closed even when the start failed.
    CloseHandle(output);
    if (input) CloseHandle(input);
    if (standard_output) CloseHandle(standard_output);
}

WindowsChild::~WindowsChild() {
    if (!started_) return;
    TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    DeleteFileA(output_path_.c_str());
}

bool WindowsChild::Running() const {
    return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

int WindowsChild::Wait() const {
    if (WaitForSingleObject(process_.hProcess, kRunLimitMs) != WAIT_OBJECT_0) return -1;
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return static_cast<int>(status);
}

std::string WindowsChild::Output() const {
    return ReadFileText(output_path_);
}

bool WindowsChild::OutputReaches(const std::string &text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
    while (Output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace testsupport
