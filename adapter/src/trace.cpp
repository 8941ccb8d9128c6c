/*
 * Turns each adapter call into one tab-separated trace line with a readable meaning. The call
 * builders record arguments as Argument values: numbers, storage marked present or NULL, and bytes
 * copied from a send buffer. kSignatures, indexed by Function, gives each function's name,
 * argument letters, what a successful call stores and its meaning function. FormatLine joins the
 * time, call text, result, received bytes or text, a failed call's two messages and the meaning;
 * Header writes the two comment lines that start a trace. A receive's meaning decodes its bytes
 * through the ktr7 tables, using the read code carried in Context.
 */
#include "trace.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "adapter.h"
#include "byte_order.h"
#include "protocol.h"
#include "text_format.h"

namespace ostrel::trace {
namespace {

using Kind = Argument::Kind;

constexpr char kHeaderStart[] = "# Ostrel adapter trace, format ";
constexpr char kHeaderVersion[] = ", adapter version 0x";
constexpr char kColumns[] = "# time_us\tcall\tresult\treceived\terror\tio_error\tmeaning";
// Fills every column that has no value on a line, so each line keeps the same number of
// tab-separated columns.
constexpr char kNothing[] = "-";

// What a successful call stores.
enum class Stored : uint8_t {
    kNothing,
    kByte,    // one byte: the slot, the presence flag
    kAnswer,  // the count (the argument after the storage) bytes of an answer
    kText,    // a text of at most count characters
};

std::string VersionMeaning(const Line &line, const Context &);
std::string OpenMeaning(const Line &, const Context &);
std::string FlushMeaning(const Line &, const Context &);
std::string GetSlotMeaning(const Line &line, const Context &);
std::string SetSlotMeaning(const Line &line, const Context &);
std::string CheckMeaning(const Line &line, const Context &context);
std::string SendMeaning(const Line &line, const Context &);
std::string ReceiveMeaning(const Line &line, const Context &context);

// One row of the table below, describing how one adapter function is written to and explained in
// the trace.
struct Signature {
    Function function;
    const char *name;
    // One letter per argument: n a number, s storage for what the call returns (or NULL), b a
    // buffer of bytes sent (or NULL).
    const char *arguments;
    Stored stored;
    std::string (*meaning)(const Line &line, const Context &context);
};

// The order must follow Function, because SignatureOf indexes this array by the enum's value; the
// static_assert below checks that at compile time. Both receive functions share ReceiveMeaning,
// differing only in what they store.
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

constexpr bool SignaturesAreInFunctionOrder() {
    for (std::size_t i = 0; i < kSignatures.size(); ++i) {
        if (static_cast<std::size_t>(kSignatures[i].function) != i) return false;
    }
    return true;
}
static_assert(SignaturesAreInFunctionOrder(), "kSignatures must be indexed by Function");

const Signature &SignatureOf(Function function) {
    return kSignatures[static_cast<std::size_t>(function)];
}

Argument Number(int64_t value) {
    return {Kind::kNumber, value, {}};
}
Argument Storage(const void *pointer) {
    // Only whether storage was given is recorded, never its address, so the trace holds no pointer
    // values.
    return {pointer ? Kind::kStorage : Kind::kNull, 0, {}};
}

// --- Texts and bytes as the trace writes them ---------------------------------------------------

std::string Quoted(const std::vector<uint8_t> &bytes) {
    std::string quoted = "\"";
    for (const uint8_t c : bytes) {
        // Printable ASCII other than the quote and backslash is kept; any other byte, such as a
        // tab, becomes \x09. A quoted text thus never holds a tab or line break that would split
        // the columns.
        quoted += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
                      ? Format("\\x%02X", c)
                      : std::string(1, static_cast<char>(c));
    }
    return quoted + "\"";
}

std::vector<uint8_t> BytesOf(const std::string &text) {
    return {text.begin(), text.end()};
}

std::string ByteList(const std::vector<uint8_t> &bytes) {
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text += Format(i ? " %02X" : "%02X", bytes[i]);
    return text + "]";
}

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
            // A buffer was given, but its count was out of range, so its bytes were not read.
            return "[?]";
    }
    return {};
}

// --- Meanings ------------------------------------------------------------------------------------

int Decimals(double scale) {
    // Counts the decimals that show one step of scale: 1 needs none, 0.1 one, 0.01 two. The 0.999
    // bound absorbs rounding in the repeated multiplication, and 9 caps the count.
    int decimals = 0;
    for (; scale < 0.999 && decimals < 9; ++decimals)
        scale *= 10.0;
    return decimals;
}

std::string Scaled(double value, const ktr7::CommandMeaning &meaning) {
    // Raw 500 with scale 0.1 and unit "%" gives Decimals 1 and "50.0 %". An empty unit leaves the
    // number without a space.
    std::string text = Format("%.*f", Decimals(meaning.scale), value * meaning.scale);
    return *meaning.unit ? text + " " + meaning.unit : text;
}

uint32_t Unsigned(const uint8_t *field, std::size_t size) {
    // Any size other than 1 or 2 is read as four bytes, so callers pass only 1, 2 or 4.
    return size == 1 ? field[0] : size == 2 ? ktr7::GetU16(field) : ktr7::GetU32(field);
}

int32_t Signed(const uint8_t *field, std::size_t size) {
    // A one-byte field is sign-extended through int8_t, so 0xFF reads as -1.
    return size == 1   ? static_cast<int8_t>(field[0])
           : size == 2 ? ktr7::GetS16(field)
                       : ktr7::GetS32(field);
}

std::string DecoderFlags(uint8_t byte) {
    std::string names;
    for (const ktr7::DecoderFlagName &flag : ktr7::kDecoderFlagNames) {
        // The names of all set flags are joined by commas. Set bits with no name show only in the
        // hex value, and no set flag gives "none".
        if (byte & flag.mask) names += (names.empty() ? "" : ", ") + std::string(flag.name);
    }
    return Format("0x%02X (%s)", byte, names.empty() ? "none" : names.c_str());
}

// A field of code in the device's terms: "50.0 %", "missing", "\"2015-08-17\"".
std::string FieldValue(ktr7::Code code, const std::vector<uint8_t> &field, std::size_t size) {
    const ktr7::CommandMeaning &meaning = ktr7::Meaning(code);
    // A text field is quoted at whatever length arrived, without the size check below.
    if (meaning.kind == ktr7::FieldKind::kText) return Quoted(field);
    // A field of the wrong length, or a size of zero, is reported instead of decoded, so a short
    // answer is never read past its end.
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
            // A field equal to its code's missing marker reads as "missing" instead of as a scaled
            // number.
            if (meaning.missing != ktr7::kNoMarker &&
                value == static_cast<uint32_t>(meaning.missing))
                return "missing";
            return Scaled(value, meaning);
        }
        case ktr7::FieldKind::kSigned:
            return Scaled(Signed(raw, size), meaning);
        case ktr7::FieldKind::kVersion:
            // The second byte is the major part and the first the minor: bytes 03 02 give "2.03".
            return Format("%u.%02u", raw[1], raw[0]);
        case ktr7::FieldKind::kUptime:
            // The four-byte count gives the whole part, and the two bytes after it, times scale,
            // give the fraction.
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
    // The high byte is the major part: 0x0203 gives "adapter version 2.03".
    return Format("adapter version %u.%02u", (line.result >> 8) & 0xFFu, line.result & 0xFFu);
}

std::string OpenMeaning(const Line &, const Context &) {
    return "open the port";
}

std::string FlushMeaning(const Line &, const Context &) {
    return "flush the buffers";
}

std::string GetSlotMeaning(const Line &line, const Context &) {
    // Until a call has succeeded and returned its byte, the meaning describes the request instead
    // of the answer.
    if (line.result != 0 || !line.received || line.received->empty()) return "ask for the QMB slot";
    return Format("QMB slot %u is selected", line.received->front());
}

std::string SetSlotMeaning(const Line &line, const Context &) {
    return "select QMB slot " + std::to_string(line.call.arguments[0].number);
}

// The Check call carries no slot argument, so the slot comes from the context.
std::string CheckMeaning(const Line &line, const Context &context) {
    if (line.result != 0 || !line.received || line.received->empty()) {
        return Format("probe QMB slot %u", context.slot);
    }
    return Format(line.received->front() ? "a device answers at QMB slot %u"
                                         : "no device answers at QMB slot %u",
                  context.slot);
}

std::string SendMeaning(const Line &line, const Context &) {
    const Argument &bytes = line.call.arguments[1];
    // A NULL, unread or empty buffer holds no code to decode.
    if (bytes.kind != Kind::kBytes || bytes.bytes.empty()) return "send";
    const uint8_t code = bytes.bytes[0];
    if (!ktr7::IsKnownCode(code)) return Format("command code 0x%02X, which the KTR-7 lacks", code);
    const auto command = static_cast<ktr7::Code>(code);
    const std::string name = ktr7::Meaning(command).name;
    // A final argument of 0 marks the code byte of a read. Otherwise the bytes after the code are
    // the payload, decoded against the code's payload size.
    if (line.call.arguments[3].number == 0) return "read " + name;
    const std::vector<uint8_t> payload(bytes.bytes.begin() + 1, bytes.bytes.end());
    return "write " + name + " " + FieldValue(command, payload, ktr7::PayloadSize(command));
}

// The read a successful receive answers is the last one opened; a failed receive may have had
// none under way, so its line names no quantity (the send before it does).
std::string ReceiveMeaning(const Line &line, const Context &context) {
    if (line.result != 0 || !line.received) return "no answer";
    // Without a known read code, the received bytes cannot be decoded.
    if (!context.read_code || !ktr7::IsKnownCode(*context.read_code)) return "an answer";
    const auto command = static_cast<ktr7::Code>(*context.read_code);
    return std::string(ktr7::Meaning(command).name) + " " +
           FieldValue(command, *line.received, ktr7::AnswerSize(command));
}

}  // namespace

std::string Call::Text() const {
    // Writes the call as code would call it, for example "Ostrel_Check(1, ->)" for a check given
    // storage.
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
    // Bytes are copied only when count lies between 1 and kLongestTransfer. A buffer given with
    // any other count is marked unread instead of read at that count, and a NULL buffer stays
    // NULL.
    if (data && count >= 1 && count <= kLongestTransfer) {
        bytes = {Kind::kBytes, 0, std::vector<uint8_t>(data, data + count)};
    } else if (data) {
        bytes.kind = Kind::kUnread;
    }
    return {Function::kSend, {Number(one), std::move(bytes), Number(count), Number(final)}};
}
Call ReceiveCall(Function function, int32_t one, const void *buffer, int32_t count, int32_t final) {
    return {function, {Number(one), Storage(buffer), Number(count), Number(final)}};
}

std::string Meaning(const Line &line, const Context &context) {
    // Dispatches to the function's own meaning through the signature table.
    return SignatureOf(line.call.function).meaning(line, context);
}

std::string Header(uint16_t version) {
    // The first header line names the trace format and the adapter version in four hex digits. The
    // second names the columns that FormatLine fills.
    return Format("%s%d%s%04X\n%s\n", kHeaderStart, kFormatVersion, kHeaderVersion, version,
                  kColumns);
}

std::string FormatLine(const Line &line) {
    const Signature &signature = SignatureOf(line.call.function);
    const bool version = line.call.function == Function::kVersion;
    // Version returns a number, not a status, so its result is written in hex and never treated as
    // a failure.
    const bool failed = !version && line.result != 0;
    std::string received = kNothing;
    if (line.received) {
        // Text receives are quoted, while every other stored result is a hex byte list.
        received =
            signature.stored == Stored::kText ? Quoted(*line.received) : ByteList(*line.received);
    }
    return std::to_string(line.micros) + "\t" + line.call.Text() + "\t" +
           (version ? Format("0x%04X", static_cast<unsigned>(line.result))
                    : std::to_string(line.result)) +
           "\t" + received + "\t" + (failed ? Quoted(BytesOf(line.message)) : kNothing) + "\t" +
           (failed ? Quoted(BytesOf(line.io_message)) : kNothing) + "\t" + line.meaning;
}

}  // namespace ostrel::trace
