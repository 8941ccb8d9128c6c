// The platform interface on POSIX systems.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform.h"

namespace ktr7cli {
namespace {

// The signals that ask a watch to stop, once TakeStopRequests has blocked them; empty before.
sigset_t g_stop_signals;
bool g_taking_stop_requests = false;
bool g_stop_requested = false;

}  // namespace

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

void TakeStopRequests() {
    // Blocked, the signals stay pending until sigtimedwait takes them in WaitForStop: they never
    // interrupt a device call or a write, and no handler runs at an awkward moment.
    sigemptyset(&g_stop_signals);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler != SIG_IGN) sigaddset(&g_stop_signals, signal_number);
    }
    sigprocmask(SIG_BLOCK, &g_stop_signals, nullptr);
    g_taking_stop_requests = true;
}

bool WaitForStop(std::chrono::nanoseconds timeout) {
    if (g_stop_requested) return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero()));
        timespec wait{static_cast<time_t>(left.count() / 1000000000),
                      static_cast<long>(left.count() % 1000000000)};
        if (!g_taking_stop_requests) {
            // Interrupted sleeps (a signal with a handler) go on for the time left.
            if (nanosleep(&wait, nullptr) == 0 || errno != EINTR) return false;
            continue;
        }
        if (sigtimedwait(&g_stop_signals, nullptr, &wait) > 0) {
            g_stop_requested = true;
            return true;
        }
        if (errno != EINTR) return false;  // EAGAIN: the time is up
    }
}

std::tm UtcTime(std::time_t t) {
    std::tm utc{};
    gmtime_r(&t, &utc);
    return utc;
}

}  // namespace ktr7cli
