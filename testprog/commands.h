// The operator's commands, bound to their keys in the key table (key_table.cpp). Every command
// that calls a library function and sees it fail takes the common failure path (Fail) with the
// name of that function and ends.
#ifndef KTR7TEST_COMMANDS_H
#define KTR7TEST_COMMANDS_H

#include <cstddef>
#include <cstdint>

#include "program.h"
#include "quantities.h"

namespace ktr7test {

// The bus: the QMB slot the adapter addresses, and the scan for the device.
void GetSlot(Program &program);
void SetSlot(Program &program);
void ScanBus(Program &program);

// The commands that read quantities and print them on one line, each a row of the readout table
// (commands_status.cpp): its debug header, then each quantity behind its label in its format, or
// n/a where the device marks it missing. Every quantity is read before anything is printed.
enum class Readout : uint8_t {
    kFirmwareDate,
    kFirmwareVersion,
    kProductId,
    kProductNumber,
    kUptime,
    kHousekeeping,
    kClocks,
};
void ShowReadout(Program &program, Readout readout);

template <Readout kReadout>
void GetReadout(Program &program) {
    ShowReadout(program, kReadout);
}

// The single-value settings, each a row of the settings table (commands_settings.cpp), which is
// indexed by quantity: the first kSettingCount quantities. Its lower-case key reads the setting
// and prints it (GetSetting); its upper-case key asks for a new value, checks it against the
// quantity's range and writes it (SetSetting).
inline constexpr std::size_t kSettingCount = 5;

constexpr bool HasSettingCommand(ktr7::Quantity quantity) {
    return static_cast<std::size_t>(quantity) < kSettingCount;
}

void ShowSetting(Program &program, ktr7::Quantity quantity);
void EnterSetting(Program &program, ktr7::Quantity quantity);

template <ktr7::Quantity kQuantity>
void GetSetting(Program &program) {
    static_assert(HasSettingCommand(kQuantity), "a setting command's quantity");
    ShowSetting(program, kQuantity);
}
template <ktr7::Quantity kQuantity>
void SetSetting(Program &program) {
    static_assert(HasSettingCommand(kQuantity), "a setting command's quantity");
    EnterSetting(program, kQuantity);
}

// The decoder configuration, set one axis at a time.
void GetDecoderConfiguration(Program &program);
void SetDecoderConfiguration(Program &program);

// The uptime continuously, until Esc.
void ShowUptimeContinuously(Program &program);

}  // namespace ktr7test

#endif  // KTR7TEST_COMMANDS_H
