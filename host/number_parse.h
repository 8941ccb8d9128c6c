// Numbers as operators and scripts type them: the integral notations (decimal, hexadecimal with a
// trailing "h", binary with a trailing "b") and decimal floats, and a setting of the device taken
// from text with its quantity's notation and range. KTR-7-Test's entries and the command-line
// tool's set command read their numbers here.
#ifndef KTR7_NUMBER_PARSE_H
#define KTR7_NUMBER_PARSE_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "quantities.h"

namespace ktr7 {

inline constexpr int kEntryEmpty = -1;
inline constexpr int kEntryNotANumber = -2;

// Converts word into an unsigned 32-bit number. A trailing "h" selects hexadecimal, a trailing
// "b" binary, anything else decimal. Leading white space and one sign are allowed, in
// hexadecimal also a 0x prefix; the digits must reach the suffix (or the end, in decimal). A
// digit run beyond 4294967295 gives 4294967295 whatever the sign; otherwise "-" negates modulo
// 2^32. Returns 0, kEntryEmpty or kEntryNotANumber; number is written only on 0.
int String2ULong(const char *word, uint32_t &number);

// Whether an integral entry takes a "-". An entry whose range holds no negative number refuses
// it, so that no negative entry wraps around into the range.
enum class Sign { kRefused, kTaken };

// A complete integral word in String2ULong's notations. With Sign::kRefused: an optional "+" and
// the number as String2ULong reads it, 0 to 4294967295 (a longer digit run gives 4294967295).
// With Sign::kTaken: an optional sign and a magnitude read the same way, the sign applied to it
// (-2Dh is -45), so that the value is range-checked as it stands. Nothing for any other word.
std::optional<int64_t> ParseIntegral(std::string_view word, Sign sign);

// A complete decimal number with optional sign, fraction and exponent, or nan or inf(inity),
// as the nearest single-precision float.
std::optional<float> ParseFloat(std::string_view word);

// The white space String2ULong skips before a number: blank, tab, line feed, vertical tab, form
// feed, carriage return.
bool IsEntrySpace(char c);

// A setting of quantity info from word: in its notation (integral: decimal, "h" or "b", a sign
// only where the range reaches below 0; decimal: a float with optional sign, fraction and
// exponent, taken in single precision as the device library takes it) and within its range. Nothing
// for a word that is no complete number in that notation, a value outside the range, NaN or an
// infinity, or a read-only quantity.
std::optional<double> ParseSetting(const QuantityInfo &info, std::string_view word);

}  // namespace ktr7

#endif  // KTR7_NUMBER_PARSE_H
