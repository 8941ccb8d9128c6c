// The simulator's files are JSON with comments. This reads them into values of its own, with the
// line of every key, so that a value found wrong after parsing is still reported with its line,
// and checks their values one by one: each check names the value's path in the file
// (slots[1].clock_ppm), its line and what it should be, and the first failing one is kept. It
// also writes JSON text, for the state file.
#ifndef OSTREL_SIM_JSON_H
#define OSTREL_SIM_JSON_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim_config.h"

namespace ostrel {

struct JsonMember;

// A JSON value. Freeing one frees its parts by plain recursion and allocates nothing, so that
// memory running out while a file is read or written ends in an exception, not in a destructor
// that fails; the parser refuses files nested deep enough for the recursion to matter.
class JsonValue {
  public:
    // A whole number is kUnsigned without a minus sign and kInteger with one; a number with a
    // fraction or an exponent is kFloat, also when its value is whole.
    enum class Kind { kNull, kBool, kInteger, kUnsigned, kFloat, kText, kArray, kObject };

    JsonValue() = default;  // null
    static JsonValue Bool(bool value);
    static JsonValue Integer(int64_t value);
    static JsonValue Unsigned(uint64_t value);
    static JsonValue Float(double value);
    static JsonValue Text(std::string value);
    static JsonValue Array();
    static JsonValue Object();

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool IsBool() const { return kind() == Kind::kBool; }
    bool IsNumber() const;
    bool IsText() const { return kind() == Kind::kText; }
    bool IsArray() const { return kind() == Kind::kArray; }
    bool IsObject() const { return kind() == Kind::kObject; }

    // The value of each kind; each only for its own kind. number() is any number's value.
    bool boolean() const { return std::get<bool>(value_); }
    int64_t integer() const { return std::get<int64_t>(value_); }
    uint64_t unsigned_integer() const { return std::get<uint64_t>(value_); }
    double number() const;
    const std::string &text() const { return std::get<std::string>(value_); }
    const std::vector<JsonValue> &elements() const;
    // An object's members: as a program added them, and in the order of their keys (bytewise)
    // in a parsed file, as its readers go through them and messages show them.
    const std::vector<JsonMember> &members() const;

    // How many elements an array has or members an object has; 0 for other values.
    std::size_t size() const;
    // An array's element.
    const JsonValue &operator[](std::size_t index) const;
    // Whether an object has the key, and the member's value (null when it has not).
    bool Has(std::string_view key) const;
    const JsonValue &operator[](std::string_view key) const;

    // Adds an element to an array, a member to an object (a key it has not yet); the value added.
    JsonValue &Append(JsonValue value);
    JsonValue &Add(std::string key, JsonValue value);
    // Puts an object's members in the order of their keys.
    void SortMembers();

    // As JSON text: on one line without spaces; or, when indent is 0 or more, an element or
    // member per line, indented by indent spaces per level, with a space after each member's
    // colon. Numbers with a fraction or an exponent are written as briefly as they read back
    // the same ("1.5", "1e+100", "2.0").
    std::string Dump(int indent = -1) const;

  private:
    template <typename Held, typename... Args>
    static JsonValue Holding(Args &&...args);
    // The value of an object's member of that key; nullptr when it has none or is no object.
    const JsonValue *Find(std::string_view key) const;

    std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string,
                 std::vector<JsonValue>, std::vector<JsonMember>>
        value_;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

struct JsonDocument {
    JsonValue root;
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
    bool Object(const JsonValue &value, const std::string &path, const char *what,
                std::initializer_list<const char *> keys);
    bool Array(const JsonValue &value, const std::string &path);
    bool Bool(const JsonValue &value, const std::string &path, bool &out);
    bool Number(const JsonValue &value, const std::string &path, const ValueRange &range,
                double &out);
    bool Integer(const JsonValue &value, const std::string &path, int64_t lower, int64_t upper,
                 int64_t &out);
    // A text of at most longest bytes, without a zero byte.
    bool Text(const JsonValue &value, const std::string &path, std::size_t longest,
              std::string &out);
    // Records a failure of the value at path: "PATH = VALUE is not EXPECTED".
    bool Fail(const JsonValue &value, const std::string &path, const std::string &expected);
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
