/*
 * Writes and reads back the adapter's call trace, one tab-separated line per call. The file is
 * built around kSignatures, a table with one row per Function that gives the name, the argument
 * letters, what a successful call stores and the function that builds the meaning text. The
 * writing side is used in this order: the *Call builders turn live arguments into Calls, Meaning
 * describes a line, and Header and FormatLine produce the text. The reading side starts at Parse,
 * which splits the text into lines and passes the first to ParseHeader and each call line to
 * ParseLine. ParseLine then uses ParseCall and ParseReceived and checks each column against the
 * same table.
 */
#include "trace.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "backend.h"
#include "byte_order.h"
#include "indexed_table.h"
#include "protocol.h"
#include "text_format.h"
#include "version_word.h"

namespace ostrel::trace {
namespace {

using Kind = Argument::Kind;

// Header writes the format number between these two pieces and the version word after the second,
// and ParseHeader expects the same pieces, so any change here changes what both sides accept.
constexpr char kHeaderStart[] = "# Ostrel adapter trace, format ";
constexpr char kHeaderVersion[] = ", adapter version 0x";
// Header writes this line after the header, but it is never checked on reading: like any line
// starting with '#', Parse skips it.
constexpr char kColumns[] = "# time_us\tcall\tresult\treceived\terror\tio_error\tmeaning";
// Marks an empty column: received for a call that stores nothing, and error and io_error after a
// success.
constexpr char kEmptyColumn[] = "-";
// FormatLine always writes the tab before the meaning, so its lines have 7 columns even when the
// meaning is empty; a line of 6 columns is still read.
constexpr std::size_t kShortestLine = 6;  // the meaning column may be left out
constexpr std::size_t kLongestLine = 7;

// What a successful call stores.
enum class Stored : uint8_t {
    // ParseReceived treats kNothing the same way as a storage argument passed as NULL: the
    // received column must then be "-".
    kNothing,
    kByte,    // one byte: the slot, the presence flag
    kAnswer,  // the count (the argument after the storage) bytes of an answer
    kText,    // a text of at most count characters
};

// These are declared ahead so that kSignatures can point at them; they are defined below, after
// the helpers they use.
std::string VersionMeaning(const Line &line, const Context &);
std::string OpenMeaning(const Line &, const Context &);
std::string FlushMeaning(const Line &, const Context &);
std::string GetSlotMeaning(const Line &line, const Context &);
std::string SetSlotMeaning(const Line &line, const Context &);
std::string CheckMeaning(const Line &line, const Context &context);
std::string SendMeaning(const Line &line, const Context &);
std::string ReceiveMeaning(const Line &line, const Context &context);

// One row of kSignatures. The arguments letters drive ParseCall, ParseReceived and Difference, so
// a letter string must have as many letters as the builder below gives arguments.
struct Signature {
    Function function;
    const char *name;
    // One letter per argument: n a number, s storage for what the call returns (or NULL), b a
    // buffer of bytes sent (or NULL).
    const char *arguments;
    Stored stored;
    std::string (*meaning)(const Line &line, const Context &context);
};

// The rows are in Function order so that SignatureOf can index the table directly.
// Ostrel_ReceiveString shares ReceiveMeaning with Ostrel_Receive; FieldValue quotes text fields
// either way.
constexpr std::array<Signature, 9> kSignatures = {{
    {Function::kVersion, "Ostrel_Version", "", Stored::kNothing, VersionMeaning},
    {Function::kOpen, "Ostrel_Open", "", Stored::kNothing, OpenMeaning},
    {Function::kFlush, "Ostrel_Flush_LPT", "", Stored::kNothing, FlushMeaning},
    {Function::kGetSlot, "Ostrel_GetSlot", "snn", Stored::kByte, GetSlotMeaning},
    {Function::kSetSlot, "Ostrel_SetSlot", "nnn", Stored::kNothing, SetSlotMeaning},
    {Function::kCheck, "Ostrel_Check", "ns", Stored::kByte, CheckMeaning},
    {Function::kSend, "Ostrel_Send", "nbnn", Stored::kNothing, SendMeaning},
    {Function::kReceive, "Ostrel_Receive", "nsnn", Stored::kAnswer, ReceiveMeaning},
    {Function::kReceiveString, "Ostrel_ReceiveString", "nsnn", Stored::kText, ReceiveMeaning},
}};

// This check fails the build if row i does not hold Function i, which would make SignatureOf
// return the wrong row.
static_assert(ktr7::IsIndexedBy(kSignatures, &Signature::function),
              "kSignatures must be indexed by Function");

// The function must be a valid enumerator: there is no bounds check beyond the static_assert on
// the table's order.
const Signature &SignatureOf(Function function) {
    return kSignatures[static_cast<std::size_t>(function)];
}

Argument Number(int64_t value) {
    return {Kind::kNumber, value, {}};
}
// Records only whether the pointer was null, not its address, so a replayed call matches its
// recording even when its storage is somewhere else in memory.
Argument Storage(const void *pointer) {
    return {pointer ? Kind::kStorage : Kind::kNull, 0, {}};
}

// Where the storage argument of the signature is, or npos.
std::size_t StorageIndex(const Signature &signature) {
    // Examples: "snn" of Ostrel_GetSlot gives 0, "ns" of Ostrel_Check and "nsnn" of the receives
    // give 1, and "nnn" gives npos.
    const std::string_view letters = signature.arguments;
    return letters.find('s');
}

// --- Texts and bytes as the trace writes them ---------------------------------------------------

std::string Quoted(const std::vector<uint8_t> &bytes) {
    // Escapes every control byte, every byte from 0x7F up, the quote and the backslash as \xNN, so
    // that ParseQuoted can read the result back. For example, a byte 0x0A becomes \x0A and the
    // quoted text never holds a tab that would split a column.
    std::string quoted = "\"";
    for (const uint8_t c : bytes) {
        quoted += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
                      ? Format("\\x%02X", c)
                      : std::string(1, static_cast<char>(c));
    }
    return quoted + "\"";
}

// Makes the error texts usable with Quoted; a zero byte in them would be written but ParseQuoted
// refuses \x00.
std::vector<uint8_t> BytesOf(const std::string &text) {
    return {text.begin(), text.end()};
}

// Bytes 0F F4 01 become "[0F F4 01]", and no bytes become "[]"; ParseByteList reads this form
// back.
std::string ByteList(const std::vector<uint8_t> &bytes) {
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text += Format(i ? " %02X" : "%02X", bytes[i]);
    return text + "]";
}

// The inverse of ParseArgument: each kind gets the spelling that ParseArgument accepts for the
// matching argument letter.
std::string ArgumentText(const Argument &argument) {
    switch (argument.kind) {
        case Kind::kNumber:
            return std::to_string(argument.number);
        case Kind::kStorage:
            return "->";
        case Kind::kNull:
            return "NULL";
        case Kind::kBytes:
            return ByteList(argument.bytes);
        case Kind::kUnread:
            return "[?]";
    }
    return {};
}

// --- Meanings ------------------------------------------------------------------------------------

int Decimals(double scale) {
    // Counts the decimals needed to show one step of the scale: 1 gives 0, 0.1 gives 1 and 0.01
    // gives 2. The 0.999 bound, not 1, keeps a product such as 0.01*10*10 from needing a third
    // pass when rounding leaves it just under 1; the count stops at 9.
    int decimals = 0;
    for (; scale < 0.999 && decimals < 9; ++decimals)
        scale *= 10.0;
    return decimals;
}

std::string Scaled(double value, const ktr7::CommandMeaning &meaning) {
    // The raw value times the scale, with as many decimals as the scale's step. For example, raw
    // 550 with scale 0.1 and unit "%" gives "55.0 %". An empty unit adds no space.
    std::string text = Format("%.*f", Decimals(meaning.scale), value * meaning.scale);
    return *meaning.unit ? text + " " + meaning.unit : text;
}

uint32_t Unsigned(const uint8_t *field, std::size_t size) {
    // Sizes other than 1 and 2 are read as four bytes, so the caller must pass a field of 1, 2 or
    // 4 bytes.
    return size == 1 ? field[0] : size == 2 ? ktr7::GetU16(field) : ktr7::GetU32(field);
}

int32_t Signed(const uint8_t *field, std::size_t size) {
    return size == 1   ? static_cast<int8_t>(field[0])
           : size == 2 ? ktr7::GetS16(field)
                       : ktr7::GetS32(field);
}

std::string DecoderFlags(uint8_t byte) {
    std::string names;
    // Lists the name of each flag whose mask is set, joined by ", ". When no flag is set this
    // prints, for example, "0x00 (none)".
    for (const ktr7::DecoderFlagName &flag : ktr7::kDecoderFlagNames) {
        if (byte & flag.mask) names += (names.empty() ? "" : ", ") + std::string(flag.name);
    }
    return Format("0x%02X (%s)", byte, names.empty() ? "none" : names.c_str());
}

// A field of code in the device's terms: "50.0 %", "missing", "\"2015-08-17\"".
std::string FieldValue(ktr7::Code code, const std::vector<uint8_t> &field, std::size_t size) {
    // Text fields are quoted whatever their length, because their size is not fixed; every other
    // kind needs exactly size bytes before it is decoded.
    const ktr7::CommandMeaning &meaning = ktr7::Meaning(code);
    if (meaning.kind == ktr7::FieldKind::kText) return Quoted(field);
    // A field of the wrong length is shown as its length, for example "(1 bytes instead of 2)",
    // rather than read past its end.
    if (field.size() != size || size == 0) {
        return Format("(%lu bytes instead of %lu)", static_cast<unsigned long>(field.size()),
                      static_cast<unsigned long>(size));
    }
    const uint8_t *raw = field.data();
    switch (meaning.kind) {
        case ktr7::FieldKind::kWord: {
            const uint16_t word = ktr7::GetU16(raw);
            return Format("0x%04X (%s)", word,
                          word == ktr7::kIdentificationWord ? "a KTR-7" : "not a KTR-7");
        }
        case ktr7::FieldKind::kUnsigned: {
            const uint32_t value = Unsigned(raw, size);
            // An unsigned field equal to the command's marker is shown as "missing" instead of a
            // scaled number; kNoMarker switches this off.
            if (meaning.missing != ktr7::kNoMarker &&
                value == static_cast<uint32_t>(meaning.missing))
                return "missing";
            return Scaled(value, meaning);
        }
        case ktr7::FieldKind::kSigned:
            return Scaled(Signed(raw, size), meaning);
        case ktr7::FieldKind::kVersion:
            return ktr7::VersionText(ktr7::GetU16(raw));
        case ktr7::FieldKind::kUptime:
            // Whole units from the first four bytes plus the two bytes after them times the scale,
            // shown with three decimals.
            return Format("%.3f %s", ktr7::GetU32(raw) + ktr7::GetU16(raw + 4) * meaning.scale,
                          meaning.unit);
        case ktr7::FieldKind::kState:
            return raw[0] ? "enabled" : "disabled";
        case ktr7::FieldKind::kDecoder:
            return DecoderFlags(raw[0]);
        case ktr7::FieldKind::kText:
            break;
    }
    return {};
}

std::string VersionMeaning(const Line &line, const Context &) {
    // For Ostrel_Version the result column holds the version word, so only its low 16 bits are
    // passed on.
    return "adapter version " + ktr7::VersionText(static_cast<uint16_t>(line.result & 0xFFFF));
}

std::string OpenMeaning(const Line &, const Context &) {
    return "open the port";
}

std::string FlushMeaning(const Line &, const Context &) {
    return "flush the buffers";
}

std::string GetSlotMeaning(const Line &line, const Context &) {
    // The slot number can only be shown after a success that stored a byte; otherwise the line
    // just says what was asked.
    if (line.result != kOk || !line.received || line.received->empty())
        return "ask for the QMB slot";
    return Format("QMB slot %u is selected", line.received->front());
}

std::string SetSlotMeaning(const Line &line, const Context &) {
    return "select QMB slot " + std::to_string(line.call.arguments[0].number);
}

std::string CheckMeaning(const Line &line, const Context &context) {
    // Ostrel_Check's arguments do not say which slot is probed, so the slot comes from the
    // context, the slot the adapter knew was selected before the call.
    if (line.result != kOk || !line.received || line.received->empty()) {
        return Format("probe QMB slot %u", context.slot);
    }
    return Format(line.received->front() ? "a device answers at QMB slot %u"
                                         : "no device answers at QMB slot %u",
                  context.slot);
}

std::string SendMeaning(const Line &line, const Context &) {
    // The second argument is the buffer sent; when it is NULL or "[?]" its bytes are unknown, and
    // the line only says "send".
    const Argument &bytes = line.call.arguments[1];
    if (bytes.kind != Kind::kBytes || bytes.bytes.empty()) return "send";
    const uint8_t code = bytes.bytes[0];
    if (!ktr7::IsKnownCode(code)) return Format("command code 0x%02X, which the KTR-7 lacks", code);
    const auto command = static_cast<ktr7::Code>(code);
    const std::string name = ktr7::Meaning(command).name;
    // The first byte sent names the command. A send whose last argument is zero is shown as a
    // read. Otherwise the remaining bytes are the written value: [0F F4 01] gives code 0x0F with
    // payload F4 01, decoded against the command's payload size.
    if (line.call.arguments[3].number == 0) return "read " + name;
    const std::vector<uint8_t> payload(bytes.bytes.begin() + 1, bytes.bytes.end());
    return "write " + name + " " + FieldValue(command, payload, ktr7::PayloadSize(command));
}

// The read a successful receive answers is the last one opened; a failed receive may have had
// none under way, so its line names no quantity (the send before it does).
std::string ReceiveMeaning(const Line &line, const Context &context) {
    // A failed receive is described as "no answer". A success is decoded against the command of
    // the read opened before it, which is why context.read_code is needed here.
    if (line.result != kOk || !line.received) return "no answer";
    if (!context.read_code || !ktr7::IsKnownCode(*context.read_code)) return "an answer";
    const auto command = static_cast<ktr7::Code>(*context.read_code);
    return std::string(ktr7::Meaning(command).name) + " " +
           FieldValue(command, *line.received, ktr7::AnswerSize(command));
}

// --- Reading a trace back ------------------------------------------------------------------------

std::vector<std::string_view> Split(std::string_view text, char separator) {
    // Always returns at least one part, and keeps empty parts: "a\tb\t" gives "a", "b" and "". The
    // views point into text, so text must outlive them.
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Exactly two hex digits of either case: "0f" and "0F" both give 15, while "F" and "0FF" are
// refused.
bool ParseHexByte(std::string_view text, uint8_t &byte) {
    if (text.size() != 2) return false;
    const int high = HexDigit(text[0]);
    const int low = HexDigit(text[1]);
    if (high < 0 || low < 0) return false;
    byte = static_cast<uint8_t>(high * 16 + low);
    return true;
}

// Decimal digits with an optional minus sign, from lowest to highest.
bool ParseInteger(std::string_view text, int64_t lowest, int64_t highest, int64_t &value) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    // At most 19 digits, so the magnitude cannot overflow an unsigned 64-bit value before the
    // bound check below.
    if (text.empty() || text.size() > 19) return false;
    uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
    // Keeps the magnitude within what a signed 64-bit value can hold, so the negation and cast
    // below are exact; the range check then applies lowest and highest.
    if (magnitude > (uint64_t{1} << 62)) return false;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return value >= lowest && value <= highest;
}

bool ParseByteList(std::string_view text, std::vector<uint8_t> &bytes) {
    // "[]" gives no bytes. Elements must be separated by one space: "[0F  F4]" yields an empty
    // part, which ParseHexByte refuses.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
    text = text.substr(1, text.size() - 2);
    bytes.clear();
    if (text.empty()) return true;
    for (const std::string_view part : Split(text, ' ')) {
        uint8_t byte = 0;
        if (!ParseHexByte(part, byte)) return false;
        bytes.push_back(byte);
    }
    return true;
}

// A quoted text; zero bytes cannot be part of it.
bool ParseQuoted(std::string_view text, std::vector<uint8_t> &bytes) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    text = text.substr(1, text.size() - 2);
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            uint8_t byte = 0;
            // Only the \xNN escape that Quoted writes is accepted, and \x00 is refused, so a text
            // read back cannot hold a zero byte.
            if (text.substr(i + 1, 1) != "x" || !ParseHexByte(text.substr(i + 2, 2), byte) ||
                byte == 0) {
                return false;
            }
            bytes.push_back(byte);
            // Together with the loop's ++i this moves past all four characters of "\xNN".
            i += 3;
        } else if (c < 0x20 || c >= 0x7F || c == '"') {
            return false;
        } else {
            bytes.push_back(c);
        }
    }
    return true;
}

bool ParseQuotedText(std::string_view text, std::string &value) {
    std::vector<uint8_t> bytes;
    if (!ParseQuoted(text, bytes)) return false;
    value.assign(bytes.begin(), bytes.end());
    return true;
}

bool ParseArgument(std::string_view text, char letter, Argument &argument) {
    // NULL is accepted for storage and buffers, but never for a number.
    if (text == "NULL" && letter != 'n') {
        argument = {Kind::kNull, 0, {}};
        return true;
    }
    switch (letter) {
        case 'n':
            argument.kind = Kind::kNumber;
            return ParseInteger(text, INT32_MIN, INT32_MAX, argument.number);
        case 's':
            argument.kind = Kind::kStorage;
            return text == "->";
        case 'b':
            if (text == "[?]") {
                argument.kind = Kind::kUnread;
                return true;
            }
            argument.kind = Kind::kBytes;
            // A buffer of bytes must hold at least one byte, because SendCall records an empty or
            // out-of-range count as "[?]" and never as "[]".
            return ParseByteList(text, argument.bytes) && !argument.bytes.empty();
        default:
            return false;
    }
}

// "Ostrel_Send(1, [0F F4 01], 3, 1)". Returns an empty text or what is wrong.
std::string ParseCall(std::string_view text, Call &call) {
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos || text.back() != ')') {
        return "is not a call, NAME(ARGUMENTS)";
    }
    const std::string_view name = text.substr(0, open);
    const Signature *signature = nullptr;
    // Compares the name against every row; names are distinct, so at most one row matches.
    for (const Signature &candidate : kSignatures) {
        if (name == candidate.name) signature = &candidate;
    }
    if (!signature) return "names no function of the adapter";
    call.function = signature->function;
    call.arguments.clear();
    const std::string_view inside = text.substr(open + 1, text.size() - open - 2);
    const std::string_view letters = signature->arguments;
    // An empty argument list gives no parts, because Split would return one empty part. Example:
    // "Ostrel_Send(1, [0F F4 01], 3, 1)" gives "1", " [0F F4 01]", " 3" and " 1"; byte lists use
    // spaces, so the split on commas cannot cut one.
    const std::vector<std::string_view> parts =
        inside.empty() ? std::vector<std::string_view>{} : Split(inside, ',');
    if (parts.size() != letters.size()) {
        return Format("does not give %s its %lu arguments", signature->name,
                      static_cast<unsigned long>(letters.size()));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        // Every argument after the first must start with the single space that Call::Text writes
        // after each comma.
        if (i > 0) {
            if (part.empty() || part.front() != ' ')
                return "does not separate its arguments by \", \"";
            part.remove_prefix(1);
        }
        Argument argument;
        if (!ParseArgument(part, letters[i], argument)) {
            return Format("has an argument %lu, '%.*s', that %s cannot take",
                          static_cast<unsigned long>(i + 1), static_cast<int>(part.size()),
                          part.data(), signature->name);
        }
        call.arguments.push_back(std::move(argument));
    }
    return {};
}

// The received column of a successful call, checked against what the call can store. Returns an
// empty text or what is wrong.
std::string ParseReceived(std::string_view text, const Signature &signature, const Call &call,
                          std::optional<std::vector<uint8_t>> &received) {
    // A call stores something only when its signature has a storage argument and that argument was
    // passed as "->". For example, Ostrel_Check(1, NULL) needs "-" in its received column.
    const std::size_t storage = StorageIndex(signature);
    const bool stores =
        storage != std::string_view::npos && call.arguments[storage].kind == Kind::kStorage;
    if (!stores || signature.stored == Stored::kNothing) {
        if (text != kEmptyColumn) return "stores nothing, so its received column is -";
        received.reset();
        return {};
    }
    std::vector<uint8_t> bytes;
    if (signature.stored == Stored::kText) {
        // For a text the argument after the storage is the longest text asked for.
        // Ostrel_ReceiveString(1, ->, 10, 1) accepts a quoted text of up to 10 characters,
        // including an empty one.
        const int64_t length = call.arguments[storage + 1].number;
        if (length < 0 || length > kLongestTransfer) return "asks for a text no adapter returns";
        if (!ParseQuoted(text, bytes)) return "does not hold a quoted text in its received column";
        if (bytes.size() > static_cast<std::size_t>(length))
            return "received a longer text than it asks for";
    } else {
        // A slot or presence flag is always one byte, as "[05]"; an answer must have exactly the
        // count asked for, so Ostrel_Receive(1, ->, 2, 1) needs two bytes such as "[F4 01]".
        const int64_t count =
            signature.stored == Stored::kByte ? 1 : call.arguments[storage + 1].number;
        if (count < 1 || count > kLongestTransfer) return "asks for an answer no adapter returns";
        if (!ParseByteList(text, bytes)) return "does not hold bytes [..] in its received column";
        if (bytes.size() != static_cast<std::size_t>(count)) {
            return Format("received %lu bytes, not the %d it asks for",
                          static_cast<unsigned long>(bytes.size()), static_cast<int>(count));
        }
    }
    received = std::move(bytes);
    return {};
}

// One call's line. Returns an empty text or what is wrong.
std::string ParseLine(std::string_view text, uint16_t version, Line &line) {
    const std::vector<std::string_view> columns = Split(text, '\t');
    // Split always yields at least one column, so a line without tabs is reported as having 1
    // column.
    if (columns.size() < kShortestLine || columns.size() > kLongestLine) {
        return Format(
            "has %lu columns, not the 7 of a call (time_us, call, result, received, "
            "error, io_error, meaning)",
            static_cast<unsigned long>(columns.size()));
    }
    int64_t micros = 0;
    if (!ParseInteger(columns[0], 0, INT64_MAX, micros)) {
        return "has a time that is not a count of microseconds";
    }
    line.micros = static_cast<uint64_t>(micros);
    if (std::string wrong = ParseCall(columns[1], line.call); !wrong.empty()) {
        return Format("has a call column that %s", wrong.c_str());
    }
    const Signature &signature = SignatureOf(line.call.function);
    const std::string_view result = columns[2];
    // Ostrel_Version's result is a hex word, not a status. "0x0102" gives high 0x01 and low 0x02,
    // so 0x0102, and it must equal the header's version word.
    if (line.call.function == Function::kVersion) {
        uint8_t high = 0;
        uint8_t low = 0;
        if (result.size() != 6 || result.substr(0, 2) != "0x" ||
            !ParseHexByte(result.substr(2, 2), high) || !ParseHexByte(result.substr(4, 2), low)) {
            return "has a version word that is not 0xHHHH";
        }
        line.result = high << 8 | low;
        if (line.result != version) {
            return Format("has the version word 0x%04X, the header 0x%04X", line.result, version);
        }
    } else {
        int64_t value = 0;
        if (!ParseInteger(result, INT32_MIN, INT32_MAX, value)) {
            return "has a result that is not a 32-bit integer";
        }
        line.result = static_cast<int32_t>(value);
    }
    // A version call never counts as failed, whatever its word, because its result is not a
    // status; it always takes the success branch, where it must have "-" in each error column.
    const bool failed = line.call.function != Function::kVersion && line.result != kOk;
    if (failed) {
        if (columns[3] != kEmptyColumn) return "failed, so its received column is -";
        if (!ParseQuotedText(columns[4], line.message) ||
            !ParseQuotedText(columns[5], line.io_message)) {
            return "failed but does not hold its two error texts, quoted";
        }
        line.received.reset();
    } else {
        if (columns[4] != kEmptyColumn || columns[5] != kEmptyColumn) {
            return "succeeded, so its error columns are -";
        }
        if (std::string wrong = ParseReceived(columns[3], signature, line.call, line.received);
            !wrong.empty()) {
            return Format("is a call of %s that %s", signature.name, wrong.c_str());
        }
    }
    // A 6-column line leaves meaning at its default; the meaning is kept, but no check is made
    // that it agrees with the call.
    if (columns.size() == kLongestLine) line.meaning = std::string(columns[6]);
    return {};
}

// The header's format and version word. Returns an empty text or what is wrong.
std::string ParseHeader(std::string_view text, uint16_t &version) {
    const std::string_view start = kHeaderStart;
    // The error names the expected start with this adapter's format number, so that a trace from
    // another tool is easy to recognise.
    if (text.substr(0, start.size()) != start) {
        return Format("is not the header of an adapter trace, \"%s%d%s...\"", kHeaderStart,
                      kFormatVersion, kHeaderVersion);
    }
    text.remove_prefix(start.size());
    const std::size_t end = text.find(',');
    int64_t format = 0;
    if (!ParseInteger(text.substr(0, end), 0, INT32_MAX, format)) {
        return "does not give the trace's format";
    }
    if (format != kFormatVersion) {
        return Format("gives format %d; this adapter reads format %d", static_cast<int>(format),
                      kFormatVersion);
    }
    // Leaves the text at the comma; without a comma nothing is left, and the version check below
    // then fails.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    const std::string_view version_start = kHeaderVersion;
    uint8_t high = 0;
    uint8_t low = 0;
    // The rest must be exactly ", adapter version 0x" and four hex digits, with nothing after
    // them.
    if (text.size() != version_start.size() + 4 ||
        text.substr(0, version_start.size()) != version_start ||
        !ParseHexByte(text.substr(version_start.size(), 2), high) ||
        !ParseHexByte(text.substr(version_start.size() + 2, 2), low)) {
        return "does not end in the adapter's version word, 0xHHHH";
    }
    version = static_cast<uint16_t>(high << 8 | low);
    return {};
}

}  // namespace

std::string Call::Text() const {
    // For example, Ostrel_GetSlot with storage, 1 and 0 gives "Ostrel_GetSlot(->, 1, 0)", which
    // ParseCall reads back to an equal Call.
    std::string text = std::string(SignatureOf(function).name) + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text += (i ? ", " : "") + ArgumentText(arguments[i]);
    return text + ")";
}

Call VersionCall() {
    return {Function::kVersion, {}};
}
Call OpenCall() {
    return {Function::kOpen, {}};
}
Call FlushCall() {
    return {Function::kFlush, {}};
}
// The order of the arguments follows the "snn" letters of the Ostrel_GetSlot row; the builders and
// kSignatures must stay in step.
Call GetSlotCall(const uint8_t *slot, int32_t one, int32_t zero) {
    return {Function::kGetSlot, {Storage(slot), Number(one), Number(zero)}};
}
Call SetSlotCall(uint8_t slot, int32_t one, int32_t zero) {
    return {Function::kSetSlot, {Number(slot), Number(one), Number(zero)}};
}
Call CheckCall(int32_t one, const uint8_t *present) {
    return {Function::kCheck, {Number(one), Storage(present)}};
}
Call SendCall(int32_t one, const uint8_t *data, int32_t count, int32_t final) {
    Argument bytes{Kind::kNull, 0, {}};
    // The buffer is copied only for a count the adapter accepts. A non-null buffer with any other
    // count is recorded as kUnread, so it is written as "[?]" and compared without its bytes; a
    // null buffer is kNull.
    if (data && count >= 1 && count <= kLongestTransfer) {
        bytes = {Kind::kBytes, 0, std::vector<uint8_t>(data, data + count)};
    } else if (data) {
        bytes.kind = Kind::kUnread;
    }
    return {Function::kSend, {Number(one), std::move(bytes), Number(count), Number(final)}};
}
// Both receive functions share the "nsnn" layout; the function argument picks the row, and with it
// what ParseReceived expects to have been stored.
Call ReceiveCall(Function function, int32_t one, const void *buffer, int32_t count, int32_t final) {
    return {function, {Number(one), Storage(buffer), Number(count), Number(final)}};
}

std::string Difference(const Call &recorded, const Call &called) {
    if (recorded.function != called.function) return "the function differs";
    // Reports the first argument that differs, judged by the called function's letters. When all
    // the shared positions are equal, as when only the argument counts differ, the text is the
    // general one.
    for (std::size_t i = 0; i < recorded.arguments.size() && i < called.arguments.size(); ++i) {
        if (recorded.arguments[i] == called.arguments[i]) continue;
        const bool sent = SignatureOf(called.function).arguments[i] == 'b';
        return sent ? "the bytes sent differ" : "the arguments differ";
    }
    return "the arguments differ";
}

std::string Meaning(const Line &line, const Context &context) {
    // Dispatches through the meaning function of the line's row.
    return SignatureOf(line.call.function).meaning(line, context);
}

std::string Header(uint16_t version) {
    // Yields the header line and the column line, each ending in '\n', as Parse expects: the
    // header must be the first line of the file.
    return Format("%s%d%s%04X\n%s\n", kHeaderStart, kFormatVersion, kHeaderVersion, version,
                  kColumns);
}

std::string FormatLine(const Line &line) {
    const Signature &signature = SignatureOf(line.call.function);
    const bool version = line.call.function == Function::kVersion;
    // Only a failed call that is not a version call gets quoted error texts; every other line gets
    // "-" there, matching what ParseLine demands.
    const bool failed = !version && line.result != kOk;
    std::string received = kEmptyColumn;
    if (line.received) {
        received =
            signature.stored == Stored::kText ? Quoted(*line.received) : ByteList(*line.received);
    }
    // The version word is written as 0x with four hex digits, and other results in decimal,
    // because ParseLine reads the two in those forms.
    return std::to_string(line.micros) + "\t" + line.call.Text() + "\t" +
           (version ? Format("0x%04X", static_cast<unsigned>(line.result))
                    : std::to_string(line.result)) +
           "\t" + received + "\t" + (failed ? Quoted(BytesOf(line.message)) : kEmptyColumn) + "\t" +
           (failed ? Quoted(BytesOf(line.io_message)) : kEmptyColumn) + "\t" + line.meaning;
}

bool Parse(const std::string &text, Recording &recording, std::string &error) {
    // A final '\n' would give one empty last part; popping it keeps last_line at the number of the
    // file's real last line.
    std::vector<std::string_view> lines = Split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the last line's end
    Recording parsed;
    // Takes its value before the loop, counting blank and comment lines too, so the replay can
    // name the end of the file.
    parsed.last_line = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Lines ending in "\r\n" are read like lines ending in '\n'.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string wrong;
        if (i == 0) {
            wrong = ParseHeader(line, parsed.version);
        } else if (!line.empty() && line.front() != '#') {
            Line call;
            wrong = ParseLine(line, parsed.version, call);
            // Each call keeps its 1-based line number in the file, so a replay divergence can name
            // it.
            if (wrong.empty()) parsed.calls.push_back({i + 1, std::move(call)});
        }
        if (!wrong.empty()) {
            error = Format("line %lu %s", static_cast<unsigned long>(i + 1), wrong.c_str());
            return false;
        }
    }
    // An empty text gives one empty part, which is popped above, so no header is ever checked;
    // this catches that case. The recording is replaced only on success, so a failed parse leaves
    // it untouched.
    if (lines.empty()) {
        error = "is empty, not an adapter trace";
        return false;
    }
    recording = std::move(parsed);
    return true;
}

}  // namespace ostrel::trace
