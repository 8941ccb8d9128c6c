/*
 * Fetches the version word of the adapter library and of the device library.
 */
#include "libraries.h"

#include "KTR-7.h"
#include "Ostrel.h"

namespace ktr7 {

uint16_t AdapterLibraryVersion() {
    return Ostrel_Version();
}

uint16_t DeviceLibraryVersion() {
    return KTR_7_Version();
}

}  // namespace ktr7
