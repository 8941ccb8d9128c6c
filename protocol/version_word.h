// The version word of the device library, the adapter library and the device's firmware alike:
// an unsigned 16-bit value, high byte the major version, low byte the minor in hundredths. Shown
// as "major.minor" with two digits for the minor: 0x0114 is "1.20".
#ifndef KTR7_VERSION_WORD_H
#define KTR7_VERSION_WORD_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace ktr7 {

constexpr unsigned MajorVersion(uint16_t word) {
    return static_cast<unsigned>(word >> 8);
}

constexpr unsigned MinorVersion(uint16_t word) {
    return static_cast<unsigned>(word & 0xFFu);
}

inline std::string VersionText(uint16_t word) {
    char text[8];  // "255.255" and the terminating zero
    std::snprintf(text, sizeof text, "%u.%02u", MajorVersion(word), MinorVersion(word));
    return text;
}

}  // namespace ktr7

#endif  // KTR7_VERSION_WORD_H
