// The two libraries the programs are built on, the adapter library and the device library, and
// the major version of each that they accept. A version word (version_word.h) with another major
// version is refused at start: a minor version only adds to what its major version offers.
#ifndef KTR7_LIBRARIES_H
#define KTR7_LIBRARIES_H

#include <cstdint>

#include "version_word.h"

namespace ktr7 {

struct Library {
    unsigned accepted_major;
    uint16_t (*version)();  // the library's version word
};

uint16_t AdapterLibraryVersion();  // Ostrel_Version
uint16_t DeviceLibraryVersion();   // KTR_7_Version

inline constexpr Library kAdapterLibrary{1, AdapterLibraryVersion};
inline constexpr Library kDeviceLibrary{1, DeviceLibraryVersion};

// The order the programs check them in: the adapter library first, as the device library calls it.
inline constexpr Library kLibraries[] = {kAdapterLibrary, kDeviceLibrary};

constexpr bool VersionAccepted(const Library &library, uint16_t word) {
    return MajorVersion(word) == library.accepted_major;
}

}  // namespace ktr7

#endif  // KTR7_LIBRARIES_H
