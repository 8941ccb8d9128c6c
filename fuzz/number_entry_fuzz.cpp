// Any word through the number entries, each against a model built another way:
//   String2ULong   against the C library's 64-bit unsigned conversion, cut to 32 bits by the
//                  rules of the entry (a run beyond 4294967295 saturates; "-" negates modulo 2^32);
//   ParseIntegral  against the model of String2ULong with the sign taken off first: refused
//                  where "-" is not taken, otherwise applied to the magnitude, never wrapped;
//   ParseFloat     against strtof on words of the decimal form or nan/inf/infinity;
//   ParseSetting   for every writable quantity, against those models in its notation, with
//                  a "-" only where its range reaches below 0, then its range (no NaN).
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "number_parse.h"

namespace {

bool Space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// String2ULong's model: strtoull does the digits, the prefix and where it stops; the sign is
// taken off first, so that the size of the digit run is seen before any negation.
int ReferenceString2ULong(const std::string &word, uint32_t &number) {
    if (word.empty()) return ktr7::kEntryEmpty;
    const char suffix = word.back();
    const int radix = suffix == 'h' ? 16 : suffix == 'b' ? 2 : 10;
    std::size_t i = 0;
    while (i < word.size() && Space(word[i]))
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    // strtoull would take a second sign or more blanks; the entry does not.
    if (i >= word.size() || word[i] == '+' || word[i] == '-' || Space(word[i])) {
        return ktr7::kEntryNotANumber;
    }
    const char *start = word.c_str() + i;
    char *end = nullptr;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(start, &end, radix);
    if (end == start) return ktr7::kEntryNotANumber;
    const auto consumed = static_cast<std::size_t>(end - word.c_str());
    if (consumed != (radix == 10 ? word.size() : word.size() - 1)) return ktr7::kEntryNotANumber;
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) {
        number = 0xFFFFFFFFu;
    } else {
        const auto value = static_cast<uint32_t>(magnitude);
        number = negative ? static_cast<uint32_t>(0u - value) : value;
    }
    return 0;
}

std::optional<int64_t> ReferenceIntegral(const std::string &word, ktr7::Sign sign) {
    if (word.find('\0') != std::string::npos) return std::nullopt;
    std::size_t i = 0;
    while (i < word.size() && Space(word[i]))
        ++i;
    int64_t factor = 1;
    if (i < word.size() && word[i] == '-') {
        if (sign == ktr7::Sign::kRefused) return std::nullopt;
        factor = -1;
    }
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    const std::string magnitude = word.substr(i);
    // The magnitude is unsigned and unpadded: what follows the one sign is the number itself.
    if (!magnitude.empty() && (magnitude[0] == '+' || magnitude[0] == '-' || Space(magnitude[0]))) {
        return std::nullopt;
    }
    uint32_t value = 0;
    if (ReferenceString2ULong(magnitude, value) != 0) return std::nullopt;
    return factor * int64_t{value};
}

bool DecimalForm(const std::string &word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    std::string rest = word.substr(i);
    for (char &c : rest)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (rest == "nan" || rest == "inf" || rest == "infinity") return true;
    std::size_t digits = 0;
    while (i < word.size() && Digit(word[i]))
        ++i, ++digits;
    if (i < word.size() && word[i] == '.') {
        ++i;
        while (i < word.size() && Digit(word[i]))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < word.size() && Digit(word[i]))
            ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == word.size();
}

std::optional<double> ReferenceSetting(const ktr7::QuantityInfo &info, const std::string &word) {
    std::optional<double> value;
    if (info.notation == ktr7::Notation::kIntegral) {
        const auto integral =
            ReferenceIntegral(word, info.lower < 0 ? ktr7::Sign::kTaken : ktr7::Sign::kRefused);
        if (integral) value = static_cast<double>(*integral);
    } else if (DecimalForm(word)) {
        value = std::strtof(word.c_str(), nullptr);
    }
    if (value && !(*value >= info.lower && *value <= info.upper)) value.reset();
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string word(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));

    uint32_t number = 0x5A5A5A5A;
    uint32_t expected = 0x5A5A5A5A;
    const int result = ktr7::String2ULong(word.c_str(), number);
    if (result != ReferenceString2ULong(word, expected) || number != expected) std::abort();

    // The integral entries see the whole input, zero bytes included.
    const std::string whole(reinterpret_cast<const char *>(data), size);
    for (const ktr7::Sign sign : {ktr7::Sign::kRefused, ktr7::Sign::kTaken}) {
        const std::optional<int64_t> integral = ktr7::ParseIntegral(whole, sign);
        if (integral != ReferenceIntegral(whole, sign)) std::abort();
        // Whatever the word, the value stays within 32 bits of magnitude: nothing wraps.
        if (integral && (*integral > 0xFFFFFFFFll || *integral < -0xFFFFFFFFll)) std::abort();
        if (integral && sign == ktr7::Sign::kRefused && *integral < 0) std::abort();
    }

    for (const ktr7::QuantityInfo &info : ktr7::Quantities()) {
        if (!info.writable()) continue;
        if (ktr7::ParseSetting(info, whole) != ReferenceSetting(info, whole)) std::abort();
    }

    const std::optional<float> parsed = ktr7::ParseFloat(word);
    if (parsed.has_value() != DecimalForm(word)) std::abort();
    if (parsed) {
        const float reference = std::strtof(word.c_str(), nullptr);
        if (std::isnan(reference) ? !std::isnan(*parsed)
                                  : std::memcmp(&reference, &*parsed, sizeof reference) != 0) {
            std::abort();
        }
    }
    return 0;
}
