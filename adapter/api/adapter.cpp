/*
 * Runs each adapter call under the adapter's mutex, hands it to the backend, writes a trace line
 * for it while a trace file is open, and keeps the error texts of a failed call for the calling
 * thread. Most calls first check trace_loss_: when an earlier line could not be written, the call
 * is refused and reports that loss once through ReportTraceLoss. Otherwise the call goes to the
 * backend, is traced through Trace and ends in Finish, which stores a failure's texts in the
 * thread-local record and returns the result code. The trace's meanings use state kept here: the
 * time of the first Open, the slot of the last successful SetSlot and the command code of the last
 * successful read send.
 */
#include "adapter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "bus_backend.h"
#include "trace.h"
#include "trace_file.h"

namespace ostrel {
namespace {

// Shared by FailInternally and Open, so both report the same headline for an internal failure.
constexpr char kInternalErrorText[] = "Internal error";

// The error texts of a thread's last failed call, on the adapter whose id they carry.
struct ThreadTexts {
    // Adapter ids start at 1, so a fresh record matches no adapter and is reset on first use.
    uint64_t adapter = 0;
    std::string message = "No error";
    std::string io_message = "No error";
};

// The calling thread's texts on the adapter id; a thread that has not failed on it has none.
ThreadTexts &TextsOf(uint64_t adapter) {
    // There is one record per thread, shared by all adapters. A thread that calls a second adapter
    // replaces its texts of the first with "No error" on that adapter.
    thread_local ThreadTexts texts;
    // The reset keeps only the adapter id. Both texts return to "No error".
    if (texts.adapter != adapter) texts = ThreadTexts{adapter};
    return texts;
}

uint64_t NextAdapterId() {
    // Atomic, so adapters built on different threads get distinct ids. Id 0 is never issued.
    static std::atomic<uint64_t> next{1};
    return next++;
}

// What a call stored in the host's storage, for its line: count bytes at data after a success.
// The arguments are checked again: a recording played back may claim any success.
std::optional<std::vector<uint8_t>> Stored(const Status &status, const void *data, int32_t count) {
    // A failed status or a count outside 0 to kLongestTransfer gives no bytes. For example,
    // ReceiveString passes -1 when it stored nothing.
    if (status || !data || count < 0 || count > kLongestTransfer) return std::nullopt;
    const auto *bytes = static_cast<const uint8_t *>(data);
    return std::vector<uint8_t>(bytes, bytes + count);
}

// A failed call's line carries its texts and drops any received bytes. A successful call's line
// carries the bytes it stored instead.
trace::Line LineOf(trace::Call call, const Status &status,
                   std::optional<std::vector<uint8_t>> received = std::nullopt) {
    trace::Line line;
    line.call = std::move(call);
    line.result = status.result;
    if (status) {
        line.message = status.message;
        line.io_message = status.io_message;
    } else {
        line.received = std::move(received);
    }
    return line;
}

}  // namespace

// Delegates to the general constructor, wrapping the bus in a BusBackend built from the same
// configuration.
Adapter::Adapter(const Config &config, std::unique_ptr<Bus> bus)
    : Adapter(config, std::make_unique<BusBackend>(config, std::move(bus))) {}

Adapter::Adapter(Config config, std::unique_ptr<Backend> backend)
    : id_(NextAdapterId()), config_(std::move(config)), backend_(std::move(backend)) {
    // Without a path trace_ stays null, and Trace then builds no lines at all.
    if (config_.trace_path.empty()) return;
    // A trace asked for but not written would leave the user believing it is: Ostrel_Open fails.
    std::string why;
    trace_ = TraceFile::Open(config_.trace_path, why);
    if (!trace_) {
        // An earlier configuration error is kept, since Open reports only config_.error, and the
        // first problem found stays the one reported.
        if (config_.error.empty()) {
            config_.error =
                "OSTREL_TRACE='" + config_.trace_path + "' cannot be opened for writing: " + why;
        }
        return;
    }
    // The header is written at construction. If it fails, the trace is dropped and the first later
    // call reports the loss.
    if (!trace_->Write(trace::Header(config_.version), why)) LoseTrace(why);
}

Adapter::~Adapter() = default;

void Adapter::LoseTrace(const std::string &why) {
    // Resetting trace_ stops all later tracing, and setting trace_loss_ makes the next checking
    // call refuse itself with this text.
    trace_loss_ = "OSTREL_TRACE='" + config_.trace_path + "': a line could not be written: " + why +
                  "; tracing has stopped";
    trace_.reset();
}

void Adapter::WriteTrace(trace::Line line) {
    // Before the first Open no time base exists, and micros keeps its default.
    if (opened_at_) {
        line.micros = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - *opened_at_)
                                                .count());
    }
    // Each caller traces before it updates slot_ or read_code_, so a line's meaning sees the state
    // as it was before its own call.
    line.meaning = trace::Meaning(line, trace::Context{slot_, read_code_});
    std::string why;
    if (!trace_->Write(trace::FormatLine(line) + "\n", why)) LoseTrace(why);
}

int32_t Adapter::ReportTraceLoss() {
    // The refused call never reaches the backend and writes no line. Clearing the loss lets the
    // call after it run normally, untraced.
    const Status loss = Failure(kTraceLost, "Trace incomplete", *trace_loss_);
    trace_loss_.reset();
    return Finish(loss);
}

int32_t Adapter::Finish(const Status &status) {
    // A success leaves the texts alone, so ErrorMessage keeps returning the last failure's texts.
    if (status) {
        ThreadTexts &texts = TextsOf(id_);
        texts.message = status.message;
        texts.io_message = status.io_message;
    }
    return status.result;
}

uint16_t Adapter::Version() {
    // Version returns no Status, so it never changes the error texts and is not refused after a
    // trace loss.
    const std::lock_guard<std::mutex> lock(mutex_);
    const uint16_t version = backend_->Version();
    Trace([&] {
        trace::Line line;
        line.call = trace::VersionCall();
        line.result = version;
        return line;
    });
    return version;
}

int32_t Adapter::FailInternally(const char *what) noexcept {
    // "Internal error" fits a string's own room: it needs no allocation.
    ThreadTexts &texts = TextsOf(id_);
    texts.message = kInternalErrorText;
    try {
        texts.io_message = std::string(what) + "; the call ended unfinished";
    } catch (...) {
        // The fallback copies at most the string's current capacity of what, so the assignment
        // needs no new storage.
        texts.io_message.assign(what, std::min(std::strlen(what), texts.io_message.capacity()));
    }
    return kInternalError;
}

int32_t Adapter::Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set by the first Open whether or not it succeeds, and before the trace-loss check, so later
    // lines are timed from that call.
    if (!opened_at_) opened_at_ = std::chrono::steady_clock::now();
    if (trace_loss_) return ReportTraceLoss();
    // A configuration error fails Open without reaching the backend. With kInternalError the
    // headline is "Internal error", otherwise "Invalid adapter configuration", and config_.error
    // is the detail either way.
    const Status status =
        config_.error.empty() ? backend_->Open()
        : config_.error_result == kInternalError
            ? Failure(kInternalError, kInternalErrorText, config_.error)
            : Failure(config_.error_result, "Invalid adapter configuration", config_.error);
    Trace([&] { return LineOf(trace::OpenCall(), status); });
    return Finish(status);
}

int32_t Adapter::Flush() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (trace_loss_) return ReportTraceLoss();
    const Status status = backend_->Flush();
    Trace([&] { return LineOf(trace::FlushCall(), status); });
    return Finish(status);
}

const char *Adapter::ErrorMessage() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The pointer refers to this thread's string, and stays valid only until the thread's texts
    // next change.
    return TextsOf(id_).message.c_str();
}

const char *Adapter::IoErrorMessage() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return TextsOf(id_).io_message.c_str();
}

int32_t Adapter::GetSlot(uint8_t *slot, int32_t one, int32_t zero) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (trace_loss_) return ReportTraceLoss();
    const Status status = backend_->GetSlot(slot, one, zero);
    Trace([&] {
        // GetSlot stores a single byte, so one byte is recorded.
        return LineOf(trace::GetSlotCall(slot, one, zero), status, Stored(status, slot, 1));
    });
    return Finish(status);
}

int32_t Adapter::SetSlot(uint8_t slot, int32_t one, int32_t zero) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (trace_loss_) return ReportTraceLoss();
    const Status status = backend_->SetSlot(slot, one, zero);
    Trace([&] { return LineOf(trace::SetSlotCall(slot, one, zero), status); });
    // Assigned after the trace line, so this line's meaning still sees the previously selected
    // slot.
    if (!status) slot_ = slot;
    return Finish(status);
}

int32_t Adapter::Check(int32_t one, uint8_t *present) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (trace_loss_) return ReportTraceLoss();
    const Status status = backend_->Check(one, present);
    Trace(
        [&] { return LineOf(trace::CheckCall(one, present), status, Stored(status, present, 1)); });
    return Finish(status);
}

int32_t Adapter::Send(int32_t one, const uint8_t *data, int32_t count, int32_t final) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (trace_loss_) return ReportTraceLoss();
    const Status status = backend_->Send(one, data, count, final);
    Trace([&] { return LineOf(trace::SendCall(one, data, count, final), status); });
    // Only a successful send with final flag 0 opens a read transaction, and its first byte is the
    // command code a later receive answers.
    if (!status && final == 0 && data && count >= 1) read_code_ = data[0];
    return Finish(status);
}

int32_t Adapter::Receive(int32_t one, uint8_t *data, int32_t count, int32_t final) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (trace_loss_) return ReportTraceLoss();
    const Status status = backend_->Receive(one, data, count, final);
    Trace([&] {
        return LineOf(trace::ReceiveCall(trace::Function::kReceive, one, data, count, final),
                      status, Stored(status, data, count));
    });
    return Finish(status);
}

int32_t Adapter::ReceiveString(int32_t one, char *text, int32_t max_length, int32_t final) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (trace_loss_) return ReportTraceLoss();
    const Status status = backend_->ReceiveString(one, text, max_length, final);
    // Termination writes text[max_length], so the host's buffer must hold max_length + 1 bytes.
    // For example, max_length 8 writes the ninth byte.
    const bool stored = !status && text && max_length >= 0;
    if (stored) text[max_length] = '\0';
    Trace([&] {
        return LineOf(
            trace::ReceiveCall(trace::Function::kReceiveString, one, text, max_length, final),
            status, Stored(status, text, stored ? static_cast<int32_t>(std::strlen(text)) : -1));
    });
    return Finish(status);
}

}  // namespace ostrel
