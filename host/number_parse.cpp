#include "number_parse.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ktr7 {
namespace {

constexpr uint64_t kLargestU32 = 0xFFFFFFFFu;

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Conversion {
    std::size_t consumed = 0;  // 0: no digit converted
    uint32_t value = 0;
};

// The unsigned conversion of the standard library (strtoul) with 32-bit results on every
// platform: whatever the width of long, a run beyond 4294967295 saturates.
Conversion ConvertUnsigned(const char *text, unsigned radix) {
    const char *p = text;
    while (IsEntrySpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // The 0x prefix counts only when a hexadecimal digit follows it; otherwise the 0 alone is
    // the number and the conversion stops at the x.
    if (radix == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) p += 2;
    const char *digits = p;
    uint64_t value = 0;
    bool saturated = false;
    for (; static_cast<unsigned>(DigitValue(*p)) < radix; ++p) {
        value = value * radix + static_cast<unsigned>(DigitValue(*p));
        if (value > kLargestU32) {
            saturated = true;
            value = kLargestU32;  // keeps value * radix within 64 bits
        }
    }
    if (p == digits) return {};
    uint32_t result = static_cast<uint32_t>(value);
    if (negative && !saturated) result = static_cast<uint32_t>(0u - result);
    return {static_cast<std::size_t>(p - text), result};
}

}  // namespace

bool IsEntrySpace(char c) {
    return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0';
}

int String2ULong(const char *word, uint32_t &number) {
    const std::size_t length = std::strlen(word);
    if (length == 0) return kEntryEmpty;
    const char suffix = word[length - 1];
    const unsigned radix = suffix == 'h' ? 16 : suffix == 'b' ? 2 : 10;
    const Conversion conversion = ConvertUnsigned(word, radix);
    if (conversion.consumed == 0) return kEntryNotANumber;
    const std::size_t expected = radix == 10 ? length : length - 1;
    if (conversion.consumed != expected) return kEntryNotANumber;
    number = conversion.value;
    return 0;
}

std::optional<int64_t> ParseIntegral(std::string_view word, Sign sign) {
    // String2ULong reads up to a zero byte; a word holding one is no number.
    if (word.find('\0') != std::string_view::npos) return std::nullopt;
    std::size_t start = 0;
    while (start < word.size() && IsEntrySpace(word[start]))
        ++start;
    const bool negative = start < word.size() && word[start] == '-';
    if (negative && sign == Sign::kRefused) return std::nullopt;
    if (start < word.size() && (word[start] == '+' || word[start] == '-')) ++start;
    // The sign is taken here, so String2ULong must not meet another one (nor blanks before it).
    const std::string magnitude(word.substr(start));
    if (!magnitude.empty() &&
        (magnitude[0] == '+' || magnitude[0] == '-' || IsEntrySpace(magnitude[0]))) {
        return std::nullopt;
    }
    uint32_t value = 0;
    if (String2ULong(magnitude.c_str(), value) != 0) return std::nullopt;
    return negative ? -int64_t{value} : int64_t{value};
}

std::optional<float> ParseFloat(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    const std::string_view rest = word.substr(i);
    auto same = [](std::string_view a, const char *b) {
        if (a.size() != std::strlen(b)) return false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const char c =
                (a[k] >= 'A' && a[k] <= 'Z') ? static_cast<char>(a[k] - 'A' + 'a') : a[k];
            if (c != b[k]) return false;
        }
        return true;
    };
    const bool special = same(rest, "nan") || same(rest, "inf") || same(rest, "infinity");
    if (!special) {
        std::size_t digits = 0;
        for (; i < word.size() && IsDigit(word[i]); ++i)
            ++digits;
        if (i < word.size() && word[i] == '.') {
            for (++i; i < word.size() && IsDigit(word[i]); ++i)
                ++digits;
        }
        if (digits == 0) return std::nullopt;
        if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
            ++i;
            if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
            std::size_t exponent_digits = 0;
            for (; i < word.size() && IsDigit(word[i]); ++i)
                ++exponent_digits;
            if (exponent_digits == 0) return std::nullopt;
        }
        if (i != word.size()) return std::nullopt;
    }
    // Checked above to be decimal notation only; strtof rounds it to the nearest float (the C
    // locale's decimal point: the program takes nothing but the character set from the locale).
    const std::string text(word);
    return std::strtof(text.c_str(), nullptr);
}

std::optional<double> ParseSetting(const QuantityInfo &info, std::string_view word) {
    double value = 0.0;
    if (info.notation == Notation::kIntegral) {
        const std::optional<int64_t> integral =
            ParseIntegral(word, info.lower < 0 ? Sign::kTaken : Sign::kRefused);
        if (!integral) return std::nullopt;
        value = static_cast<double>(*integral);
    } else if (info.notation == Notation::kDecimal) {
        const std::optional<float> decimal = ParseFloat(word);
        if (!decimal) return std::nullopt;
        value = static_cast<double>(*decimal);  // the bounds are whole numbers: exact either way
    } else {
        return std::nullopt;
    }
    if (!InRange(info, value)) return std::nullopt;
    return value;
}

}  // namespace ktr7
