// The device server's attributes: each Tango attribute name mapped to its row of the quantity
// table, which gives its unit, range, resolution, description, default alarm limits and library
// calls, and the few facts that only the server has: which attributes it polls by default and how
// much change makes an archive event.
#ifndef KTR7DS_ATTRIBUTE_TABLE_H
#define KTR7DS_ATTRIBUTE_TABLE_H

#include <array>
#include <cstddef>

#include "indexed_table.h"
#include "quantities.h"

namespace ktr7ds {

struct AttributeRow {
    const char *name;  // the Tango attribute's name
    ktr7::Quantity quantity;
    int poll_ms;  // polling period the server starts with; 0: not polled
    // Polled attributes: the absolute change that makes an archive event (a change event comes
    // with every change the device can tell apart, one step of its resolution).
    double archive_change;
};

// Archive events come at least this often for a polled attribute, changed or not.
inline constexpr int kArchivePeriodMs = 60000;

inline constexpr int kSupplyPollMs = 3000;
inline constexpr int kUptimePollMs = 1000;

using ktr7::Quantity;

inline constexpr std::array<AttributeRow, ktr7::kQuantityCount> kAttributes = {{
    {"LaserEnabled", Quantity::kLaserState, 0, 0},
    {"LaserIntensity", Quantity::kLaserIntensity, 0, 0},
    {"LaserDutyCycle", Quantity::kLaserDutyCycle, 0, 0},
    {"LaserPhase", Quantity::kLaserPhase, 0, 0},
    {"DetectorAmplification", Quantity::kDetectorAmplification, 0, 0},
    {"DecoderXPlain", Quantity::kDecoderXPlain, 0, 0},
    {"DecoderXSwapped", Quantity::kDecoderXSwapped, 0, 0},
    {"DecoderYPlain", Quantity::kDecoderYPlain, 0, 0},
    {"DecoderYSwapped", Quantity::kDecoderYSwapped, 0, 0},
    {"Supply5V", Quantity::kSupply5V, kSupplyPollMs, 0.01},
    {"Supply3V", Quantity::kSupply3V, kSupplyPollMs, 0.01},
    {"Temperature", Quantity::kTemperature, kSupplyPollMs, 0.1},
    {"ClockCPU", Quantity::kClockCpu, 0, 0},
    {"ClockPeripheral", Quantity::kClockPeripheral, 0, 0},
    {"ClockADC", Quantity::kClockAdc, 0, 0},
    {"ClockDAC", Quantity::kClockDac, 0, 0},
    {"ClockMemory", Quantity::kClockMemory, 0, 0},
    {"Uptime", Quantity::kUptime, kUptimePollMs, 60},
    {"FirmwareVersion", Quantity::kFirmwareVersion, 0, 0},
    {"FirmwareDate", Quantity::kFirmwareDate, 0, 0},
    {"ProductId", Quantity::kProductId, 0, 0},
    {"ProductNumber", Quantity::kProductNumber, 0, 0},
}};

// Every quantity has exactly one attribute: the table follows the quantities' order.
static_assert(ktr7::IsIndexedBy(kAttributes, &AttributeRow::quantity),
              "kAttributes must list the quantities in their order");

}  // namespace ktr7ds

#endif  // KTR7DS_ATTRIBUTE_TABLE_H
