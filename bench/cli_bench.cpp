// ktr7 as a script runs it: the whole process of one "ktr7 get" on the simulated adapter, from
// the start of the process to its end (loading both libraries, the start-up, the presence check,
// the readings and the output), with the output going to /dev/null.
//   GetOne   ktr7 --format json get temperature
//   GetAll   ktr7 --format json get (every quantity)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

// Runs ktr7 with args to its end, on the simulated adapter as it starts by default (no fault, no
// trace, no emulated bus time); false unless it ended with status 0.
bool RunTool(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"ktr7"};
    argv.insert(argv.end(), args.begin(), args.end());
    const testsupport::Redirection dropped = testsupport::OutputTo("/dev/null");
    return testsupport::RunProcess(KTR7_CLI_PROGRAM, argv, {}, {}, dropped).status == 0;
}

void Run(benchmark::State &state, const std::vector<std::string> &args) {
    for (auto _ : state) {
        if (!RunTool(args)) {
            state.SkipWithError("ktr7 failed");
            break;
        }
    }
}

void GetOne(benchmark::State &state) {
    Run(state, {"--format", "json", "get", "temperature"});
}
BENCHMARK(GetOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void GetAll(benchmark::State &state) {
    Run(state, {"--format", "json", "get"});
}
BENCHMARK(GetAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
