// The decoder configuration as the device library passes it: four flags, one per argument of
// KTR_7_GetDecoderConfiguration and KTR_7_SetDecoderConfiguration, in the order of protocol.h's
// kDecoderFlagNames, which names each with its bit. Whatever reads or writes single flags finds
// their places here.
#ifndef KTR7_DECODER_H
#define KTR7_DECODER_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol.h"
#include "quantities.h"

namespace ktr7 {

using DecoderFlags = std::array<uint8_t, kDecoderFlagNames.size()>;

// The place in DecoderFlags of the flag with that bit (kDecoderXPlainBit, ...).
constexpr std::size_t DecoderFlagIndex(uint8_t mask) {
    std::size_t index = 0;
    while (index < kDecoderFlagNames.size() && kDecoderFlagNames[index].mask != mask)
        ++index;
    return index;
}

// Every flag has its place: each bit listed once.
constexpr bool EveryDecoderFlagListedOnce() {
    for (const uint8_t mask :
         {kDecoderXPlainBit, kDecoderYPlainBit, kDecoderXSwappedBit, kDecoderYSwappedBit}) {
        const std::size_t index = DecoderFlagIndex(mask);
        if (index == kDecoderFlagNames.size()) return false;
        for (std::size_t other = index + 1; other < kDecoderFlagNames.size(); ++other) {
            if (kDecoderFlagNames[other].mask == mask) return false;
        }
    }
    return true;
}
static_assert(EveryDecoderFlagListedOnce(), "kDecoderFlagNames must list each decoder flag once");

// The configuration as the device holds it (KTR_7_GetDecoderConfiguration); flags is left as it
// was after a failure.
CallResult ReadDecoder(DecoderFlags &flags);

// The whole configuration written at once (KTR_7_SetDecoderConfiguration).
CallResult WriteDecoder(const DecoderFlags &flags);

}  // namespace ktr7

#endif  // KTR7_DECODER_H
