// printf-style formatting into a string, for tests that render values to compare: the tests'
// one printf-style helper.
#ifndef KTR7_TESTS_TEXT_H
#define KTR7_TESTS_TEXT_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace testsupport {

inline std::string Text(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Text(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    va_end(args);
    return text;
}

}  // namespace testsupport

#endif  // KTR7_TESTS_TEXT_H
