#include "sim_json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

// nlohmann-json splits the text into tokens and says what is wrong with it; the values are ours.
#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

// The line the parser has reached, and the line before its last character: it reads one character
// at a time and looks no further than the end of a key, a text or a bracket when it reports one,
// but one character past a number.
struct Position {
    int line = 1;
    int line_before_last = 1;
};

// Walks the text for the parser and counts the lines it has passed.
class LineCountingIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    LineCountingIterator(const char *at, Position *position) : at_(at), position_(position) {}
    reference operator*() const { return *at_; }
    LineCountingIterator &operator++() {
        position_->line_before_last = position_->line;
        if (*at_ == '\n') ++position_->line;
        ++at_;
        return *this;
    }
    LineCountingIterator operator++(int) {
        LineCountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const LineCountingIterator &other) const { return at_ == other.at_; }
    bool operator!=(const LineCountingIterator &other) const { return at_ != other.at_; }

  private:
    const char *at_;
    Position *position_;
};

// How deep a file may nest its objects and arrays. The description's deepest value lies five
// levels down (slots[0].settings.decoder.x_plain), the state's three: a file nested deeper is
// refused before the parser's stacks and the paths grow with it, and a value's destructor
// recurses no deeper.
constexpr std::size_t kDeepestNesting = 64;

// The lines of values the readers look up: their paths lie at most this many levels down and are
// at most this long. Deeper or longer ones are not kept (a value found wrong there is reported at
// the line of the nearest enclosing value that is), so that the lines take memory in proportion to
// the file, however long its keys.
constexpr std::size_t kDeepestLine = 8;
constexpr std::size_t kLongestLinePath = 128;

// An object or array being parsed: the keys seen in it, the member being parsed, the index of
// its next element.
struct Frame {
    bool array = false;
    std::size_t next_index = 0;
    std::set<std::string> keys;
    std::string key;
};

// Follows the parser's events to know each value's path, and records the lines of keys and of
// array elements. A path is put together from the frames only when it is needed, so that a deep
// file does not keep one path per level.
class PathTracker {
  public:
    PathTracker(JsonDocument &document, const Position &position)
        : document_(document), position_(position) {}

    // An object or array starts; false when it lies deeper than kDeepestNesting.
    bool Open(bool array) {
        if (stack_.size() == kDeepestNesting) return false;
        RecordElement(false);
        Frame frame;
        frame.array = array;
        stack_.push_back(std::move(frame));
        return true;
    }

    void Close() {
        stack_.pop_back();
        if (!stack_.empty() && stack_.back().array) ++stack_.back().next_index;
    }

    void Key(const std::string &key) {
        Frame &frame = stack_.back();
        frame.key = key;
        Record(position_.line);
        if (!frame.keys.insert(key).second && duplicate_.empty()) {
            duplicate_ = *Path(std::string::npos);
            duplicate_line_ = position_.line;
        }
    }

    // A value other than an object or array.
    void Value(bool number) {
        if (!stack_.empty() && stack_.back().array) {
            RecordElement(number);
            ++stack_.back().next_index;
        }
    }

    // The first key given twice in its object, and its line; empty when none.
    const std::string &duplicate() const { return duplicate_; }
    int duplicate_line() const { return duplicate_line_; }

  private:
    // The path of the value that starts now in the innermost frame; nothing when it is longer
    // than longest (found out without putting a long key into it).
    std::optional<std::string> Path(std::size_t longest) const {
        std::string path;
        for (const Frame &frame : stack_) {
            if (!frame.array && frame.key.size() > longest) return std::nullopt;
            path = frame.array ? ElementPath(path, frame.next_index) : MemberPath(path, frame.key);
            if (path.size() > longest) return std::nullopt;
        }
        return path;
    }

    void Record(int line) {
        if (stack_.size() > kDeepestLine) return;
        if (const std::optional<std::string> path = Path(kLongestLinePath)) {
            document_.lines.emplace(*path, line);
        }
    }

    // An array's element records its line (a number's line is the one before the character that
    // ended it).
    void RecordElement(bool number) {
        if (stack_.empty() || !stack_.back().array) return;
        Record(number ? position_.line_before_last : position_.line);
    }

    JsonDocument &document_;
    const Position &position_;
    std::vector<Frame> stack_;
    std::string duplicate_;
    int duplicate_line_ = 0;
};

// What the parser says, at most this long: a bad token it quotes may be the whole file.
constexpr std::size_t kLongestParserText = 160;

std::string Shortened(std::string text) {
    if (text.size() > kLongestParserText) text = text.substr(0, kLongestParserText - 3) + "...";
    return text;
}

// "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..." without
// the parts that say nothing to the user: "line 3, column 5: syntax error ...". Other failures
// of the parser ("[json.exception.out_of_range.406] number overflow parsing '1e999'") carry no
// place: line is where the parser stood.
std::string ParserErrorText(const char *what, int line) {
    const std::string text = what;
    const auto at = text.find(" at line ");
    const auto reason = text.find(": ", at == std::string::npos ? 0 : at);
    if (at != std::string::npos && reason != std::string::npos) {
        return text.substr(at + 4, reason + 2 - at - 4) + Shortened(text.substr(reason + 2));
    }
    const auto bracket = text.find("] ");
    return "line " + std::to_string(line) + ": " +
           Shortened(bracket == std::string::npos ? text : text.substr(bracket + 2));
}

// nlohmann-json's parser, and the types of its events; its value type holds nothing here.
using Tokeniser = nlohmann::json;

// Builds the document from the tokeniser's events, and the paths' lines with the tracker. Stops
// the parse at the first error, with its text in error().
class DocumentBuilder {
  public:
    DocumentBuilder(PathTracker &tracker, const Position &position)
        : tracker_(tracker), position_(position) {}

    bool null() { return Scalar(JsonValue(), false); }
    bool boolean(bool value) { return Scalar(JsonValue::Bool(value), false); }
    bool number_integer(Tokeniser::number_integer_t value) {
        return Scalar(JsonValue::Integer(value), true);
    }
    bool number_unsigned(Tokeniser::number_unsigned_t value) {
        return Scalar(JsonValue::Unsigned(value), true);
    }
    bool number_float(Tokeniser::number_float_t value, const Tokeniser::string_t &) {
        return Scalar(JsonValue::Float(value), true);
    }
    bool string(Tokeniser::string_t &value) {
        return Scalar(JsonValue::Text(std::move(value)), false);
    }
    bool binary(Tokeniser::binary_t &) { return true; }  // JSON text has none
    bool start_object(std::size_t) { return Open(JsonValue::Object(), false); }
    bool start_array(std::size_t) { return Open(JsonValue::Array(), true); }
    bool key(Tokeniser::string_t &key) {
        tracker_.Key(key);
        member_ = &open_.back()->Add(std::move(key), JsonValue());
        return true;
    }
    bool end_object() {
        open_.back()->SortMembers();
        return Close();
    }
    bool end_array() { return Close(); }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &exception) {
        error_ = ParserErrorText(exception.what(), position_.line);
        return false;
    }

    JsonValue &root() { return root_; }
    const std::string &error() const { return error_; }

  private:
    // Puts value where the parse stands: the root, an array's next element, or the value of the
    // member whose key came last.
    JsonValue &Place(JsonValue value) {
        if (open_.empty()) return root_ = std::move(value);
        if (open_.back()->IsArray()) return open_.back()->Append(std::move(value));
        return *member_ = std::move(value);
    }

    bool Scalar(JsonValue value, bool number) {
        tracker_.Value(number);
        Place(std::move(value));
        return true;
    }

    bool Open(JsonValue value, bool array) {
        if (!tracker_.Open(array)) {
            error_ = "line " + std::to_string(position_.line) +
                     ": the file nests objects and lists deeper than " +
                     std::to_string(kDeepestNesting) + " levels";
            return false;
        }
        // The place of a value being filled stays put: only the innermost one grows.
        open_.push_back(&Place(std::move(value)));
        return true;
    }

    bool Close() {
        open_.pop_back();
        tracker_.Close();
        return true;
    }

    PathTracker &tracker_;
    const Position &position_;
    JsonValue root_;
    std::vector<JsonValue *> open_;  // the objects and arrays being filled, outermost first
    JsonValue *member_ = nullptr;    // the value of the innermost object's last member
    std::string error_;
};

// A text in quotes, with the escapes JSON needs: the quote, the backslash and control
// characters; other bytes as they are (the parser passes on only valid UTF-8).
void DumpText(const std::string &text, std::string &out) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The shortest digits that read back as value (nlohmann-json's number writer, so that a value
// reads in messages as it did), with ".0" on a whole value.
void DumpFloat(double value, std::string &out) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 64> digits{};
    const char *end =
        nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void Dump(const JsonValue &value, int indent, std::size_t level, std::string &out);

// A line break and the indentation of level, when indent asks for lines.
void NewLine(int indent, std::size_t level, std::string &out) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(indent) * level, ' ');
}

// An array's elements or an object's members between their brackets, each on a line of its own
// when indented.
template <typename Parts, typename DumpPart>
void DumpParts(const Parts &parts, const char *brackets, int indent, std::size_t level,
               std::string &out, DumpPart dump_part) {
    out += brackets[0];
    if (parts.empty()) {
        out += brackets[1];
        return;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ',';
        NewLine(indent, level + 1, out);
        dump_part(parts[i], level + 1);
    }
    NewLine(indent, level, out);
    out += brackets[1];
}

void Dump(const JsonValue &value, int indent, std::size_t level, std::string &out) {
    switch (value.kind()) {
        case JsonValue::Kind::kNull:
            out += "null";
            return;
        case JsonValue::Kind::kBool:
            out += value.boolean() ? "true" : "false";
            return;
        case JsonValue::Kind::kInteger:
            out += std::to_string(value.integer());
            return;
        case JsonValue::Kind::kUnsigned:
            out += std::to_string(value.unsigned_integer());
            return;
        case JsonValue::Kind::kFloat:
            DumpFloat(value.number(), out);
            return;
        case JsonValue::Kind::kText:
            DumpText(value.text(), out);
            return;
        case JsonValue::Kind::kArray:
            DumpParts(value.elements(), "[]", indent, level, out,
                      [&](const JsonValue &element, std::size_t inner) {
                          Dump(element, indent, inner, out);
                      });
            return;
        case JsonValue::Kind::kObject:
            DumpParts(value.members(), "{}", indent, level, out,
                      [&](const JsonMember &member, std::size_t inner) {
                          DumpText(member.key, out);
                          out += indent >= 0 ? ": " : ":";
                          Dump(member.value, indent, inner, out);
                      });
            return;
    }
}

}  // namespace

// Freeing a value, and moving one (as sorting members does), neither allocates nor throws.
static_assert(std::is_nothrow_destructible_v<JsonValue>);
static_assert(std::is_nothrow_move_constructible_v<JsonValue>);
static_assert(std::is_nothrow_move_assignable_v<JsonValue>);

template <typename Held, typename... Args>
JsonValue JsonValue::Holding(Args &&...args) {
    JsonValue made;
    made.value_.emplace<Held>(std::forward<Args>(args)...);
    return made;
}

JsonValue JsonValue::Bool(bool value) {
    return Holding<bool>(value);
}

JsonValue JsonValue::Integer(int64_t value) {
    return Holding<int64_t>(value);
}

JsonValue JsonValue::Unsigned(uint64_t value) {
    return Holding<uint64_t>(value);
}

JsonValue JsonValue::Float(double value) {
    return Holding<double>(value);
}

JsonValue JsonValue::Text(std::string value) {
    return Holding<std::string>(std::move(value));
}

JsonValue JsonValue::Array() {
    return Holding<std::vector<JsonValue>>();
}

JsonValue JsonValue::Object() {
    return Holding<std::vector<JsonMember>>();
}

bool JsonValue::IsNumber() const {
    return kind() == Kind::kInteger || kind() == Kind::kUnsigned || kind() == Kind::kFloat;
}

double JsonValue::number() const {
    switch (kind()) {
        case Kind::kInteger:
            return static_cast<double>(integer());
        case Kind::kUnsigned:
            return static_cast<double>(unsigned_integer());
        default:
            return std::get<double>(value_);
    }
}

const std::vector<JsonValue> &JsonValue::elements() const {
    return std::get<std::vector<JsonValue>>(value_);
}

const std::vector<JsonMember> &JsonValue::members() const {
    return std::get<std::vector<JsonMember>>(value_);
}

std::size_t JsonValue::size() const {
    if (IsArray()) return elements().size();
    if (IsObject()) return members().size();
    return 0;
}

const JsonValue &JsonValue::operator[](std::size_t index) const {
    return elements()[index];
}

const JsonValue *JsonValue::Find(std::string_view key) const {
    if (!IsObject()) return nullptr;
    for (const JsonMember &member : members()) {
        if (member.key == key) return &member.value;
    }
    return nullptr;
}

bool JsonValue::Has(std::string_view key) const {
    return Find(key) != nullptr;
}

const JsonValue &JsonValue::operator[](std::string_view key) const {
    static const JsonValue kNothing;
    const JsonValue *value = Find(key);
    return value != nullptr ? *value : kNothing;
}

JsonValue &JsonValue::Append(JsonValue value) {
    return std::get<std::vector<JsonValue>>(value_).emplace_back(std::move(value));
}

JsonValue &JsonValue::Add(std::string key, JsonValue value) {
    return std::get<std::vector<JsonMember>>(value_)
        .emplace_back(JsonMember{std::move(key), std::move(value)})
        .value;
}

void JsonValue::SortMembers() {
    std::vector<JsonMember> &all = std::get<std::vector<JsonMember>>(value_);
    std::sort(all.begin(), all.end(),
              [](const JsonMember &a, const JsonMember &b) { return a.key < b.key; });
}

std::string JsonValue::Dump(int indent) const {
    std::string out;
    ostrel::Dump(*this, indent, 0, out);
    return out;
}

std::string MemberPath(const std::string &object, const std::string &key) {
    return object.empty() ? key : object + "." + key;
}

std::string ElementPath(const std::string &array, std::size_t index) {
    return array + "[" + std::to_string(index) + "]";
}

bool ParseJson(const std::string &text, JsonDocument &document, std::string &error) {
    document.lines.clear();
    Position position;
    PathTracker tracker(document, position);
    DocumentBuilder builder(tracker, position);
    const LineCountingIterator first(text.data(), &position);
    const LineCountingIterator last(text.data() + text.size(), nullptr);
    if (!Tokeniser::sax_parse(first, last, &builder, Tokeniser::input_format_t::json, true, true)) {
        error = builder.error();
        return false;
    }
    if (!tracker.duplicate().empty()) {
        error = "line " + std::to_string(tracker.duplicate_line()) + ": " + tracker.duplicate() +
                " is given twice";
        return false;
    }
    document.root = std::move(builder.root());
    return true;
}

std::string NumberText(double value) {
    char text[32];
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%g", value);
    }
    return text;
}

bool JsonChecker::FailAt(const std::string &path, const std::string &why) {
    if (!error_.empty()) return false;
    // The line of the value, or of the nearest enclosing one whose line is known.
    std::string where = path;
    auto found = document_.lines.find(where);
    while (found == document_.lines.end() && !where.empty()) {
        const auto cut = where.find_last_of(".[");
        where = cut == std::string::npos ? std::string() : where.substr(0, cut);
        found = document_.lines.find(where);
    }
    const std::string line = found == document_.lines.end()
                                 ? std::string("line 1")
                                 : "line " + std::to_string(found->second);
    error_ = line + ": " + (path.empty() ? std::string("the file") : path) + " " + why;
    return false;
}

bool JsonChecker::Fail(const JsonValue &value, const std::string &path,
                       const std::string &expected) {
    std::string shown = value.Dump();
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    return FailAt(path, "= " + shown + " is not " + expected);
}

bool JsonChecker::Object(const JsonValue &value, const std::string &path, const char *what,
                         std::initializer_list<const char *> keys) {
    std::string list;
    for (const char *key : keys)
        list += std::string(list.empty() ? "" : ", ") + key;
    if (!value.IsObject()) return Fail(value, path, std::string(what) + " {...}");
    for (const JsonMember &member : value.members()) {
        bool known = false;
        for (const char *key : keys)
            known = known || member.key == key;
        if (!known) {
            return FailAt(MemberPath(path, member.key),
                          std::string("is not a key of ") + what + " (" + list + ")");
        }
    }
    return true;
}

bool JsonChecker::Array(const JsonValue &value, const std::string &path) {
    return value.IsArray() || Fail(value, path, "a list [...]");
}

bool JsonChecker::Bool(const JsonValue &value, const std::string &path, bool &out) {
    if (!value.IsBool()) return Fail(value, path, "true or false");
    out = value.boolean();
    return true;
}

bool JsonChecker::Number(const JsonValue &value, const std::string &path, const ValueRange &range,
                         double &out) {
    const double number = value.IsNumber() ? value.number() : 0.0;
    if (!value.IsNumber() || !(number >= range.lower && number <= range.upper)) {
        return Fail(value, path,
                    "a number from " + NumberText(range.lower) + " to " + NumberText(range.upper) +
                        (*range.unit ? std::string(" ") + range.unit : std::string()));
    }
    out = number;
    return true;
}

bool JsonChecker::Integer(const JsonValue &value, const std::string &path, int64_t lower,
                          int64_t upper, int64_t &out) {
    bool fits = false;
    int64_t number = 0;
    if (value.kind() == JsonValue::Kind::kUnsigned) {
        const uint64_t u = value.unsigned_integer();
        fits = u <= static_cast<uint64_t>(upper);
        number = fits ? static_cast<int64_t>(u) : 0;
    } else if (value.kind() == JsonValue::Kind::kInteger) {
        number = value.integer();
        fits = true;
    }
    if (!fits || number < lower || number > upper) {
        return Fail(
            value, path,
            "a whole number from " + std::to_string(lower) + " to " + std::to_string(upper));
    }
    out = number;
    return true;
}

bool JsonChecker::Text(const JsonValue &value, const std::string &path, std::size_t longest,
                       std::string &out) {
    const bool text = value.IsText();
    const std::string &s = text ? value.text() : out;
    if (!text || s.size() > longest || s.find('\0') != std::string::npos) {
        return Fail(value, path,
                    "a text of at most " + std::to_string(longest) + " bytes, without \\u0000");
    }
    out = s;
    return true;
}

}  // namespace ostrel
