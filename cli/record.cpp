/*
 * Builds the Values a record holds from a device's readings, and turns records of named fields
 * into the text of each output format. Each Value carries a type tag that every writer switches
 * on: JSON goes through Json, CSV through CsvValue, and text and value through TextValue, which
 * hands numbers on to CsvValue, so a number reads the same in text, csv and value. The helpers
 * quote CSV fields, hide control bytes from people and add units.
 */
#include "record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace ktr7cli {
namespace {

// The decimals come from the Value, so 21.456 with 2 gives "21.46"; snprintf keeps the text within
// the buffer.
std::string Fixed(double number, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    return text;
}

// Flags and switches both become JSON booleans; kNull leaves the switch and becomes JSON null.
nlohmann::ordered_json Json(const Value &value) {
    switch (value.type) {
        case Value::Type::kFlag:
        case Value::Type::kSwitch:
            return value.flag;
        case Value::Type::kInteger:
            return value.integer;
        case Value::Type::kReal:
            return value.real;
        case Value::Type::kText:
            return value.text;
        case Value::Type::kNull:
            break;
    }
    return nullptr;
}

// RFC 4180: a field holding the separator, a quote or a line end goes in quotes, its quotes
// doubled.
std::string CsvField(const std::string &text) {
    // A field needing no quotes is returned as it is; 2" becomes "2""" and a,b becomes "a,b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// A device's text may hold any byte: control characters would move the cursor or break the line
// a person reads, so the text format shows them as "?".
std::string Printable(const std::string &text) {
    std::string shown = text;
    for (char &c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // Only C0 controls (tab and line feed among them) and DEL become '?'; bytes from 0x80 up
        // are kept, so UTF-8 text passes through.
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}

std::string WithUnit(const Field &field) {
    std::string text = TextValue(field.value);
    // A null value shows "n/a" alone, without a unit after it.
    if (field.value.type != Value::Type::kNull && !field.unit.empty()) text += " " + field.unit;
    return text;
}

}  // namespace

Value Value::Flag(bool flag) {
    Value value;
    value.type = Type::kFlag;
    value.flag = flag;
    return value;
}

// Built by Flag and only retagged, so a switch keeps its state in flag like a flag does.
Value Value::Switch(bool on) {
    Value value = Flag(on);
    value.type = Type::kSwitch;
    return value;
}

Value Value::Integer(int64_t integer) {
    Value value;
    value.type = Type::kInteger;
    value.integer = integer;
    return value;
}

Value Value::Real(double real, int decimals) {
    Value value;
    value.type = Type::kReal;
    value.real = real;
    value.decimals = decimals;
    return value;
}

Value Value::Text(std::string text) {
    Value value;
    value.type = Type::kText;
    value.text = std::move(text);
    return value;
}

// A missing reading is null whatever its kind. A flag is on for any nonzero number, an integer is
// rounded to the nearest (2.5 gives 3), and a real is put through AtResolution and keeps the
// quantity's decimals; kText falls through to Text.
Value Value::Of(const ktr7::QuantityInfo &info, const ktr7::Reading &reading) {
    if (reading.missing) return Null();
    switch (info.kind) {
        case ktr7::Kind::kFlag:
            return Switch(reading.number != 0.0);
        case ktr7::Kind::kInteger:
            return Integer(std::llround(reading.number));
        case ktr7::Kind::kReal:
            return Real(ktr7::AtResolution(info, reading.number), info.decimals);
        case ktr7::Kind::kText:
            break;
    }
    return Text(reading.text);
}

// Null is an empty field, so a missing reading shows as nothing between two commas.
std::string CsvValue(const Value &value) {
    switch (value.type) {
        case Value::Type::kFlag:
        case Value::Type::kSwitch:
            return value.flag ? "1" : "0";
        case Value::Type::kInteger:
            return std::to_string(value.integer);
        case Value::Type::kReal:
            return Fixed(value.real, value.decimals);
        case Value::Type::kText:
            return CsvField(value.text);
        case Value::Type::kNull:
            break;
    }
    return "";
}

// Integers and reals fall through to CsvValue; only texts differ between the formats, quoted for
// CSV and with control bytes replaced here.
std::string TextValue(const Value &value) {
    switch (value.type) {
        case Value::Type::kNull:
            return "n/a";
        case Value::Type::kFlag:
            return value.flag ? "yes" : "no";
        case Value::Type::kSwitch:
            return kSwitchWords[value.flag ? 1 : 0];
        case Value::Type::kText:
            return Printable(value.text);
        case Value::Type::kInteger:
        case Value::Type::kReal:
            break;
    }
    return CsvValue(value);
}

std::string JsonLine(const Record &record) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Field &field : record)
        object[field.name] = Json(field.value);
    // A device's text need not be UTF-8: its stray bytes become U+FFFD instead of an exception.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string CsvHeader(const Record &record) {
    std::string line;
    for (const Field &field : record)
        line += (line.empty() ? "" : ",") + CsvField(field.name);
    return line + "\n";
}

// Commas are placed by index, so an empty first value still gets its separator: a null then 5
// gives ",5".
std::string CsvRow(const Record &record) {
    std::string line;
    for (std::size_t i = 0; i < record.size(); ++i)
        line += (i == 0 ? "" : ",") + CsvValue(record[i].value);
    return line + "\n";
}

// Names are padded to the longest plus two blanks: with "slot" and "present", width is 7 and
// "slot" gets 7 - 4 + 2 = 5 blanks.
std::string TextLines(const Record &record) {
    std::size_t width = 0;
    for (const Field &field : record)
        width = std::max(width, field.name.size());
    std::string lines;
    for (const Field &field : record) {
        lines +=
            field.name + std::string(width - field.name.size() + 2, ' ') + WithUnit(field) + "\n";
    }
    return lines;
}

// For example "slot=0  present=yes".
std::string TextLine(const Record &record) {
    std::string line;
    for (const Field &field : record)
        line += (line.empty() ? "" : "  ") + field.name + "=" + WithUnit(field);
    return line + "\n";
}

// A null value gives an empty line, so there is one line per field from first on and a script can
// read the values by position; first at or past the end gives "".
std::string ValueLines(const Record &record, std::size_t first) {
    std::string lines;
    for (std::size_t i = first; i < record.size(); ++i) {
        const Value &value = record[i].value;
        lines += (value.type == Value::Type::kNull ? "" : TextValue(value)) + "\n";
    }
    return lines;
}

}  // namespace ktr7cli
