// Prints python/ktr7/_quantities.py, the Python package's copy of the host side's facts (host/):
// every quantity's row with the library calls that read and write it, the two libraries with the
// major version each must have and the ctypes types of every function the package calls, the QMB
// slots, the decoder's flags in the library's order, the sizes of the text buffers, the version
// text, the failure line, and the device server's attribute of each quantity and the errors it
// raises (its transport names the one and parses the other; tango/attribute_table.h and
// tango/server_errors.h, which need no Tango to compile).
//
//   python_table_printer [FILE]    writes FILE, or standard output
//
// The quantities' calls are not named here. The host's table runs against the stand-ins of the two
// libraries below, which record every call with its name and its types: a quantity's calls are the
// functions its read and its write call, a decoder flag's place is the argument its write sets, and
// a function's ctypes types are its declaration's in KTR-7.h or Ostrel.h (a stand-in that differs
// from the declaration does not compile).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "KTR-7.h"
#include "Ostrel.h"
#include "attribute_table.h"
#include "decoder.h"
#include "failure.h"
#include "format.h"
#include "libraries.h"
#include "quantities.h"
#include "server_errors.h"
#include "slots.h"
#include "version_word.h"

namespace {

[[noreturn]] void Fail(const std::string &problem) {
    std::fprintf(stderr, "python_table_printer: %s\n", problem.c_str());
    std::exit(1);
}

// A ctypes type: its name, or POINTER(name).
struct CType {
    const char *name;
    bool pointer = false;
};

// The ctypes type of each C type in the two libraries' functions; any other does not compile.
template <typename T>
struct CTypeOf;
template <>
struct CTypeOf<uint8_t> {
    static constexpr CType kType{"c_uint8"};
};
template <>
struct CTypeOf<uint16_t> {
    static constexpr CType kType{"c_uint16"};
};
template <>
struct CTypeOf<int32_t> {
    static constexpr CType kType{"c_int32"};
};
template <>
struct CTypeOf<uint32_t> {
    static constexpr CType kType{"c_uint32"};
};
template <>
struct CTypeOf<float> {
    static constexpr CType kType{"c_float"};
};
template <>
struct CTypeOf<double> {
    static constexpr CType kType{"c_double"};
};
template <>
struct CTypeOf<char *> {
    static constexpr CType kType{"c_char_p"};
};
template <>
struct CTypeOf<const char *> {
    static constexpr CType kType{"c_char_p"};
};
template <typename T>
struct CTypeOf<T *> {
    static constexpr CType kType{CTypeOf<T>::kType.name, true};
};

struct Signature {
    CType result;
    std::vector<CType> arguments;
};

template <typename Result, typename... Arguments>
Signature SignatureOf() {
    return {CTypeOf<Result>::kType, {CTypeOf<Arguments>::kType...}};
}

// The signature of a function's declared type.
template <typename Function>
struct Declared;
template <typename Result, typename... Arguments>
struct Declared<Result(Arguments...)> {
    static Signature Get() { return SignatureOf<Result, Arguments...>(); }
};

enum class Library { kAdapter, kDevice };

struct Call {
    Library library;
    std::string function;
    Signature signature;
    std::vector<double> arguments;  // the values passed in; 0 for an out-parameter
    std::string answer;             // what a function returning a text answered
};

// The calls made to the stand-ins since the last Take, in order.
class Recorder {
  public:
    static Recorder &Instance() {
        static Recorder recorder;
        return recorder;
    }
    void Add(Call call) { calls_.push_back(std::move(call)); }
    std::vector<Call> Take() { return std::exchange(calls_, {}); }

  private:
    std::vector<Call> calls_;
};

template <typename T>
double ArgumentValue(T argument) {
    if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<double>(argument);
    } else {
        (void)argument;
        return 0.0;
    }
}

// Records a call of the stand-in named function, with its types as deduced from the answer and
// the arguments, and gives the answer.
template <typename Result, typename... Arguments>
Result Called(Library library, const char *function, Result answer, Arguments... arguments) {
    std::string text;
    if constexpr (std::is_same_v<Result, const char *>) text = answer;
    Call call{library,
              function,
              SignatureOf<Result, Arguments...>(),
              {ArgumentValue(arguments)...},
              text};
    Recorder::Instance().Add(std::move(call));
    return answer;
}

constexpr int32_t kSucceeded = 0;
constexpr uint16_t kVersion = 0x0100;

// The adapter's error texts are the failure line's fields, so that the line the host writes
// shows where each goes.
constexpr const char *kMessageField = "{message}";
constexpr const char *kIoMessageField = "{io_message}";

int32_t Written(const char *function, uint8_t value) {
    return Called(Library::kDevice, function, kSucceeded, value);
}
int32_t Written(const char *function, int32_t value) {
    return Called(Library::kDevice, function, kSucceeded, value);
}
int32_t Written(const char *function, float value) {
    return Called(Library::kDevice, function, kSucceeded, value);
}

// A getter stores -1, the libraries' mark of a missing reading: the host's table marks the
// reading missing where that rule applies to its quantity.
template <typename T>
int32_t Read(const char *function, T *value) {
    *value = static_cast<T>(-1);
    return Called(Library::kDevice, function, kSucceeded, value);
}

int32_t ReadText(const char *function, char *text) {
    text[0] = '\0';
    return Called(Library::kDevice, function, kSucceeded, text);
}

}  // namespace

// The stand-ins of every library function that the host's table, its decoder, its libraries'
// versions and its failure path call.
extern "C" {

uint16_t OSTREL_CALL Ostrel_Version(void) {
    return Called(Library::kAdapter, __func__, kVersion);
}
int32_t OSTREL_CALL Ostrel_Flush_LPT(void) {
    return Called(Library::kAdapter, __func__, kSucceeded);
}
const char *OSTREL_CALL Ostrel_ErrorMessage(void) {
    return Called(Library::kAdapter, __func__, kMessageField);
}
const char *OSTREL_CALL Ostrel_IO_ErrorMessage(void) {
    return Called(Library::kAdapter, __func__, kIoMessageField);
}

uint16_t KTR_7_CALL KTR_7_Version(void) {
    return Called(Library::kDevice, __func__, kVersion);
}
int32_t KTR_7_CALL KTR_7_SetLaserState(uint8_t enabled) {
    return Written(__func__, enabled);
}
int32_t KTR_7_CALL KTR_7_GetLaserState(uint8_t *enabled) {
    return Read(__func__, enabled);
}
int32_t KTR_7_CALL KTR_7_SetLaserIntensity(float percent) {
    return Written(__func__, percent);
}
int32_t KTR_7_CALL KTR_7_GetLaserIntensity(float *percent) {
    return Read(__func__, percent);
}
int32_t KTR_7_CALL KTR_7_SetLaserDC(float percent) {
    return Written(__func__, percent);
}
int32_t KTR_7_CALL KTR_7_GetLaserDC(float *percent) {
    return Read(__func__, percent);
}
int32_t KTR_7_CALL KTR_7_SetLaserPhase(int32_t degrees) {
    return Written(__func__, degrees);
}
int32_t KTR_7_CALL KTR_7_GetLaserPhase(int32_t *degrees) {
    return Read(__func__, degrees);
}
int32_t KTR_7_CALL KTR_7_SetDetectorAmplification(float factor) {
    return Written(__func__, factor);
}
int32_t KTR_7_CALL KTR_7_GetDetectorAmplification(float *factor) {
    return Read(__func__, factor);
}
int32_t KTR_7_CALL KTR_7_SetDecoderConfiguration(uint8_t XPlain, uint8_t YPlain, uint8_t XSwapped,
                                                 uint8_t YSwapped) {
    return Called(Library::kDevice, __func__, kSucceeded, XPlain, YPlain, XSwapped, YSwapped);
}
// Every flag off, so that a flag's write shows its place by the one argument it sets.
int32_t KTR_7_CALL KTR_7_GetDecoderConfiguration(uint8_t *XPlain, uint8_t *YPlain,
                                                 uint8_t *XSwapped, uint8_t *YSwapped) {
    *XPlain = *YPlain = *XSwapped = *YSwapped = 0;
    return Called(Library::kDevice, __func__, kSucceeded, XPlain, YPlain, XSwapped, YSwapped);
}
int32_t KTR_7_CALL KTR_7_FW_Ver(uint16_t *version) {
    return Read(__func__, version);
}
int32_t KTR_7_CALL KTR_7_FW_Date(char *date) {
    return ReadText(__func__, date);
}
int32_t KTR_7_CALL KTR_7_Prod_ID(char *id) {
    return ReadText(__func__, id);
}
int32_t KTR_7_CALL KTR_7_Prod_No(uint32_t *number) {
    return Read(__func__, number);
}
int32_t KTR_7_CALL KTR_7_Get5V(float *volts) {
    return Read(__func__, volts);
}
int32_t KTR_7_CALL KTR_7_Get3V(float *volts) {
    return Read(__func__, volts);
}
int32_t KTR_7_CALL KTR_7_GetTemp(float *kelvin) {
    return Read(__func__, kelvin);
}
int32_t KTR_7_CALL KTR_7_GetClkCPU(float *hz) {
    return Read(__func__, hz);
}
int32_t KTR_7_CALL KTR_7_GetClkPer(float *hz) {
    return Read(__func__, hz);
}
int32_t KTR_7_CALL KTR_7_GetClkADC(float *hz) {
    return Read(__func__, hz);
}
int32_t KTR_7_CALL KTR_7_GetClkDAC(float *hz) {
    return Read(__func__, hz);
}
int32_t KTR_7_CALL KTR_7_GetClkMem(float *hz) {
    return Read(__func__, hz);
}
int32_t KTR_7_CALL KTR_7_GetUptime(double *seconds) {
    return Read(__func__, seconds);
}

}  // extern "C"

namespace {

// The calls the package makes besides the quantities', the libraries' versions and the failure
// path's, by the name the package knows each by: the port's opening and the probe of a slot.
struct NamedCall {
    const char *constant;
    Library library;
    const char *function;
    Signature signature;
};
// The name of a declared function, with its declaration's types.
#define KTR7_BUS_CALL(constant, library, function)                        \
    NamedCall {                                                           \
        constant, library, #function, Declared<decltype(function)>::Get() \
    }
const NamedCall kBusCalls[] = {
    KTR7_BUS_CALL("OPEN", Library::kAdapter, Ostrel_Open),
    KTR7_BUS_CALL("SELECT_SLOT", Library::kAdapter, Ostrel_SetSlot),
    KTR7_BUS_CALL("CHECK", Library::kDevice, KTR_7_Check),
};
#undef KTR7_BUS_CALL

// The text buffers a caller provides, by the function that fills them (KTR-7.h).
struct TextBuffer {
    const char *function;
    int size;
};
const TextBuffer kTextBuffers[] = {
    {"KTR_7_FW_Date", KTR_7_FW_DATE_SIZE},
    {"KTR_7_Prod_ID", KTR_7_PROD_ID_SIZE},
};

// A version word as text, printf-style, for Python's % operator: checked below against
// VersionText for every word.
constexpr const char *kVersionText = "%u.%02u";

// The calls that action makes.
template <typename Action>
std::vector<Call> Recorded(Action action) {
    action();
    return Recorder::Instance().Take();
}

struct Function {
    std::string name;
    Signature signature;
};

struct Row {
    const ktr7::QuantityInfo *info;
    std::string read;
    std::string write;  // empty for a read-only quantity
    bool may_be_missing;
};

struct Facts {
    std::vector<Row> rows;
    std::array<std::string, 2> version_functions;  // adapter library, device library
    std::array<std::vector<Function>, 2> functions;
    std::array<std::string, std::tuple_size_v<ktr7::DecoderFlags>> decoder_flags;
    std::string failure_line;
    std::vector<std::pair<std::string, std::string>> failure_texts;  // field, function
    std::string flush;

    std::vector<Function> &FunctionsOf(Library library) {
        return functions[library == Library::kAdapter ? 0 : 1];
    }

    void Note(const std::string &name, Library library, const Signature &signature) {
        for (const Function &known : FunctionsOf(library)) {
            if (known.name == name) return;
        }
        FunctionsOf(library).push_back({name, signature});
    }

    // The calls that action makes, each noted with its types.
    template <typename Action>
    std::vector<Call> CallsOf(Action action) {
        std::vector<Call> calls = Recorded(action);
        for (const Call &call : calls)
            Note(call.function, call.library, call.signature);
        return calls;
    }
};

void MustSucceed(ktr7::CallResult result) {
    if (result.failed()) Fail(std::string("a stand-in call failed: ") + result.function);
}

void AddLibraries(Facts &facts) {
    const std::pair<ktr7::Library, Library> libraries[] = {
        {ktr7::kAdapterLibrary, Library::kAdapter}, {ktr7::kDeviceLibrary, Library::kDevice}};
    for (std::size_t i = 0; i < std::size(libraries); ++i) {
        const ktr7::Library &library = libraries[i].first;
        const std::vector<Call> calls = facts.CallsOf([&] { library.version(); });
        if (calls.size() != 1 || calls[0].library != libraries[i].second) {
            Fail("a library's version is not one call of its own");
        }
        facts.version_functions[i] = calls[0].function;
    }
    for (const NamedCall &call : kBusCalls)
        facts.Note(call.function, call.library, call.signature);
}

void AddQuantities(Facts &facts) {
    ktr7::DecoderFlags flags{};
    const std::string decoder_read =
        Recorded([&] { MustSucceed(ktr7::ReadDecoder(flags)); }).at(0).function;
    const std::string decoder_write =
        Recorded([&] { MustSucceed(ktr7::WriteDecoder(flags)); }).at(0).function;
    for (const ktr7::QuantityInfo &info : ktr7::Quantities()) {
        ktr7::Reading reading;
        const std::vector<Call> reads = facts.CallsOf([&] { MustSucceed(info.read(reading)); });
        if (reads.size() != 1) {
            Fail(std::string(info.name) + ": the package reads a quantity with one call");
        }
        Row row{&info, reads[0].function, "", reading.missing};
        if (info.writable()) {
            // The upper bound: a flag's 1, which shows a decoder flag's place.
            const std::vector<Call> writes =
                facts.CallsOf([&] { MustSucceed(info.write(info.upper)); });
            const Call &written = writes.back();
            row.write = written.function;
            if (row.write == decoder_write) {
                // The one argument that the stand-in's configuration, all flags off, gets set.
                const std::vector<double> &arguments = written.arguments;
                const auto set = std::find(arguments.begin(), arguments.end(), 1.0);
                const auto place = static_cast<std::size_t>(set - arguments.begin());
                if (std::count(arguments.begin(), arguments.end(), 1.0) != 1 ||
                    row.read != decoder_read || !facts.decoder_flags.at(place).empty()) {
                    Fail(std::string(info.name) + ": a decoder flag without a place of its own");
                }
                facts.decoder_flags[place] = info.name;
            } else if (writes.size() != 1) {
                Fail(std::string(info.name) + ": the package writes a setting with one call");
            }
        }
        facts.rows.push_back(row);
    }
    for (const std::string &flag : facts.decoder_flags) {
        if (flag.empty()) Fail("a decoder flag that no quantity writes");
    }
}

class CapturedFailure final : public ktr7::FailureOutput {
  public:
    void ErrorLine(const std::string &line) override { text += line; }
    std::string text;
};

void AddFailurePath(Facts &facts) {
    CapturedFailure output;
    for (const Call &call : facts.CallsOf([&] { ktr7::ReportFailure(output, "{function}"); })) {
        const std::string &field = call.answer;
        if (field.size() < 2) Fail("the failure path fetched something else than a text");
        facts.failure_texts.emplace_back(field.substr(1, field.size() - 2), call.function);
    }
    if (output.text.empty() || output.text.back() != '\n') Fail("the failure line without its end");
    facts.failure_line = output.text.substr(0, output.text.size() - 1);
    facts.flush = facts.CallsOf([&] { ktr7::FlushAdapter(output); }).at(0).function;
}

void CheckVersionText() {
    for (unsigned word = 0; word <= UINT16_MAX; ++word) {
        const auto version = static_cast<uint16_t>(word);
        if (ktr7::Format(kVersionText, ktr7::MajorVersion(version), ktr7::MinorVersion(version)) !=
            ktr7::VersionText(version)) {
            Fail("the version text differs from VersionText for " + std::to_string(word));
        }
    }
}

// Python's text.

constexpr std::size_t kLineLimit = 99;  // flake8's 100, less one

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c < ' ' || c > '~') Fail("a text that is not printable ASCII: " + std::string(text));
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The shortest text that reads back as the same double, as Python's repr writes it.
std::string Real(double number) {
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{}) Fail("a number that cannot be written");
    std::string written(text.data(), end);
    if (written.find_first_not_of("-0123456789") == std::string::npos) written += ".0";
    if (written.find_first_of("in") != std::string::npos) Fail("a bound that is not finite");
    return written;
}

std::string Boolean(bool value) {
    return value ? "True" : "False";
}

std::string Tuple(const std::vector<std::string> &items) {
    std::string text = "(";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? ", " : "") + items[i];
    return text + (items.size() == 1 ? ",)" : ")");
}

std::string CTypeText(const CType &type) {
    return type.pointer ? std::string("POINTER(") + type.name + ")" : type.name;
}

// A call with keyword arguments, one group of them a line at indent + 4 (one argument a line
// where a group does not fit), closed at indent.
using Keywords = std::vector<std::vector<std::pair<std::string, std::string>>>;
std::string KeywordCall(const std::string &callee, const Keywords &groups, std::size_t indent,
                        const std::string &close) {
    const std::string inner(indent + 4, ' ');
    std::string text = std::string(indent, ' ') + callee + "(\n";
    for (const auto &group : groups) {
        std::string line = inner;
        for (const auto &[name, value] : group)
            line += name + "=" + value + ", ";
        line.pop_back();
        if (line.size() <= kLineLimit) {
            text += line + "\n";
            continue;
        }
        for (const auto &[name, value] : group)
            text += inner + name + "=" + value + ",\n";
    }
    return text + std::string(indent, ' ') + close + "\n";
}

std::string QuantityRow(const Row &row) {
    const ktr7::QuantityInfo &info = *row.info;
    constexpr std::array<const char *, 4> kKinds = {"flag", "integer", "real", "text"};
    constexpr std::array<const char *, 3> kNotations = {"read-only", "integral", "decimal"};
    const std::string alarm = info.alarm.set
                                  ? Tuple({Real(info.alarm.lower), Real(info.alarm.upper)})
                                  : std::string("None");
    const Keywords groups = {
        {{"name", Quoted(info.name)},
         {"unit", Quoted(info.unit)},
         {"unit_name", Quoted(info.unit_name)},
         {"kind", Quoted(kKinds.at(static_cast<std::size_t>(info.kind)))},
         {"decimals", std::to_string(info.decimals)}},
        {{"notation", Quoted(kNotations.at(static_cast<std::size_t>(info.notation)))},
         {"lower", Real(info.lower)},
         {"upper", Real(info.upper)},
         {"alarm", alarm},
         {"may_be_missing", Boolean(row.may_be_missing)}},
        {{"read", Quoted(row.read)}, {"write", row.write.empty() ? "None" : Quoted(row.write)}},
        {{"description", Quoted(info.description)}},
    };
    return KeywordCall("Quantity", groups, 4, "),");
}

std::string FunctionEntry(const Function &function) {
    std::vector<std::string> arguments;
    for (const CType &type : function.signature.arguments)
        arguments.push_back(CTypeText(type));
    const std::string key = "        " + Quoted(function.name) + ": ";
    const std::string result = CTypeText(function.signature.result);
    const std::string line = key + "(" + result + ", " + Tuple(arguments) + "),";
    if (line.size() <= kLineLimit) return line + "\n";
    return key + "(\n            " + result + ",\n            " + Tuple(arguments) +
           ",\n        ),\n";
}

std::string LibraryEntry(const std::string &constant, unsigned accepted_major,
                         const std::string &version, const std::vector<Function> &functions) {
    std::string text = constant +
                       " = Library(\n    accepted_major=" + std::to_string(accepted_major) +
                       ",\n    version=" + Quoted(version) + ",\n    functions={\n";
    for (const Function &function : functions)
        text += FunctionEntry(function);
    return text + "    },\n)\n";
}

// The ctypes names the functions' types use, for the import.
std::string CTypesImport(const Facts &facts) {
    std::vector<std::string> names;
    const auto add = [&](const std::string &name) {
        for (const std::string &known : names) {
            if (known == name) return;
        }
        names.push_back(name);
    };
    for (const auto &functions : facts.functions) {
        for (const Function &function : functions) {
            std::vector<CType> types = function.signature.arguments;
            types.push_back(function.signature.result);
            for (const CType &type : types) {
                if (type.pointer) add("POINTER");
                add(type.name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    std::string text = "from ctypes import ";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + names[i];
    return text + "\n";
}

constexpr const char *kHeader =
    R"(# Generated by `cmake --build <build folder> --target python_quantities` from host/: do not edit.
"""The host side's facts that the package needs, as the C++ programs have them (host/): each
quantity's row with the library calls that read and write it, the two libraries with the major
version each must have and the types of every function the package calls, the QMB slots, the
decoder's flags in the library's order, the sizes of the text buffers, the version text, the
failure line, and the device server's (KTR7DS's) attribute of each quantity and the errors it
raises.

The ranges are the operator's, narrower than what the device library would clamp to: a value
outside them is a typing error and is refused, never clamped.
"""

)";

constexpr const char *kClasses = R"(from typing import Any, Dict, NamedTuple, Optional, Tuple


class Quantity(NamedTuple):
    name: str  # "laser.intensity"
    unit: str  # the unit's symbol: "%", "deg", "V", "K", "Hz", "s"; "" for none
    unit_name: str  # the unit in words: "percent", "volts", ...
    kind: str  # "flag" (False or True), "integer", "real" or "text"
    decimals: int  # resolution: digits after the decimal point that the device tells apart
    notation: str  # "read-only"; for a setting "integral" (whole numbers) or "decimal"
    lower: float  # a setting's accepted range, both bounds included (0 for read-only ones)
    upper: float
    alarm: Optional[Tuple[float, float]]  # outside these limits a reading calls for attention
    read: str  # the library function that reads it
    write: Optional[str]  # the library function that writes it; None for a read-only one
    may_be_missing: bool  # whether a reading below 0 or NaN means the device has none
    description: str  # one line, for help texts, labels and attribute descriptions


class Library(NamedTuple):
    accepted_major: int  # the major version accepted: a minor version only adds
    version: str  # the function that gives the library's version word
    # Every function the package calls: its result type and argument types.
    functions: Dict[str, Tuple[Any, Tuple[Any, ...]]]


)";

std::string Python(const Facts &facts) {
    std::string text = kHeader + CTypesImport(facts) + kClasses;
    text += "QUANTITIES: Tuple[Quantity, ...] = (\n";
    for (const Row &row : facts.rows)
        text += QuantityRow(row);
    text += ")\n\n";
    text += LibraryEntry("ADAPTER_LIBRARY", ktr7::kAdapterLibrary.accepted_major,
                         facts.version_functions[0], facts.functions[0]);
    text += LibraryEntry("DEVICE_LIBRARY", ktr7::kDeviceLibrary.accepted_major,
                         facts.version_functions[1], facts.functions[1]);
    text +=
        "\n# The calls that open the adapter's port, select a slot and check whether a KTR-7 "
        "answers\n# there.\n";
    for (const NamedCall &call : kBusCalls) {
        text += std::string(call.constant) + " = " + Quoted(call.function) + "\n";
    }
    text += "\n# The QMB slots the adapter addresses, both included.\n";
    text += "FIRST_SLOT = " + std::to_string(ktr7::kFirstSlot) + "\n";
    text += "LAST_SLOT = " + std::to_string(ktr7::kLastSlot) + "\n";
    text += "\n# The decoder's flags in the order of its library calls' arguments.\n";
    std::vector<std::string> flags;
    for (const std::string &flag : facts.decoder_flags)
        flags.push_back(Quoted(flag));
    text += "DECODER_FLAGS = " + Tuple(flags) + "\n";
    text +=
        "\n# The size of each text buffer the device library fills, by its function: the "
        "text's\n# longest length and the terminating zero.\n";
    text += "TEXT_SIZES = {\n";
    for (const TextBuffer &buffer : kTextBuffers) {
        text += "    " + Quoted(buffer.function) + ": " + std::to_string(buffer.size) + ",\n";
    }
    text += "}\n";
    text +=
        "\n# A version word (high byte major, low byte minor) as text, printf-style: 0x0114 is "
        "\"1.20\".\n";
    text += "VERSION_TEXT = " + Quoted(kVersionText) + "\n";
    text +=
        "\n# After a failed call: the adapter's texts, fetched at once in this order, each by "
        "its field in\n# the error line; then the adapter's buffers flushed.\n";
    std::vector<std::string> texts;
    for (const auto &[field, function] : facts.failure_texts) {
        texts.push_back(Tuple({Quoted(field), Quoted(function)}));
    }
    text += "FAILURE_TEXTS = " + Tuple(texts) + "\n";
    text += "FAILURE_LINE = " + Quoted(facts.failure_line) + "\n";
    text += "FLUSH = " + Quoted(facts.flush) + "\n";
    text +=
        "\n# The device server's (KTR7DS's) attribute of each quantity, by the quantity's name.\n";
    text += "TANGO_ATTRIBUTES = {\n";
    for (const ktr7ds::AttributeRow &row : ktr7ds::kAttributes) {
        text += "    " + Quoted(ktr7::Info(row.quantity).name) + ": " + Quoted(row.name) + ",\n";
    }
    text += "}\n";
    text +=
        "\n# A failed library call as the device server raises it: the errors of its DevFailed in "
        "this\n# order, each reason with the fact its description holds whole (the error line, or "
        "one of\n# the exception's attributes; the result in decimal).\n";
    text += "TANGO_FAILURE = (\n";
    for (const ktr7ds::FailureError &error : ktr7ds::kFailureErrors) {
        text += "    " + Tuple({Quoted(error.reason), Quoted(error.field)}) + ",\n";
    }
    text += ")\n";
    text +=
        "\n# No KTR-7 answers at the server's device's slot: the reason, and the description's "
        "text\n# before the slot.\n";
    text += "TANGO_NO_DEVICE = " +
            Tuple({Quoted(ktr7ds::kNoDeviceReason), Quoted(ktr7ds::kNoDevicePrefix)}) + "\n";
    return text;
}

// Every text buffer belongs to a quantity's read.
void CheckTextBuffers(const Facts &facts) {
    for (const TextBuffer &buffer : kTextBuffers) {
        bool read = false;
        for (const Row &row : facts.rows)
            read = read || row.read == buffer.function;
        if (!read) Fail(std::string(buffer.function) + " reads no quantity");
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 2) Fail("usage: python_table_printer [FILE]");
    Facts facts;
    AddLibraries(facts);
    AddQuantities(facts);
    AddFailurePath(facts);
    CheckTextBuffers(facts);
    CheckVersionText();
    const std::string text = Python(facts);
    if (argc == 1) {
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
