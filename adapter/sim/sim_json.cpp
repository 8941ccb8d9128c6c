#include "sim_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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
// refused before the parser's stacks and the paths grow with it.
constexpr std::size_t kDeepestNesting = 64;

// The lines of values the readers look up: their paths lie at most this many levels down and are
// at most this long. Deeper or longer ones are not kept (a value found wrong there is reported at
// the line of the nearest enclosing value that is), so that the lines take memory in proportion to
// the file, however long its keys.
constexpr std::size_t kDeepestLine = 8;
constexpr std::size_t kLongestLinePath = 128;

// Thrown out of the parser's callback when the file nests deeper than kDeepestNesting.
struct TooDeep {
    int line;
};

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

    bool Event(Json::parse_event_t event, const Json &parsed) {
        using Event = Json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start: {
                if (stack_.size() == kDeepestNesting) throw TooDeep{position_.line};
                RecordElement(false);
                Frame frame;
                frame.array = event == Event::array_start;
                stack_.push_back(std::move(frame));
                return true;
            }
            case Event::key:
                return Key(parsed.get<std::string>());
            case Event::object_end:
            case Event::array_end:
                stack_.pop_back();
                if (!stack_.empty() && stack_.back().array) ++stack_.back().next_index;
                return true;
            case Event::value:
                if (!stack_.empty() && stack_.back().array) {
                    RecordElement(parsed.is_number());
                    ++stack_.back().next_index;
                }
                return true;
        }
        return true;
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

    bool Key(const std::string &key) {
        Frame &frame = stack_.back();
        frame.key = key;
        Record(position_.line);
        if (!frame.keys.insert(key).second && duplicate_.empty()) {
            duplicate_ = *Path(std::string::npos);
            duplicate_line_ = position_.line;
        }
        return true;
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

}  // namespace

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
    const LineCountingIterator first(text.data(), &position);
    const LineCountingIterator last(text.data() + text.size(), nullptr);
    try {
        document.root = Json::parse(
            first, last,
            [&tracker](int, Json::parse_event_t event, Json &parsed) {
                return tracker.Event(event, parsed);
            },
            true, true);
    } catch (const Json::exception &e) {
        error = ParserErrorText(e.what(), position.line);
        return false;
    } catch (const TooDeep &deep) {
        error = "line " + std::to_string(deep.line) +
                ": the file nests objects and lists deeper than " +
                std::to_string(kDeepestNesting) + " levels";
        return false;
    }
    if (!tracker.duplicate().empty()) {
        error = "line " + std::to_string(tracker.duplicate_line()) + ": " + tracker.duplicate() +
                " is given twice";
        return false;
    }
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

bool JsonChecker::Fail(const Json &value, const std::string &path, const std::string &expected) {
    std::string shown = value.dump();
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    return FailAt(path, "= " + shown + " is not " + expected);
}

bool JsonChecker::Object(const Json &value, const std::string &path, const char *what,
                         std::initializer_list<const char *> keys) {
    std::string list;
    for (const char *key : keys)
        list += std::string(list.empty() ? "" : ", ") + key;
    if (!value.is_object()) return Fail(value, path, std::string(what) + " {...}");
    for (const auto &member : value.items()) {
        bool known = false;
        for (const char *key : keys)
            known = known || member.key() == key;
        if (!known) {
            return FailAt(MemberPath(path, member.key()),
                          std::string("is not a key of ") + what + " (" + list + ")");
        }
    }
    return true;
}

bool JsonChecker::Array(const Json &value, const std::string &path) {
    return value.is_array() || Fail(value, path, "a list [...]");
}

bool JsonChecker::Bool(const Json &value, const std::string &path, bool &out) {
    if (!value.is_boolean()) return Fail(value, path, "true or false");
    out = value.get<bool>();
    return true;
}

bool JsonChecker::Number(const Json &value, const std::string &path, const ValueRange &range,
                         double &out) {
    const double number = value.is_number() ? value.get<double>() : 0.0;
    if (!value.is_number() || !(number >= range.lower && number <= range.upper)) {
        return Fail(value, path,
                    "a number from " + NumberText(range.lower) + " to " + NumberText(range.upper) +
                        (*range.unit ? std::string(" ") + range.unit : std::string()));
    }
    out = number;
    return true;
}

bool JsonChecker::Integer(const Json &value, const std::string &path, int64_t lower, int64_t upper,
                          int64_t &out) {
    bool fits = false;
    int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        fits = u <= static_cast<uint64_t>(upper);
        number = fits ? static_cast<int64_t>(u) : 0;
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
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

bool JsonChecker::Text(const Json &value, const std::string &path, std::size_t longest,
                       std::string &out) {
    const bool text = value.is_string();
    const std::string &s = text ? value.get_ref<const std::string &>() : out;
    if (!text || s.size() > longest || s.find('\0') != std::string::npos) {
        return Fail(value, path,
                    "a text of at most " + std::to_string(longest) + " bytes, without \\u0000");
    }
    out = s;
    return true;
}

}  // namespace ostrel
