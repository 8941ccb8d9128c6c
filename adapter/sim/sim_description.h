// The backplane description file (OSTREL_SIM_CONFIG): JSON with comments that gives, per slot,
// the device's kind, identity, readings, clock error, uptime, settings at power-on and the live
// model's parameters, and the seed of the live noise. A slot's key that the file leaves out keeps
// the value the OSTREL_SIM_* variables give every device; "slots" replaces OSTREL_SIM_SLOT.
//
//   {
//     "seed": 7,
//     "slots": [
//       { "slot": 0, "kind": "KTR-7", "product_id": "...", "product_number": 7000123,
//         "firmware_version": "2.03", "firmware_date": "2015-08-17",
//         "clock_ppm": 1000, "uptime": 3600, "live": true,
//         "readings": { "5V": { "nominal": 5.0, "noise": 0.004, "missing": false },
//                       "3V": { ... }, "TEMP": { "nominal": 298.15, ... } },
//         "thermal": { "rise": 15, "time_constant": 30 },
//         "settings": { "laser_state": true, "laser_intensity": 55.0,
//                       "laser_duty_cycle": 50.0, "laser_phase": -45,
//                       "detector_amplification": 2.5,
//                       "decoder": { "x_plain": true, "y_plain": false,
//                                    "x_swapped": false, "y_swapped": false } } },
//       { "slot": 7, "kind": "other", "identification": 4660 }
//     ]
//   }
#ifndef OSTREL_SIM_DESCRIPTION_H
#define OSTREL_SIM_DESCRIPTION_H

#include <string>

#include "sim_config.h"

namespace ostrel {

// Applies the description text to backplane. defaults is the device the variables describe (its
// slot aside); backplane holds the devices and seed the variables give. Returns an empty text, or
// the first thing wrong: "line N: PATH = VALUE is not WHAT" (backplane is then undefined).
std::string ParseDescription(const std::string &text, const DeviceDescription &defaults,
                             BackplaneDescription &backplane);

// The same for the file at path; the text of a failure names the variable and the file.
std::string ReadDescription(const std::string &path, const DeviceDescription &defaults,
                            BackplaneDescription &backplane);

// A firmware version "M.mm" (major 0 to 255, minor 00 to 99) as the version word.
bool ParseFirmwareVersion(const std::string &text, uint16_t &word);

}  // namespace ostrel

#endif  // OSTREL_SIM_DESCRIPTION_H
