/*
 * Carries out each Ostrel_* call on an Adapter, in front of whatever Bus it was built with. Every
 * public method holds mutex_ for its whole run. The calls that take arguments check them and the
 * open port in a fixed order, then consult the fault rules, and only then hand the call to the
 * bus. A failed outcome passes through Finish, which keeps its texts per thread under the
 * adapter's id, and a trace line is built only while a trace file is open. A Send with final flag
 * 0 opens a read transaction that one later Receive or ReceiveString on the same thread ends;
 * SetSlot, Flush, Check and any other Send end it too.
 */
#include "adapter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "text_format.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrel {
namespace {

// Check, Send, Receive and ReceiveString refuse any other value here with kBadArgument, through
// TransferAllowed.
constexpr int32_t kTransfer = 1;  // the constant first argument of every transfer call

// The bytes of a transfer as the trace shows them: [0F F4 01].
std::string ByteList(const uint8_t *data, int32_t count) {
    std::string text = "[";
    for (int32_t i = 0; i < count; ++i)
        text += Format(i ? " %02X" : "%02X", data[i]);
    return text + "]";
}

// Writes control characters, bytes from 0x7F up, the double quote and the backslash as \xHH, so a
// tab becomes \x09 and each trace entry stays on one printable line.
std::string Quoted(const char *text) {
    std::string quoted = "\"";
    for (const char *p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        quoted += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') ? Format("\\x%02X", c)
                                                                   : std::string(1, *p);
    }
    return quoted + "\"";
}

// The tail of an injected fault's I/O text: code 0x0F gives " for command code 0x0F", and no code
// gives nothing.
std::string CodeText(std::optional<uint8_t> code) {
    return code ? Format(" for command code 0x%02X", *code) : std::string();
}

// The error texts of a thread's last failed call, on the adapter whose id they carry.
struct ThreadTexts {
    // No adapter has id 0, because NextAdapterId starts at 1.
    uint64_t adapter = 0;
    std::string message = "No error";
    std::string io_message = "No error";
};

// The calling thread's texts on the adapter id; a thread that has not failed on it has none.
ThreadTexts &TextsOf(uint64_t adapter) {
    thread_local ThreadTexts texts;
    // Texts left by another adapter, such as one replaced through ResetInstance, fall back to "No
    // error" instead of being shown for this one.
    if (texts.adapter != adapter) texts = ThreadTexts{adapter};
    return texts;
}

uint64_t NextAdapterId() {
    // Atomic, so adapters built on different threads still get distinct ids.
    static std::atomic<uint64_t> next{1};
    return next++;
}

// Opens the trace for writing without ever waiting. A plain fopen of a FIFO blocks until some
// process opens it for reading, possibly forever; with O_NONBLOCK the open fails at once instead
// (ENXIO). Once open, the file is switched back to blocking writes, so that a reader slower than
// the adapter loses no line. Returns the file, or null with the reason in why.
std::FILE *OpenTrace(const std::string &path, std::string &why) {
#ifdef _WIN32
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file) why = std::strerror(errno);
    return file;
#else
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        // The stat runs only after the open failed, to tell a FIFO that has no reader apart from
        // any other ENXIO.
        const bool fifo = ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
        why = error == ENXIO && fifo ? "no process has the FIFO open for reading"
                                     : std::strerror(error);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // If either fcntl or fdopen fails, errno holds that call's reason, which goes into why below.
    std::FILE *file =
        flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "w") : nullptr;
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
#endif
}

}  // namespace

Status Failure(int32_t result, std::string message, std::string io_message) {
    return Status{result, std::move(message), std::move(io_message)};
}

Adapter::Adapter(Config config, std::unique_ptr<Bus> bus)
    : id_(NextAdapterId()), config_(std::move(config)), bus_(std::move(bus)) {
    // Each rule starts with no matching calls counted, and its count lasts as long as the adapter.
    for (const FaultRule &rule : config_.faults)
        rules_.push_back({rule, 0});
    if (config_.trace_path.empty()) return;
    // A trace asked for but not written would leave the user believing it is: Ostrel_Open fails.
    std::string why;
    trace_ = OpenTrace(config_.trace_path, why);
    // An error already in the configuration is kept because it came first; in either case Open
    // later refuses with kConfigError.
    if (!trace_ && config_.error.empty()) {
        config_.error =
            "OSTREL_TRACE='" + config_.trace_path + "' cannot be opened for writing: " + why;
    }
}

Adapter::~Adapter() {
    if (trace_) std::fclose(trace_);
}

void Adapter::WriteTrace(const std::string &line) {
    std::fputs(line.c_str(), trace_);
    std::fputc('\n', trace_);
    // Flushed after every line, so a process reading a FIFO or following the file sees each call
    // as soon as it returns.
    std::fflush(trace_);
}

// Every rule counts every call it matches, whether or not an earlier rule fires on it too; of
// the rules that fire, the first listed gives the result.
std::optional<Status> Adapter::InjectedFault(Call call, std::optional<uint8_t> code,
                                             const char *function) {
    const FaultRule *fired = nullptr;
    for (RuleState &state : rules_) {
        const FaultRule &rule = state.rule;
        // A rule without a code matches its call whatever the code. A rule with a code never
        // matches a call that carries none, such as Ostrel_Open.
        if (rule.call != call || (rule.code && rule.code != code)) continue;
        ++state.seen;
        const bool fires =
            rule.nth == 0 || state.seen == rule.nth || (rule.and_later && state.seen > rule.nth);
        if (fires && !fired) fired = &rule;
    }
    if (!fired) return std::nullopt;
    // Without a configured text, the I/O message names the call, for example "injected failure of
    // Ostrel_Send for command code 0x0F".
    std::string io = config_.fault_io_message;
    if (io.empty()) io = std::string("injected failure of ") + function + CodeText(code);
    return Failure(fired->result, config_.fault_message, io);
}

int32_t Adapter::Finish(const Status &status) {
    // Only a failure replaces the thread's texts, so after a success they still describe the last
    // failure.
    if (status) {
        ThreadTexts &texts = TextsOf(id_);
        texts.message = status.message;
        texts.io_message = status.io_message;
    }
    return status.result;
}

Status Adapter::TransferAllowed(const char *function, int32_t one) const {
    // The first argument is checked before the port, so a wrong value reports kBadArgument even
    // while the port is closed.
    if (one != kTransfer) {
        return Failure(kBadArgument, "Invalid argument",
                       Format("%s: first argument %d, expected 1", function, one));
    }
    if (!open_) return Failure(kNotOpen, "The port is not open", "call Ostrel_Open first");
    return {};
}

uint16_t Adapter::Version() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Version cannot fail and does not go through Finish, so the error texts stay as they were.
    Trace([&] { return Format("Ostrel_Version() = 0x%04X", config_.version); });
    return config_.version;
}

int32_t Adapter::Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Status status;
    if (!config_.error.empty()) {
        status = Failure(kConfigError, "Invalid adapter configuration", config_.error);
    } else if (auto fault = InjectedFault(Call::kOpen, std::nullopt, "Ostrel_Open")) {
        status = *fault;
    } else {
        status = bus_->Open();
        // Once opened, the port stays open: a later Open that fails does not close it.
        open_ = open_ || !status;
    }
    Trace([&] { return Format("Ostrel_Open() = %d", status.result); });
    return Finish(status);
}

int32_t Adapter::Flush() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Status status;
    if (!open_) {
        status = Failure(kNotOpen, "The port is not open", "call Ostrel_Open first");
    } else if (auto fault = InjectedFault(Call::kFlush, std::nullopt, "Ostrel_Flush_LPT")) {
        status = *fault;
    } else {
        // The read transaction ends only on this path; an injected fault leaves it in place.
        pending_.reset();
        status = bus_->Flush();
    }
    Trace([&] { return Format("Ostrel_Flush_LPT() = %d", status.result); });
    return Finish(status);
}

const char *Adapter::ErrorMessage() {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string &message = TextsOf(id_).message;
    Trace([&] { return "Ostrel_ErrorMessage() = " + Quoted(message.c_str()); });
    // The pointer leads into the calling thread's texts. Its contents change when that thread's
    // next failure on this adapter replaces them, or when a call on another adapter drops them.
    return message.c_str();
}

const char *Adapter::IoErrorMessage() {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string &io_message = TextsOf(id_).io_message;
    Trace([&] { return "Ostrel_IO_ErrorMessage() = " + Quoted(io_message.c_str()); });
    return io_message.c_str();
}

int32_t Adapter::GetSlot(uint8_t *slot, int32_t one, int32_t zero) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Status status;
    if (!slot || one != 1 || zero != 0) {
        status = Failure(kBadArgument, "Invalid argument",
                         "Ostrel_GetSlot takes a pointer to the slot byte, 1 and 0");
    } else if (auto fault = InjectedFault(Call::kGetSlot, std::nullopt, "Ostrel_GetSlot")) {
        status = *fault;
    } else {
        *slot = slot_;
    }
    Trace([&] {
        return status ? Format("Ostrel_GetSlot(->, %d, %d) = %d", one, zero, status.result)
                      : Format("Ostrel_GetSlot(-> %u, %d, %d) = 0", slot_, one, zero);
    });
    return Finish(status);
}

int32_t Adapter::SetSlot(uint8_t slot, int32_t one, int32_t zero) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Status status;
    if (one != 1 || zero != 0) {
        status =
            Failure(kBadArgument, "Invalid argument", "Ostrel_SetSlot takes the slot, 1 and 0");
    } else if (auto fault = InjectedFault(Call::kSetSlot, std::nullopt, "Ostrel_SetSlot")) {
        status = *fault;
    } else {
        // Any byte is accepted here, since the slot reaches the bus only with the next transfer;
        // switching it ends any read transaction under way.
        slot_ = slot;
        pending_.reset();
    }
    Trace(
        [&] { return Format("Ostrel_SetSlot(%u, %d, %d) = %d", slot, one, zero, status.result); });
    return Finish(status);
}

int32_t Adapter::Check(int32_t one, uint8_t *present) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Status status = TransferAllowed("Ostrel_Check", one);
    // present is checked only after the first argument and the port, so those failures win when
    // several apply.
    if (!status && !present) {
        status = Failure(kBadArgument, "Invalid argument", "Ostrel_Check: no flag to store into");
    }
    if (!status) {
        if (auto fault = InjectedFault(Call::kCheck, std::nullopt, "Ostrel_Check")) {
            status = *fault;
        } else {
            bool found = false;
            pending_.reset();
            status = bus_->Probe(slot_, found);
            // present is written only on success, and the trace reads it only then.
            if (!status) *present = found ? 1 : 0;
        }
    }
    Trace([&] {
        return status ? Format("Ostrel_Check(%d, ->) = %d", one, status.result)
                      : Format("Ostrel_Check(%d, -> %u) = 0", one, *present);
    });
    return Finish(status);
}

int32_t Adapter::Send(int32_t one, const uint8_t *data, int32_t count, int32_t final) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Worked out before any other check, so the trace lists the bytes only when data can actually
    // be read.
    const bool bytes_valid = data && count >= 1 && count <= kLongestTransfer;
    Status status = TransferAllowed("Ostrel_Send", one);
    if (!status && !bytes_valid) {
        status = Failure(kBadArgument, "Invalid argument",
                         Format("Ostrel_Send: %d bytes at %p; 1 to %d bytes expected", count,
                                static_cast<const void *>(data), kLongestTransfer));
    } else if (!status && final != 0 && final != 1) {
        status = Failure(kBadArgument, "Invalid argument",
                         Format("Ostrel_Send: final flag %d, expected 0 or 1", final));
    } else if (!status && final == 0 && count != 1) {
        status =
            Failure(kWrongLength, "Wrong transfer length",
                    Format("a read transaction sends the command code alone, not %d bytes", count));
    }
    if (!status) {
        pending_.reset();  // a new send, from any thread, ends any read transaction under way
        // data[0] is the command code that coded fault rules match against. The transaction has
        // already ended even if a fault fires.
        if (auto fault = InjectedFault(Call::kSend, data[0], "Ostrel_Send")) {
            status = *fault;
        } else {
            status = bus_->Send(slot_, data, count, final == 1);
            // Only a read send that the bus accepted opens a transaction, and it is tied to this
            // thread for ReceiveInto's check.
            if (!status && final == 0) pending_ = PendingRead{data[0], std::this_thread::get_id()};
        }
    }
    Trace([&] {
        return Format("Ostrel_Send(%d, %s, %d, %d) = %d", one,
                      bytes_valid ? ByteList(data, count).c_str() : "[?]", count, final,
                      status.result);
    });
    return Finish(status);
}

int32_t Adapter::ReceiveInto(const char *function, int32_t one, uint8_t *data, int32_t count,
                             int32_t final, bool text) {
    Status status = TransferAllowed(function, one);
    // ReceiveString may ask for 0 characters and then gets only the terminator; Receive needs at
    // least one byte.
    const int32_t shortest = text ? 0 : 1;
    if (!status && (!data || count < shortest || count > kLongestTransfer)) {
        status = Failure(kBadArgument, "Invalid argument",
                         Format("%s: %d bytes at %p; %d to %d bytes expected", function, count,
                                static_cast<void *>(data), shortest, kLongestTransfer));
    } else if (!status && final != 1) {
        status = Failure(kBadArgument, "Invalid argument",
                         Format("%s: final flag %d, expected 1", function, final));
    } else if (!status && !pending_) {
        status =
            Failure(kNoReadPending, "No read transaction under way",
                    std::string(function) +
                        " without a preceding Ostrel_Send of a command code with final flag 0");
    } else if (!status && pending_->thread != std::this_thread::get_id()) {
        // Refused without ending the transaction: it stays with the thread that opened it.
        status = Failure(kNoReadPending, "No read transaction under way",
                         std::string(function) +
                             ": the read transaction under way was opened by another thread");
    }
    if (!status) {
        const uint8_t code = pending_->code;
        pending_.reset();  // the receive ends the transaction, whatever its outcome
        if (auto fault = InjectedFault(Call::kReceive, code, function)) {
            status = *fault;
        } else {
            // The bus answers the code that the send recorded, writing count bytes at data.
            status = bus_->Receive(slot_, code, data, count, text);
        }
    }
    // ReceiveInto neither locks nor traces; its two callers hold mutex_ around it and write the
    // trace line.
    return Finish(status);
}

int32_t Adapter::Receive(int32_t one, uint8_t *data, int32_t count, int32_t final) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const int32_t result = ReceiveInto("Ostrel_Receive", one, data, count, final, false);
    Trace([&] {
        return Format("Ostrel_Receive(%d, -> %s, %d, %d) = %d", one,
                      result == kOk ? ByteList(data, count).c_str() : "[]", count, final, result);
    });
    return result;
}

int32_t Adapter::ReceiveString(int32_t one, char *text, int32_t max_length, int32_t final) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto *bytes = reinterpret_cast<uint8_t *>(text);
    const int32_t result = ReceiveInto("Ostrel_ReceiveString", one, bytes, max_length, final, true);
    // The terminator goes at max_length, one past the bytes received, so the caller's buffer must
    // hold max_length + 1 bytes. With max_length 0 it holds the terminator alone.
    if (result == kOk) text[max_length] = '\0';
    Trace([&] {
        return Format("Ostrel_ReceiveString(%d, -> %s, %d, %d) = %d", one,
                      result == kOk ? Quoted(text).c_str() : "\"\"", max_length, final, result);
    });
    return result;
}

}  // namespace ostrel
