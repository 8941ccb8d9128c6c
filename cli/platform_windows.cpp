// The platform interface on Windows.
#include <windows.h>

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

// A console, as KTR-7-Test tells it: _isatty holds for any character device, NUL too, which a
// scheduled task without a console may have as its input.
bool StandardInputIsTerminal() {
    DWORD mode = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    return input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0;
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

}  // namespace ktr7cli
