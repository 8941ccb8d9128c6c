// The adapter's trace as tests read it: a whole file, and its lines without the time column,
// which differs from run to run.
#ifndef KTR7_TESTS_TRACE_TEXT_H
#define KTR7_TESTS_TRACE_TEXT_H

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string ReadWholeFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each call's line loses its first column, the microseconds; the header and comments stay.
inline std::string WithoutTimes(const std::string &trace) {
    static const std::regex kTime("^[0-9]+\t");
    std::istringstream lines(trace);
    std::string result;
    for (std::string line; std::getline(lines, line);)
        result += std::regex_replace(line, kTime, "") + "\n";
    return result;
}

}  // namespace testsupport

#endif  // KTR7_TESTS_TRACE_TEXT_H
