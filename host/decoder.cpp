/*
 * Reads and writes the device's decoder configuration through the device library, which takes the
 * four flags as four separate arguments in DecoderFlags order.
 */
#include "decoder.h"

#include "KTR-7.h"

namespace ktr7 {

static_assert(DecoderFlags().size() == 4, "the library passes the decoder's four flags");

CallResult ReadDecoder(DecoderFlags &flags) {
    // The flags are read into a local copy, so a failed call leaves the caller's flags untouched;
    // they are copied out only after a zero result.
    DecoderFlags read{};
    if (const int32_t result =
            KTR_7_GetDecoderConfiguration(&read[0], &read[1], &read[2], &read[3])) {
        return {result, "KTR_7_GetDecoderConfiguration"};
    }
    flags = read;
    return {};
}

CallResult WriteDecoder(const DecoderFlags &flags) {
    if (const int32_t result =
            KTR_7_SetDecoderConfiguration(flags[0], flags[1], flags[2], flags[3])) {
        return {result, "KTR_7_SetDecoderConfiguration"};
    }
    return {};
}

}  // namespace ktr7
