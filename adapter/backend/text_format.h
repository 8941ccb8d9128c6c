// The adapter's two text helpers, for error texts and the trace: printf-style formatting into a
// string, and a number in hexadecimal.
#ifndef OSTREL_TEXT_FORMAT_H
#define OSTREL_TEXT_FORMAT_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ostrel {

// printf-style formatting into a string of any length.
inline std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

inline std::string Format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// 0x2A, 0x00190000: value in upper-case hexadecimal with at least digits digits.
inline std::string Hex(unsigned long value, int digits = 2) {
    return Format("0x%0*lX", digits, value);
}

}  // namespace ostrel

#endif  // OSTREL_TEXT_FORMAT_H
