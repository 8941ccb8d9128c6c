// The readouts, each one row: identification (firmware date and version, product identification
// and number), the uptime once, housekeeping (supply voltages and temperature) and the five clock
// frequencies; and the uptime continuously (uptime_display.cpp).
#include <array>
#include <string>

#include "commands.h"
#include "indexed_table.h"
#include "output.h"
#include "uptime_display.h"
#include "uptime_format.h"
#include "version_word.h"

namespace ktr7test {
namespace {

using ktr7::Quantity;

// How a reading fills its field's format.
enum class Shown : uint8_t {
    kNumber,    // the number as a double
    kCelsius,   // a temperature in kelvin as degrees Celsius, a double, then the degree sign
    kUnsigned,  // the number as an unsigned integer
    kText,      // the text
    kVersion,   // the version word's major and minor version, two unsigned integers
    kUptime,    // seconds in the uptime's clock form (uptime_format.h), as text
};

// One quantity of a readout, behind its label.
struct Field {
    Quantity quantity;
    const char *label;
    const char *format;
    Shown shown;
};

constexpr std::size_t kMostFields = 5;

struct ReadoutRow {
    Readout readout;
    const char *getting;  // debug header
    std::size_t count;
    std::array<Field, kMostFields> fields;
};

// The debug header of the uptime once and of the continuous display alike.
constexpr char kGettingUptime[] = "Getting uptime:\n";

// Each line ends after its last field.
constexpr std::array<ReadoutRow, 7> kReadouts = {{
    {Readout::kFirmwareDate,
     "Getting firmware date:\n",
     1,
     {{{Quantity::kFirmwareDate, "Firmware date: ", "%s", Shown::kText}}}},
    {Readout::kFirmwareVersion,
     "Getting firmware version:\n",
     1,
     {{{Quantity::kFirmwareVersion, "Firmware version: ", "%u-%02u", Shown::kVersion}}}},
    {Readout::kProductId,
     "Getting product identification:\n",
     1,
     {{{Quantity::kProductId, "Product identification: ", "%s", Shown::kText}}}},
    {Readout::kProductNumber,
     "Getting product number:\n",
     1,
     {{{Quantity::kProductNumber, "Product number: ", "%u", Shown::kUnsigned}}}},
    {Readout::kUptime,
     kGettingUptime,
     1,
     {{{Quantity::kUptime, "Uptime: ", "%s", Shown::kUptime}}}},
    {Readout::kHousekeeping,
     "Getting housekeeping data:\n",
     3,
     {{{Quantity::kSupply5V, "5V: ", "%+.3fV", Shown::kNumber},
       {Quantity::kSupply3V, ",\t3V: ", "%+.3fV", Shown::kNumber},
       {Quantity::kTemperature, ",\tTemperature: ", "%+.2f%sC", Shown::kCelsius}}}},
    {Readout::kClocks,
     "Getting clock frequencies:\n",
     5,
     {{{Quantity::kClockCpu, "CPU: ", "%+.2eHz", Shown::kNumber},
       {Quantity::kClockPeripheral, ",\tPeriph.: ", "%+.2eHz", Shown::kNumber},
       {Quantity::kClockAdc, ",\tADC: ", "%+.2eHz", Shown::kNumber},
       {Quantity::kClockDac, ",\tDAC: ", "%+.2eHz", Shown::kNumber},
       {Quantity::kClockMemory, ",\tMemory: ", "%+.2eHz", Shown::kNumber}}}},
}};

static_assert(ktr7::IsIndexedBy(kReadouts, &ReadoutRow::readout),
              "kReadouts must be indexed by Readout");

constexpr bool CountsFitTheirFields() {
    for (const ReadoutRow &row : kReadouts) {
        if (row.count == 0 || row.count > kMostFields) return false;
    }
    return true;
}
static_assert(CountsFitTheirFields(), "a readout has 1 to kMostFields fields");

std::string FieldText(Console &console, const Field &field, const ktr7::Reading &reading) {
    if (reading.missing) return "n/a";
    switch (field.shown) {
        case Shown::kNumber:
            return Format(field.format, reading.number);
        case Shown::kCelsius: {
            // The float as delivered, less the double constant, in double.
            const std::string degree(console.DegreeSign());
            return Format(field.format, reading.number - ktr7::kZeroCelsiusInKelvin,
                          degree.c_str());
        }
        case Shown::kUnsigned:
            return Format(field.format, static_cast<unsigned>(reading.number));
        case Shown::kText:
            return Format(field.format, reading.text.c_str());
        case Shown::kVersion: {
            const auto word = static_cast<uint16_t>(reading.number);
            return Format(field.format, ktr7::MajorVersion(word), ktr7::MinorVersion(word));
        }
        case Shown::kUptime:
            return Format(field.format, FormatUptime(reading.number).c_str());
    }
    return "";
}

}  // namespace

void ShowReadout(Program &program, Readout readout) {
    const ReadoutRow &row = kReadouts[static_cast<std::size_t>(readout)];
    Debug(program, row.getting);
    std::array<ktr7::Reading, kMostFields> readings;
    for (std::size_t i = 0; i < row.count; ++i) {
        const ktr7::CallResult call = ktr7::Info(row.fields[i].quantity).read(readings[i]);
        if (call.failed()) return Fail(program, call.function);
    }
    std::string line;
    for (std::size_t i = 0; i < row.count; ++i)
        line += row.fields[i].label + FieldText(program.console, row.fields[i], readings[i]);
    program.console.Write(line + "\n");
}

void ShowUptimeContinuously(Program &program) {
    Debug(program, kGettingUptime);
    RunUptimeDisplay(program);
}

}  // namespace ktr7test
