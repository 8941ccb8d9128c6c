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

// Laser, detector and decoder settings.
void GetLaserState(Program &program);
void SetLaserState(Program &program);
void GetLaserIntensity(Program &program);
void SetLaserIntensity(Program &program);
void GetLaserDutyCycle(Program &program);
void SetLaserDutyCycle(Program &program);
void GetLaserPhase(Program &program);
void SetLaserPhase(Program &program);
void GetAmplification(Program &program);
void SetAmplification(Program &program);
void GetDecoderConfiguration(Program &program);
void SetDecoderConfiguration(Program &program);

// Housekeeping, clocks and uptime: the uptime once, or continuously until Esc.
void GetHousekeeping(Program &program);
void GetClockFrequencies(Program &program);
void GetUptime(Program &program);
void ShowUptimeContinuously(Program &program);

}  // namespace ktr7test

#endif  // KTR7TEST_COMMANDS_H
