// ktr7 as a script runs it: the whole process of one "ktr7 get" on the simulated adapter, from
// the start of the process to its end (loading both libraries, the start-up, the presence check,
// the readings and the output), with the output going to /dev/null.
//   GetOne   ktr7 --format json get temperature
//   GetAll   ktr7 --format json get (every quantity)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Runs ktr7 with args to its end; false unless it ended with status 0.
bool RunTool(const std::vector<const char *> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("ktr7"));
    for (const char *arg : args)
        argv.push_back(const_cast<char *>(arg));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, KTR7_CLI_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void Run(benchmark::State &state, const std::vector<const char *> &args) {
    // The simulated adapter as it starts by default: no fault, no trace, no emulated bus time.
    for (const char *name : {"OSTREL_FAULT", "OSTREL_BUS_KHZ", "OSTREL_TRACE", "OSTREL_SIM_SLOT",
                             "OSTREL_SIM_MISSING", "OSTREL_BUS"}) {
        unsetenv(name);
    }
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
