/*
 * Reads lines until one holds a character that is not entry space, and returns that line's first
 * word, cut at the next entry-space character.
 */
#include "number_entry.h"

#include "number_parse.h"

namespace ktr7test {

std::optional<std::string> ReadEntryWord(Console &console) {
    std::string line;
    while (console.ReadLine(line)) {
        std::size_t start = 0;
        while (start < line.size() && ktr7::IsEntrySpace(line[start]))
            ++start;
        if (start == line.size()) continue;  // a blank line: keep waiting
        std::size_t end = start;
        while (end < line.size() && !ktr7::IsEntrySpace(line[end]))
            ++end;
        // Example: the line "  7Bh x" gives "7Bh"; " x" is dropped.
        return line.substr(start, end - start);
    }
    return std::nullopt;
}

}  // namespace ktr7test
