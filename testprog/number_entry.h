// Numbers the operator types: the integral entries (the QMB slot, the laser state and phase, the
// decoder's channel and choice) in decimal, hexadecimal ("h") or binary ("b") notation, and the
// decimal float entries of the set commands.
#ifndef KTR7TEST_NUMBER_ENTRY_H
#define KTR7TEST_NUMBER_ENTRY_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace ktr7test {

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

// The first word of the next line that holds one; the rest of that line is dropped. Blank
// lines are passed over. Nothing when the input ends first.
std::optional<std::string> ReadEntryWord(Console &console);

}  // namespace ktr7test

#endif  // KTR7TEST_NUMBER_ENTRY_H
