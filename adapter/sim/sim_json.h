// The simulator's files are JSON with comments, read with nlohmann-json's parser. This reads
// them with the line of every key, so that a value found wrong after parsing is still reported
// with its line, and checks their values one by one: each check names the value's path in the
// file (slots[1].clock_ppm), its line and what it should be, and the first failing one is kept.
#ifndef OSTREL_SIM_JSON_H
#define OSTREL_SIM_JSON_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "sim_config.h"

namespace ostrel {

using Json = nlohmann::json;

// nlohmann-json's destructor takes nested values apart on a vector it allocates, which could
// throw only when memory runs out.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct JsonDocument {
    Json root;
    // The line each path's key stands on, or for an array's element the line it starts on; kept
    // for the paths a reader may look up (a few levels down, short), not for every value.
    std::map<std::string, int> lines;
};

// Parses text: comments are skipped; a key given twice in one object, and objects and lists
// nested more than 64 levels deep, are refused. Memory grows with the text's length, not with its
// depth. Returns false with what is wrong in error ("line 3, column 5: syntax error ...").
bool ParseJson(const std::string &text, JsonDocument &document, std::string &error);

// The path of an object's member and of an array's element.
std::string MemberPath(const std::string &object, const std::string &key);
std::string ElementPath(const std::string &array, std::size_t index);

// Checks values of a parsed document. Every check returns whether the value passed; the first
// failure's text stays in error(): "line N: PATH = VALUE is not WHAT".
class JsonChecker {
  public:
    explicit JsonChecker(const JsonDocument &document) : document_(document) {}

    const std::string &error() const { return error_; }
    bool ok() const { return error_.empty(); }

    // value is an object whose keys are all among keys; what names it ("a slot").
    bool Object(const Json &value, const std::string &path, const char *what,
                std::initializer_list<const char *> keys);
    bool Array(const Json &value, const std::string &path);
    bool Bool(const Json &value, const std::string &path, bool &out);
    bool Number(const Json &value, const std::string &path, const ValueRange &range, double &out);
    bool Integer(const Json &value, const std::string &path, int64_t lower, int64_t upper,
                 int64_t &out);
    // A text of at most longest bytes, without a zero byte.
    bool Text(const Json &value, const std::string &path, std::size_t longest, std::string &out);
    // Records a failure of the value at path: "PATH = VALUE is not EXPECTED".
    bool Fail(const Json &value, const std::string &path, const std::string &expected);
    // Records a failure with its whole text after the path: "PATH WHY".
    bool FailAt(const std::string &path, const std::string &why);

  private:
    const JsonDocument &document_;
    std::string error_;
};

// A number as a person writes it: whole numbers without a fraction or exponent.
std::string NumberText(double value);

}  // namespace ostrel

#endif  // OSTREL_SIM_JSON_H
