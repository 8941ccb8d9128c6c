// The platform interface on Windows.
#include <windows.h>

#include <io.h>

#include <cstring>

#include "platform.h"

namespace ktr7cli {
namespace {

// Set by the console's control handler, which runs on a thread of its own.
HANDLE g_stop_event = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // the default action
    SetEvent(g_stop_event);
    return TRUE;  // handled: the process goes on to finish its sample
}

}  // namespace

bool StandardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

void TakeStopRequests() {
    // Manual reset: once requested, a stop stays requested for every later wait.
    g_stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_stop_event != nullptr) SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool WaitForStop(std::chrono::nanoseconds timeout) {
    // Whole milliseconds, rounded up: a wait never ends before its time.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const DWORD wait = ms < 0 ? 0 : ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
    if (g_stop_event == nullptr) {
        Sleep(wait);
        return false;
    }
    return WaitForSingleObject(g_stop_event, wait) == WAIT_OBJECT_0;
}

std::tm UtcTime(std::time_t t) {
    std::tm utc{};
    gmtime_s(&utc, &t);
    return utc;
}

std::string TemporaryPathBeside(const std::string &path) {
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
    return path.substr(0, name) + "." + path.substr(name) + "." + std::to_string(ProcessId()) +
           ".tmp";
}

long ProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

bool SyncFile(std::FILE *file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

std::string RenameReplacing(const std::string &from, const std::string &to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return "";
    }
    const DWORD error = GetLastError();
    char text[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason.empty() ? "Windows error " + std::to_string(error) : reason;
}

std::string ErrorText(int error_number) {
    return std::strerror(error_number);
}

}  // namespace ktr7cli
