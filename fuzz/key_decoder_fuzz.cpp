// Any byte sequence through the key decoder, key by key as the console takes it, from a
// keyboard and from a pipe: no crash, no read beyond the input, every key at least one byte
// long with a character's code (1 to 255) or an extended key's (256 to 511), a prefix that waits
// for more only while more could come, and a lone Esc at the end taken as Esc.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/key_decoder.h"

using ktr7test::DecodedKey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly the input's size, so that a read past its end is caught.
    const auto bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
    if (size > 0) std::memcpy(bytes.get(), data, size);
    for (const bool keyboard : {true, false}) {
        std::string_view rest(bytes.get(), size);
        while (!rest.empty()) {
            const DecodedKey waiting = ktr7test::DecodeKey(rest, false, keyboard);
            const DecodedKey key = ktr7test::DecodeKey(rest, true, keyboard);
            if (key.length < 1 || key.length > rest.size()) std::abort();
            if (!waiting.incomplete() &&
                (waiting.length != key.length || waiting.code != key.code)) {
                std::abort();  // a complete key decodes the same whether more may follow or not
            }
            if (key.code < 1 || key.code >= ktr7test::kExtendedKeyBase + 0x100) std::abort();
            if (rest == "\x1b" && key.code != ktr7test::kKeyEsc) std::abort();
            rest.remove_prefix(key.length);
        }
    }
    (void)ktr7test::FindPositionReport(std::string_view(bytes.get(), size));
    return 0;
}
