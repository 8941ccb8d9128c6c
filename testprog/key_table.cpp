#include "key_table.h"

#include <array>

#include "commands.h"

namespace ktr7test {
namespace {

using ktr7::Quantity;

// Tested in this order; no key code matches two entries. Esc and "?" are the loop's own.
constexpr std::array<KeyBinding, 23> kKeyTable = {{
    {'o', Match::kExact, GetSlot},
    {'O', Match::kExact, SetSlot},
    {'Q', Match::kEitherCase, ScanBus},
    {'D', Match::kEitherCase, GetReadout<Readout::kFirmwareDate>},
    {'V', Match::kEitherCase, GetReadout<Readout::kFirmwareVersion>},
    {'P', Match::kEitherCase, GetReadout<Readout::kProductId>},
    {'N', Match::kEitherCase, GetReadout<Readout::kProductNumber>},
    {'u', Match::kExact, GetReadout<Readout::kUptime>},
    {'U', Match::kExact, ShowUptimeContinuously},
    {'K', Match::kEitherCase, GetReadout<Readout::kHousekeeping>},
    {'C', Match::kEitherCase, GetReadout<Readout::kClocks>},
    {'l', Match::kExact, GetSetting<Quantity::kLaserState>},
    {'L', Match::kExact, SetSetting<Quantity::kLaserState>},
    {'i', Match::kExact, GetSetting<Quantity::kLaserIntensity>},
    {'I', Match::kExact, SetSetting<Quantity::kLaserIntensity>},
    {'h', Match::kExact, GetSetting<Quantity::kLaserDutyCycle>},
    {'H', Match::kExact, SetSetting<Quantity::kLaserDutyCycle>},
    {'s', Match::kExact, GetSetting<Quantity::kLaserPhase>},
    {'S', Match::kExact, SetSetting<Quantity::kLaserPhase>},
    {'a', Match::kExact, GetSetting<Quantity::kDetectorAmplification>},
    {'A', Match::kExact, SetSetting<Quantity::kDetectorAmplification>},
    {'t', Match::kExact, GetDecoderConfiguration},
    {'T', Match::kExact, SetDecoderConfiguration},
}};

}  // namespace

// Shown at start and on "?", as it stands: it holds no format conversions.
const char kHelpText[] =
    "Press (if not explicitly specified, the case doesn't matter):\n"
    "    'q' to scan QMB for the device,     'o/O' to get/set QMB slot number,\n"
    "    'l/L' to get/set laser state,       'i/I' to get/set laser intensity,\n"
    "    'h/H' to get/set laser duty cycle,  's/S' to get/set laser phase,\n"
    "    'a/A' to get/set PSD amplification, 't/T' to get/set decoder configuration,\n"
    "    'k' to get housekeeping data,       'c' to get clock frequencies,\n"
    "    'd' to get firmware date,           'v' to get firmware version,\n"
    "    'p' to get product identification,  'n' to get product number,\n"
    "    'u/U' to get uptime, U: continuously,\n"
    "    'Esc' to stop,                      '?' for this help...\n"
    "Note:\n"
    "  Integral values can be entered in decimal, hexadecimal, or binary formats.\n"
    "  The hexadecimal format can be specified by the postfix 'h', the binary format\n"
    "  by 'b'. Example: 123, 7Bh, and 1111011b specify the same number.\n";

KeyTable ProgramKeys() {
    return {kKeyTable.data(), kKeyTable.size(), kHelpText};
}

}  // namespace ktr7test
