// KTR-7-Test as a whole, on a pseudo-terminal that the benchmark plays:
//   IdleKeyLoop        processor time the waiting key loop uses over 10 s, and the program's
//                      largest resident memory;
//   DisplayStart       how long the continuous display takes from the key to its first value,
//                      with a terminal that answers cursor position queries and with one that
//                      never does (the bounded wait the program then spends once).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::Child;

// KTR-7-Test on a pseudo-terminal of its own, the display in place as on an operator's terminal.
Child Start() {
    return Child(KTR7_TEST_PROGRAM, {"KTR-7-Test", "-q"}, {{"TERM", "xterm"}},
                 testsupport::OnTerminal());
}

// The cursor's column after text, from column: printable bytes move it on, a line end puts it
// back to 1, escape sequences (ESC [ ... final byte) do not move it.
int ColumnAfter(const std::string &text, int column) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            for (i += 2; i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E); ++i) {
            }
        } else if (c == '\n' || c == '\r') {
            column = 1;
        } else if (c >= 0x20 && c != 0x7F) {
            ++column;
        }
    }
    return column;
}

// Reads the program's output for up to timeout; answers position queries when asked to, with the
// column the output has left the cursor in, as a terminal does. Stops early once until appears.
void Drain(Child &child, Clock::duration timeout, bool answer_queries,
           const std::string &until = "") {
    const std::size_t start = child.output().size();
    std::size_t seen = start;
    int column = 1;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline &&
           (until.empty() || child.output().find(until, start) == std::string::npos)) {
        if (!child.Read(5)) continue;
        const std::string text = child.output().substr(seen);
        seen = child.output().size();
        column = ColumnAfter(text, column);
        if (answer_queries && text.find("\x1b[6n") != std::string::npos) {
            child.Type("\x1b[1;" + std::to_string(column) + "R");
        }
    }
}

// Esc ends the program; one that has not ended 200 ms later is killed.
rusage Stop(Child &child) {
    child.Type("\x1b");
    if (child.Wait(200) < 0) {
        child.Signal(SIGKILL);
        child.Wait(-1);
    }
    return child.usage();
}

double Seconds(const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

void IdleKeyLoop(benchmark::State &state) {
    constexpr auto kIdle = std::chrono::seconds(10);
    rusage usage{};
    for (auto _ : state) {
        Child child = Start();
        Drain(child, kIdle, true);
        usage = Stop(child);
    }
    const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / 10.0;
    state.counters["max_resident_KiB"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(IdleKeyLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void DisplayStart(benchmark::State &state) {
    const bool answering = state.range(0) != 0;
    double milliseconds = 0.0;
    for (auto _ : state) {
        Child child = Start();
        Drain(child, std::chrono::milliseconds(300), answering);  // started and waiting
        const auto pressed = Clock::now();
        child.Type("U");
        // The first value goes to the uptime column (16) after the three labels.
        Drain(child, std::chrono::seconds(5), answering, "\x1b[16G");
        milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
        Stop(child);
    }
    state.counters["ms_to_first_value"] = milliseconds;
}
BENCHMARK(DisplayStart)
    ->ArgName("terminal_answers")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
