// The continuous uptime display's query rate against the simulated adapter, as the program
// runs it: the POSIX console with its 1 ms pauses (standard input a pipe that stays silent until
// it ends, standard output a pseudo-terminal of 100 columns, so that the values are written in
// place), the device library and the simulated bus at a given clock, with the live model and a
// clock error on or off. Counters: queries per second, the limit 1 / (1 ms + the query's time on
// the bus), their ratio, and what a pass takes beyond those two (rest_us). And the simulator's own
// cost per query, without the library and the adapter in front of it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "KTR-7.h"
#include "Ostrel.h"
#include "console/posix_console.h"
#include "instance.h"
#include "sim_backplane.h"
#include "uptime_display.h"

namespace {

constexpr auto kRunTime = std::chrono::seconds(3);

// The uptime query's bit-times: the code sent, then 6 answer bytes read back.
constexpr double kUptimeQueryBits = ostrel::ReadCommandBits() + ostrel::ReadAnswerBits(6);

// Standard input and output replaced for one run, put back afterwards. What the display writes
// to the terminal is read and dropped as it comes.
class Redirected {
  public:
    Redirected() : saved_in_(dup(0)), saved_out_(dup(1)) {
        if (pipe(keys_) != 0) keys_[0] = keys_[1] = -1;
        dup2(keys_[0], 0);
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        int screen = -1;
        if (openpty(&terminal_, &screen, nullptr, nullptr, &size) == 0) {
            dup2(screen, 1);
            close(screen);
        }
        setenv("TERM", "xterm", 1);
        reader_ = std::thread([this] {
            char chunk[4096];
            pollfd fd{terminal_, POLLIN, 0};
            while (poll(&fd, 1, -1) > 0 && read(terminal_, chunk, sizeof chunk) > 0) {
            }
        });
    }
    ~Redirected() {
        dup2(saved_in_, 0);
        dup2(saved_out_, 1);  // the last reference to the terminal's side: the reader ends
        reader_.join();
        for (const int fd : {saved_in_, saved_out_, keys_[0], keys_[1], terminal_})
            if (fd >= 0) close(fd);
    }
    Redirected(const Redirected &) = delete;
    Redirected &operator=(const Redirected &) = delete;
    // Ends the keys' input, which ends the display as Esc does. A lone Esc would cost the run the
    // 30 ms the console waits for the rest of a key's escape sequence, 1 % of its time.
    void EndKeys() {
        close(keys_[1]);
        keys_[1] = -1;
    }

  private:
    int saved_in_;
    int saved_out_;
    int keys_[2] = {-1, -1};
    int terminal_ = -1;
    std::thread reader_;
};

// A backplane of one KTR-7, with the live model and a clock error of 1000 ppm when live.
ostrel::Config Backplane(bool live, uint32_t bus_khz = 0) {
    ostrel::Config config;
    config.sim.bus_khz = bus_khz;
    config.sim.devices[0].live = live;
    config.sim.devices[0].clock_ppm = live ? 1000.0 : 0.0;
    return config;
}

void UptimeDisplayRate(benchmark::State &state) {
    const auto bus_khz = static_cast<uint32_t>(state.range(0));
    const ostrel::Config config = Backplane(state.range(1) != 0, bus_khz);
    ktr7test::UptimeDisplayRun run;
    for (auto _ : state) {
        ostrel::ResetInstance(config);
        Ostrel_Open();
        Redirected redirected;
        ktr7test::PosixConsole console;
        ktr7test::Program program{console, ktr7test::Level::kQuiet};
        std::thread esc([&redirected] {
            std::this_thread::sleep_for(kRunTime);
            redirected.EndKeys();
        });
        run = ktr7test::RunUptimeDisplay(program);
        esc.join();
    }
    const double rate = run.queries * 1000.0 / run.elapsed_ms;
    const double bus_seconds = bus_khz ? kUptimeQueryBits / (bus_khz * 1000.0) : 0.0;
    const double limit = 1.0 / (0.001 + bus_seconds);
    state.counters["queries_per_s"] = rate;
    state.counters["limit_per_s"] = limit;
    state.counters["ratio"] = rate / limit;
    // What a pass takes beyond its pause and the query's bus time, in microseconds.
    state.counters["rest_us"] = (1.0 / rate - 1.0 / limit) * 1e6;
}

// One uptime query through the library and the simulated adapter, bus emulation off.
void UptimeQueryOnSimulator(benchmark::State &state) {
    ostrel::ResetInstance(Backplane(state.range(0) != 0));
    Ostrel_Open();
    double seconds = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KTR_7_GetUptime(&seconds));
        benchmark::DoNotOptimize(seconds);
    }
}
BENCHMARK(UptimeQueryOnSimulator)->ArgName("live")->Arg(0)->Arg(1);

// The simulator alone answering one read: the code sent, the answer received.
void SimulatorAnswer(benchmark::State &state) {
    const auto code = static_cast<uint8_t>(state.range(0));
    const ostrel::Config config = Backplane(state.range(1) != 0);
    ostrel::SimulatedBackplane backplane(config.sim);
    backplane.Open();
    uint8_t answer[6];
    const auto size = static_cast<int32_t>(ktr7::AnswerSize(static_cast<ktr7::Code>(code)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(backplane.Send(0, &code, 1, false));
        benchmark::DoNotOptimize(backplane.Receive(0, code, answer, size, false));
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(SimulatorAnswer)
    ->ArgNames({"code", "live"})
    ->Args({0x05, 0})  // the uptime
    ->Args({0x05, 1})
    ->Args({0x08, 0})  // the temperature
    ->Args({0x08, 1});

BENCHMARK(UptimeDisplayRate)
    ->ArgNames({"bus_kHz", "live"})
    ->Args({0, 0})
    ->Args({100, 0})
    ->Args({400, 0})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
