// printf-style formatting into a string as long as the text: the one printf-style helper of the
// programs built on the device library and of their tests.
#ifndef KTR7_FORMAT_H
#define KTR7_FORMAT_H

#include <string>

namespace ktr7 {

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ktr7

#endif  // KTR7_FORMAT_H
