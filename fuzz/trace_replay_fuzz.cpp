// Any text as a recorded trace (OSTREL_REPLAY): the reader refuses it naming what is wrong, or
// accepts it; then the trace written again from what was read reads back the same, and played
// back, each recorded call made as its line says gets the recorded result and stores exactly the
// recorded bytes, never outside the storage the call gives; a call after the end is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "instance.h"
#include "replay.h"
#include "trace.h"

namespace {

using ostrel::trace::Argument;
using ostrel::trace::Call;
using ostrel::trace::Function;
using ostrel::trace::Line;

// Largest storage a call is made with here; a recorded count beyond it ends the replay's check.
constexpr int64_t kLargestStorage = 4096;

void Require(bool condition) {
    if (!condition) std::abort();
}

bool SameLine(const Line &a, const Line &b) {
    return a.call == b.call && a.result == b.result && a.received == b.received &&
           a.message == b.message && a.io_message == b.io_message;
}

// Storage for a call's pointer argument: count bytes (and the zero after a text), or null.
std::unique_ptr<uint8_t[]> StorageFor(const Argument &pointer, int64_t count) {
    if (pointer.kind != Argument::Kind::kStorage) return nullptr;
    return std::make_unique<uint8_t[]>(static_cast<std::size_t>(count) + 1);
}

int32_t Number(const Call &call, std::size_t index) {
    return static_cast<int32_t>(call.arguments[index].number);
}

// Makes the recorded call as its line says and checks what it returns and stores. False when
// the call cannot be made as recorded (a slot beyond a byte, bytes that disagree with their
// count, storage too large to give): the replay's check ends there.
bool MakeCall(const Line &line, uint16_t version) {
    const Call &call = line.call;
    const bool succeeds = line.result == ostrel::kOk;
    switch (call.function) {
        case Function::kVersion:
            Require(Ostrel_Version() == version);
            return true;
        case Function::kOpen:
            Require(Ostrel_Open() == line.result);
            return true;
        case Function::kFlush:
            Require(Ostrel_Flush_LPT() == line.result);
            return true;
        case Function::kGetSlot:
        case Function::kCheck: {
            const bool get_slot = call.function == Function::kGetSlot;
            const auto storage = StorageFor(call.arguments[get_slot ? 0 : 1], 1);
            const int32_t result =
                get_slot ? Ostrel_GetSlot(storage.get(), Number(call, 1), Number(call, 2))
                         : Ostrel_Check(Number(call, 0), storage.get());
            Require(result == line.result);
            if (succeeds && line.received) Require(storage[0] == line.received->front());
            return true;
        }
        case Function::kSetSlot:
            if (Number(call, 0) < 0 || Number(call, 0) > 255) return false;
            Require(Ostrel_SetSlot(static_cast<uint8_t>(Number(call, 0)), Number(call, 1),
                                   Number(call, 2)) == line.result);
            return true;
        case Function::kSend: {
            const Argument &bytes = call.arguments[1];
            const int32_t count = Number(call, 2);
            const bool readable = count >= 1 && count <= ostrel::kLongestTransfer;
            if (bytes.kind == Argument::Kind::kBytes &&
                (!readable || bytes.bytes.size() != static_cast<std::size_t>(count))) {
                return false;
            }
            if (bytes.kind == Argument::Kind::kUnread && readable) return false;
            std::vector<uint8_t> data = bytes.bytes;
            data.resize(1);
            const uint8_t *pointer = bytes.kind == Argument::Kind::kNull     ? nullptr
                                     : bytes.kind == Argument::Kind::kUnread ? data.data()
                                                                             : bytes.bytes.data();
            Require(Ostrel_Send(Number(call, 0), pointer, count, Number(call, 3)) == line.result);
            return true;
        }
        case Function::kReceive:
        case Function::kReceiveString: {
            const int32_t count = Number(call, 2);
            if (count < 0 || count > kLargestStorage) return false;
            const auto storage = StorageFor(call.arguments[1], count);
            const bool text = call.function == Function::kReceiveString;
            const int32_t result =
                text
                    ? Ostrel_ReceiveString(Number(call, 0), reinterpret_cast<char *>(storage.get()),
                                           count, Number(call, 3))
                    : Ostrel_Receive(Number(call, 0), storage.get(), count, Number(call, 3));
            Require(result == line.result);
            if (succeeds && line.received) {
                const std::vector<uint8_t> &received = *line.received;
                Require(std::memcmp(storage.get(), received.data(), received.size()) == 0);
                if (text)
                    Require(std::strlen(reinterpret_cast<char *>(storage.get())) ==
                            received.size());
            }
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    ostrel::trace::Recording recording;
    std::string error;
    if (!ostrel::trace::Parse(text, recording, error)) {
        Require(!error.empty());
        return 0;
    }

    std::string again = ostrel::trace::Header(recording.version);
    for (const auto &entry : recording.calls)
        again += ostrel::trace::FormatLine(entry.line) + "\n";
    ostrel::trace::Recording reread;
    Require(ostrel::trace::Parse(again, reread, error));
    Require(reread.version == recording.version && reread.calls.size() == recording.calls.size());
    for (std::size_t i = 0; i < recording.calls.size(); ++i)
        Require(SameLine(reread.calls[i].line, recording.calls[i].line));

    ostrel::Config config;
    config.version = recording.version;
    ostrel::ResetInstance(std::make_unique<ostrel::Adapter>(
        config, std::make_unique<ostrel::ReplayBackend>("fuzz", recording)));
    bool whole = true;
    for (const auto &entry : recording.calls) {
        if (!MakeCall(entry.line, recording.version)) {
            whole = false;
            break;
        }
    }
    if (whole) Require(Ostrel_Flush_LPT() == ostrel::kReplayDiverged);
    ostrel::ResetInstance(ostrel::Config{});
    return 0;
}
