// One result of ktr7 (a device's readings, its identity, a slot found by a scan) as named fields,
// and how it is written in each output format. Pure functions: they return text.
//
// The formats:
//   text   for people; one "name  value unit" line per field, may change between versions
//   json   one object per record (JSON Lines for several): numbers at the device's resolution,
//          flags as true/false, texts as strings (bytes that are not UTF-8 replaced by U+FFFD), a
//          missing reading as null
//   csv    a header row of the field names, then one row per record: flags as 1/0, a missing
//          reading empty, a field holding a comma, a quote or a line end in quotes (RFC 4180)
//   value  the values alone, one per line, as text writes them without their units; a missing
//          reading as an empty line
#ifndef KTR7_CLI_RECORD_H
#define KTR7_CLI_RECORD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quantities.h"

namespace ktr7cli {

enum class Format { kText, kJson, kCsv, kValue };

// The words of a switch (the laser's state, the decoder's flags), off and on: text and value show
// them, and set takes them.
inline constexpr std::array<const char *, 2> kSwitchWords = {"off", "on"};

// A value as the formats write it.
struct Value {
    // kFlag says yes or no (a device present), kSwitch off or on (a quantity's flag); both are a
    // boolean in JSON and 1 or 0 in CSV.
    enum class Type { kNull, kFlag, kSwitch, kInteger, kReal, kText };
    Type type = Type::kNull;
    bool flag = false;
    int64_t integer = 0;
    double real = 0.0;  // already at its resolution
    int decimals = 0;   // kReal: digits after the decimal point
    std::string text;

    static Value Null() { return {}; }
    static Value Flag(bool flag);
    static Value Switch(bool on);
    static Value Integer(int64_t integer);
    static Value Real(double real, int decimals);
    static Value Text(std::string text);
    // A quantity's reading in the quantity's kind and resolution; null when missing.
    static Value Of(const ktr7::QuantityInfo &info, const ktr7::Reading &reading);
};

struct Field {
    std::string name;
    Value value;
    std::string unit;  // the text format's unit symbol after the value; "" for none
};

using Record = std::vector<Field>;

// The value as the CSV and text formats write it (text: "n/a" for null, yes/no for flags, off/on
// for switches, control characters as "?").
std::string CsvValue(const Value &value);
std::string TextValue(const Value &value);

// One JSON object on one line, fields in the record's order, with a line feed.
std::string JsonLine(const Record &record);

// The CSV header row (the field names) and a data row, each with a line feed.
std::string CsvHeader(const Record &record);
std::string CsvRow(const Record &record);

// Text: one line per field, names padded to the longest, "value unit".
std::string TextLines(const Record &record);
// Text: the whole record on one line, "name=value unit" separated by two blanks.
std::string TextLine(const Record &record);

// Value: the record's values from its field first on, one per line, as text writes them without
// units; a missing reading an empty line.
std::string ValueLines(const Record &record, std::size_t first);

}  // namespace ktr7cli

#endif  // KTR7_CLI_RECORD_H
