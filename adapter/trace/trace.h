// The adapter's trace (OSTREL_TRACE): one line per call, in a versioned format that the adapter
// also reads back to replay a recorded session (OSTREL_BUS=replay).
//
// Format 1. The first line is the header, then a line naming the columns:
//
//   # Ostrel adapter trace, format 1, adapter version 0x0102
//   # time_us<TAB>call<TAB>result<TAB>received<TAB>error<TAB>io_error<TAB>meaning
//
// Every other line starting with "#" is a comment, and blank lines are skipped. Each call is one
// line of seven columns separated by tabs (no column holds a tab):
//
//   time_us   microseconds since the first Ostrel_Open (0 before it); never compared
//   call      the function with its arguments as passed, the bytes sent among them:
//             Ostrel_Send(1, [0F F4 01], 3, 1). A number is decimal; "[0F F4 01]" the bytes of
//             a buffer the adapter reads, "[?]" one it does not read (its count is out of
//             range); "->" a pointer to storage for what the call returns; "NULL" a null pointer
//   result    the result, decimal; for Ostrel_Version the version word, 0x0102
//   received  what a successful call stored: the answer's bytes [F4 01], a text "2015-08-17",
//             the selected slot or the presence flag as one byte [00]; "-" for nothing
//   error, io_error   a failed call's two error texts, quoted; "-" after a success
//   meaning   the call in the device's terms: "write laser intensity 55.0 %"; not read back
//
// A text is quoted, with \xNN for the byte NN where it is a control character, not ASCII, a
// quote or a backslash. The error-text getters are no calls of the trace: a failed call's line
// holds its texts.
#ifndef OSTREL_TRACE_H
#define OSTREL_TRACE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::trace {

inline constexpr int kFormatVersion = 1;

enum class Function : uint8_t {
    kVersion,
    kOpen,
    kFlush,
    kGetSlot,
    kSetSlot,
    kCheck,
    kSend,
    kReceive,
    kReceiveString,
};

// One argument of a call as the trace shows it.
struct Argument {
    enum class Kind : uint8_t { kNumber, kStorage, kNull, kBytes, kUnread };
    Kind kind = Kind::kNumber;
    int64_t number = 0;          // kNumber
    std::vector<uint8_t> bytes;  // kBytes

    bool operator==(const Argument &other) const {
        return kind == other.kind && number == other.number && bytes == other.bytes;
    }
};

// A call: the function with its arguments as passed, the bytes sent among them. A replayed call
// matches its recorded line when the two are equal.
struct Call {
    Function function = Function::kVersion;
    std::vector<Argument> arguments;

    bool operator==(const Call &other) const {
        return function == other.function && arguments == other.arguments;
    }
    bool operator!=(const Call &other) const { return !(*this == other); }
    std::string Text() const;  // Ostrel_Send(1, [0F F4 01], 3, 1)
};

Call VersionCall();
Call OpenCall();
Call FlushCall();
Call GetSlotCall(const uint8_t *slot, int32_t one, int32_t zero);
Call SetSlotCall(uint8_t slot, int32_t one, int32_t zero);
Call CheckCall(int32_t one, const uint8_t *present);
// The bytes are read only when data is given and count is one the adapter accepts.
Call SendCall(int32_t one, const uint8_t *data, int32_t count, int32_t final);
// function: kReceive or kReceiveString.
Call ReceiveCall(Function function, int32_t one, const void *buffer, int32_t count, int32_t final);

// What differs from the recorded call: "the function differs", "the bytes sent differ" or "the
// arguments differ".
std::string Difference(const Call &recorded, const Call &called);

// One call's line.
struct Line {
    uint64_t micros = 0;
    Call call;
    int32_t result = 0;  // for Ostrel_Version the version word
    // What a successful call stored: the answer's bytes, the text's characters (without the
    // terminating zero), the slot or the presence flag; empty for a call that stores nothing.
    std::optional<std::vector<uint8_t>> received;
    std::string message;  // a failed call's texts
    std::string io_message;
    std::string meaning;
};

// What the adapter knew before the call, for the meaning of the line: the selected slot, and the
// command code of the read transaction a receive answers.
struct Context {
    uint8_t slot = 0;
    std::optional<uint8_t> read_code;
};

// The meaning column of line.
std::string Meaning(const Line &line, const Context &context);

// The header lines, each with its line end.
std::string Header(uint16_t version);

// The line without its line end.
std::string FormatLine(const Line &line);

// A trace read back: the adapter's version word from the header, and each call's line with its
// number in the file (1-based).
struct Recording {
    struct Entry {
        std::size_t number;
        Line line;
    };
    uint16_t version = 0;
    std::vector<Entry> calls;
    std::size_t last_line = 0;  // the number of the file's last line
};

// Reads a whole trace. Returns false with "line N: what is wrong" in error when text is not a
// trace of this format, or a line holds what no call can have returned.
bool Parse(const std::string &text, Recording &recording, std::string &error);

}  // namespace ostrel::trace

#endif  // OSTREL_TRACE_H
