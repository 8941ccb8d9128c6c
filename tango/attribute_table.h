// The device server's attributes: each Tango attribute name mapped to its row of the quantity
// table, which gives its unit, range, resolution, description, default alarm limits and library
// calls, and the few facts that only the server has: which settings it memorizes, which attributes
// it polls by default and how much change makes an archive event.
#ifndef KTR7DS_ATTRIBUTE_TABLE_H
#define KTR7DS_ATTRIBUTE_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "indexed_table.h"
#include "quantities.h"

namespace ktr7ds {

// Whether a setting is memorized in the database, to be written back to a device that restarted
// (settings_memory.h).
enum class Memory : uint8_t { kNo, kMemorized };

struct AttributeRow {
    const char *name;  // the Tango attribute's name
    ktr7::Quantity quantity;
    Memory memory;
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
    // Never memorized: a laser must not come on by itself when its device gets power back.
    {"LaserEnabled", Quantity::kLaserState, Memory::kNo, 0, 0},
    {"LaserIntensity", Quantity::kLaserIntensity, Memory::kMemorized, 0, 0},
    {"LaserDutyCycle", Quantity::kLaserDutyCycle, Memory::kMemorized, 0, 0},
    {"LaserPhase", Quantity::kLaserPhase, Memory::kMemorized, 0, 0},
    {"DetectorAmplification", Quantity::kDetectorAmplification, Memory::kMemorized, 0, 0},
    {"DecoderXPlain", Quantity::kDecoderXPlain, Memory::kMemorized, 0, 0},
    {"DecoderXSwapped", Quantity::kDecoderXSwapped, Memory::kMemorized, 0, 0},
    {"DecoderYPlain", Quantity::kDecoderYPlain, Memory::kMemorized, 0, 0},
    {"DecoderYSwapped", Quantity::kDecoderYSwapped, Memory::kMemorized, 0, 0},
    {"Supply5V", Quantity::kSupply5V, Memory::kNo, kSupplyPollMs, 0.01},
    {"Supply3V", Quantity::kSupply3V, Memory::kNo, kSupplyPollMs, 0.01},
    {"Temperature", Quantity::kTemperature, Memory::kNo, kSupplyPollMs, 0.1},
    {"ClockCPU", Quantity::kClockCpu, Memory::kNo, 0, 0},
    {"ClockPeripheral", Quantity::kClockPeripheral, Memory::kNo, 0, 0},
    {"ClockADC", Quantity::kClockAdc, Memory::kNo, 0, 0},
    {"ClockDAC", Quantity::kClockDac, Memory::kNo, 0, 0},
    {"ClockMemory", Quantity::kClockMemory, Memory::kNo, 0, 0},
    {"Uptime", Quantity::kUptime, Memory::kNo, kUptimePollMs, 60},
    {"FirmwareVersion", Quantity::kFirmwareVersion, Memory::kNo, 0, 0},
    {"FirmwareDate", Quantity::kFirmwareDate, Memory::kNo, 0, 0},
    {"ProductId", Quantity::kProductId, Memory::kNo, 0, 0},
    {"ProductNumber", Quantity::kProductNumber, Memory::kNo, 0, 0},
}};

// Every quantity has exactly one attribute: the table follows the quantities' order.
static_assert(ktr7::IsIndexedBy(kAttributes, &AttributeRow::quantity),
              "kAttributes must list the quantities in their order");

}  // namespace ktr7ds

#endif  // KTR7DS_ATTRIBUTE_TABLE_H
