// Housekeeping, clock and uptime commands: supply voltages and temperature, the five clock
// frequencies, and the device's uptime once or continuously (uptime_display.cpp).
#include <array>

#include "KTR-7.h"
#include "commands.h"
#include "output.h"
#include "quantities.h"
#include "uptime_display.h"
#include "uptime_format.h"

namespace ktr7test {
namespace {

// The debug header of the uptime once and of the continuous display alike.
constexpr char kGettingUptime[] = "Getting uptime:\n";

// A reading the device does not have shows as n/a.
bool Available(float value) {
    return !ktr7::IsMissingMeasurement(static_cast<double>(value));
}

struct Query {
    const char *function;  // its name on the failure path
    int32_t (*get)(float *);
};

// Each query in turn; false, after the failure path, at the first that fails.
template <std::size_t N>
bool QueryAll(Program &program, const std::array<Query, N> &queries, std::array<float, N> &values) {
    for (std::size_t i = 0; i < N; ++i) {
        if (queries[i].get(&values[i]) != 0) {
            Fail(program, queries[i].function);
            return false;
        }
    }
    return true;
}

const std::array<Query, 3> kHousekeeping = {{
    {"KTR_7_Get5V", [](float *v) { return KTR_7_Get5V(v); }},
    {"KTR_7_Get3V", [](float *v) { return KTR_7_Get3V(v); }},
    {"KTR_7_GetTemp", [](float *v) { return KTR_7_GetTemp(v); }},
}};

const std::array<Query, 5> kClocks = {{
    {"KTR_7_GetClkCPU", [](float *v) { return KTR_7_GetClkCPU(v); }},
    {"KTR_7_GetClkPer", [](float *v) { return KTR_7_GetClkPer(v); }},
    {"KTR_7_GetClkADC", [](float *v) { return KTR_7_GetClkADC(v); }},
    {"KTR_7_GetClkDAC", [](float *v) { return KTR_7_GetClkDAC(v); }},
    {"KTR_7_GetClkMem", [](float *v) { return KTR_7_GetClkMem(v); }},
}};

constexpr std::array<const char *, 5> kClockLabels = {
    "CPU: ", ",\tPeriph.: ", ",\tADC: ", ",\tDAC: ", ",\tMemory: ",
};

void PrintVoltage(Console &console, float volts) {
    if (Available(volts)) {
        console.Write(Format("%+.3fV", static_cast<double>(volts)));
    } else {
        console.Write("n/a");
    }
}

}  // namespace

void GetHousekeeping(Program &program) {
    Console &console = program.console;
    Debug(program, "Getting housekeeping data:\n");
    std::array<float, 3> values = {0.0f, 0.0f, 0.0f};
    if (!QueryAll(program, kHousekeeping, values)) return;
    const auto [supply_5v, supply_3v, kelvin] = values;
    console.Write("5V: ");
    PrintVoltage(console, supply_5v);
    console.Write(",\t3V: ");
    PrintVoltage(console, supply_3v);
    console.Write(",\tTemperature: ");
    if (Available(kelvin)) {
        // The float as delivered, less the double constant, in double.
        const double celsius = static_cast<double>(kelvin) - ktr7::kZeroCelsiusInKelvin;
        const std::string_view degree = console.DegreeSign();
        console.Write(
            Format("%+.2f%.*sC\n", celsius, static_cast<int>(degree.size()), degree.data()));
    } else {
        console.Write("n/a\n");
    }
}

void GetClockFrequencies(Program &program) {
    Console &console = program.console;
    Debug(program, "Getting clock frequencies:\n");
    std::array<float, 5> hz = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (!QueryAll(program, kClocks, hz)) return;
    for (std::size_t i = 0; i < hz.size(); ++i) {
        console.Write(kClockLabels[i]);
        if (Available(hz[i])) {
            console.Write(Format("%+.2eHz", static_cast<double>(hz[i])));
        } else {
            console.Write("n/a");
        }
    }
    console.Write("\n");
}

void GetUptime(Program &program) {
    Debug(program, kGettingUptime);
    double seconds = 0.0;
    if (KTR_7_GetUptime(&seconds) != 0) return Fail(program, "KTR_7_GetUptime");
    program.console.Write("Uptime: " + FormatUptime(seconds) + "\n");
}

void ShowUptimeContinuously(Program &program) {
    Debug(program, kGettingUptime);
    RunUptimeDisplay(program);
}

}  // namespace ktr7test
