/*
 * Replays a parsed trace instead of driving hardware. Each backend call is rebuilt into a
 * trace::Call and compared with the next recorded call; when they are equal, the call is answered
 * with that line's result and received bytes. Calls must come in the recorded order, and next_
 * advances only on a match. The first mismatch is kept in divergence_ and returned by every later
 * call, while a call past the end fails without being kept. LoadRecording reads and parses the
 * file, prefixing each error with OSTREL_REPLAY and the path.
 */
#include "replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "text_format.h"

namespace ostrel {
namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

bool ReadFile(const std::string &path, std::string &text, std::string &why) {
    // The unique_ptr closes the file on every return.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    char buffer[8192];
    // Reads until fread returns zero. ferror below then tells a read error apart from the end of
    // the file.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        text.append(buffer, n);
    if (std::ferror(file.get())) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool LoadRecording(const std::string &path, trace::Recording &recording, std::string &error) {
    const std::string name = "OSTREL_REPLAY='" + path + "'";
    std::string text;
    std::string why;
    if (!ReadFile(path, text, why)) {
        error = name + " cannot be read: " + why;
        return false;
    }
    if (!trace::Parse(text, recording, why)) {
        error = name + " " + why;
        return false;
    }
    return true;
}

ReplayBackend::ReplayBackend(std::string path, trace::Recording recording)
    : path_(std::move(path)), recording_(std::move(recording)) {}

const trace::Line *ReplayBackend::Match(const trace::Call &called, Status &refusal) {
    // A divergence is kept for good: once one call has differed, every later call returns the same
    // failure.
    if (divergence_) {
        refusal = *divergence_;
        return nullptr;
    }
    const std::string name = "OSTREL_REPLAY='" + path_ + "'";
    // Running past the end is not stored in divergence_, so each further call reports the end
    // again, naming its own call.
    if (next_ == recording_.calls.size()) {
        refusal = Failure(
            kReplayDiverged, "Call after the end of the recording",
            Format("%s ends at line %lu; called %s", name.c_str(),
                   static_cast<unsigned long>(recording_.last_line), called.Text().c_str()));
        return nullptr;
    }
    const trace::Recording::Entry &entry = recording_.calls[next_];
    // The failure names both the recorded and the attempted call and what differs between them.
    if (entry.line.call != called) {
        divergence_ = Failure(kReplayDiverged, "Call differs from the recording",
                              Format("%s line %lu: %s: recorded %s, called %s", name.c_str(),
                                     static_cast<unsigned long>(entry.number),
                                     trace::Difference(entry.line.call, called).c_str(),
                                     entry.line.call.Text().c_str(), called.Text().c_str()));
        refusal = *divergence_;
        return nullptr;
    }
    // The position advances only on a match. The returned pointer stays valid as long as
    // recording_ is not changed.
    ++next_;
    return &entry.line;
}

Status ReplayBackend::Replayed(const trace::Line &line, void *storage, std::size_t count) {
    // A recorded failure returns its result and messages unchanged and leaves storage as it is.
    if (line.result != kOk) return Failure(line.result, line.message, line.io_message);
    // The recording was checked to store no more than the call gives room for; copied within
    // count all the same.
    if (storage && line.received) {
        auto *bytes = static_cast<uint8_t *>(storage);
        // Recorded bytes beyond count are dropped, and a shorter answer is padded with zeros up to
        // count: 3 recorded bytes into a 5-byte buffer leave 2 zeros.
        const std::size_t stored = std::min(line.received->size(), count);
        std::copy_n(line.received->begin(), stored, bytes);
        std::fill(bytes + stored, bytes + count, uint8_t{0});
    }
    return {};
}

uint16_t ReplayBackend::Version() {
    Status refusal;
    // The recorded version is returned even when this call does not match or the recording has
    // ended.
    Match(trace::VersionCall(), refusal);  // a divergence here fails the next call
    return recording_.version;
}

Status ReplayBackend::Open() {
    Status refusal;
    const trace::Line *line = Match(trace::OpenCall(), refusal);
    return line ? Replayed(*line) : refusal;
}

Status ReplayBackend::Flush() {
    Status refusal;
    const trace::Line *line = Match(trace::FlushCall(), refusal);
    return line ? Replayed(*line) : refusal;
}

Status ReplayBackend::GetSlot(uint8_t *slot, int32_t one, int32_t zero) {
    Status refusal;
    const trace::Line *line = Match(trace::GetSlotCall(slot, one, zero), refusal);
    // The slot is a single byte, so at most one recorded byte is copied.
    return line ? Replayed(*line, slot, 1) : refusal;
}

Status ReplayBackend::SetSlot(uint8_t slot, int32_t one, int32_t zero) {
    Status refusal;
    const trace::Line *line = Match(trace::SetSlotCall(slot, one, zero), refusal);
    return line ? Replayed(*line) : refusal;
}

Status ReplayBackend::Check(int32_t one, uint8_t *present) {
    Status refusal;
    const trace::Line *line = Match(trace::CheckCall(one, present), refusal);
    return line ? Replayed(*line, present, 1) : refusal;
}

Status ReplayBackend::Send(int32_t one, const uint8_t *data, int32_t count, int32_t final) {
    Status refusal;
    const trace::Line *line = Match(trace::SendCall(one, data, count, final), refusal);
    return line ? Replayed(*line) : refusal;
}

Status ReplayBackend::Receive(int32_t one, uint8_t *data, int32_t count, int32_t final) {
    Status refusal;
    const trace::Line *line =
        Match(trace::ReceiveCall(trace::Function::kReceive, one, data, count, final), refusal);
    if (!line) return refusal;
    // A negative or zero count copies nothing into data.
    return Replayed(*line, data, count > 0 ? static_cast<std::size_t>(count) : 0);
}

Status ReplayBackend::ReceiveString(int32_t one, char *text, int32_t max_length, int32_t final) {
    Status refusal;
    const trace::Line *line = Match(
        trace::ReceiveCall(trace::Function::kReceiveString, one, text, max_length, final), refusal);
    if (!line) return refusal;
    // The text is copied like Receive's bytes, up to max_length, with the rest of the buffer
    // zeroed.
    return Replayed(*line, text, max_length > 0 ? static_cast<std::size_t>(max_length) : 0);
}

}  // namespace ostrel
