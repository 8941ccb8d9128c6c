// The operator's commands, one function each, bound to their keys in the key table
// (key_table.cpp). Every command that calls a library function and sees it fail takes the common
// failure path (Fail) with the name of that function and ends.
#ifndef KTR7TEST_COMMANDS_H
#define KTR7TEST_COMMANDS_H

#include "program.h"

namespace ktr7test {

// Bus and identification.
void GetSlot(Program &program);
void SetSlot(Program &program);
void ScanBus(Program &program);
void GetFirmwareDate(Program &program);
void GetFirmwareVersion(Program &program);
void GetProductId(Program &program);
void GetProductNumber(Program &program);

// The single-value settings, each a row of the settings table (commands_settings.cpp). Its
// lower-case key reads the setting and prints it (GetSetting); its upper-case key asks for a new
// value, checks it against the setting's range and writes it (SetSetting).
enum class Setting { kLaserState, kLaserIntensity, kLaserDutyCycle, kLaserPhase, kAmplification };
void ShowSetting(Program &program, Setting setting);
void EnterSetting(Program &program, Setting setting);

template <Setting kSetting>
void GetSetting(Program &program) {
    ShowSetting(program, kSetting);
}
template <Setting kSetting>
void SetSetting(Program &program) {
    EnterSetting(program, kSetting);
}

// The decoder configuration, set one axis at a time.
void GetDecoderConfiguration(Program &program);
void SetDecoderConfiguration(Program &program);

// Housekeeping, clocks and uptime: the uptime once, or continuously until Esc.
void GetHousekeeping(Program &program);
void GetClockFrequencies(Program &program);
void GetUptime(Program &program);
void ShowUptimeContinuously(Program &program);

}  // namespace ktr7test

#endif  // KTR7TEST_COMMANDS_H
