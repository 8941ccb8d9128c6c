/*
 * Stands in for the adapter library: each Ostrel_* function asks the singleton Adapter for the
 * next scripted Call of its own kind. It fills the caller's out-parameters from that reply and
 * records the call with its real arguments through Answer. A reply fills out-parameters only when
 * it succeeds, or, for Check, Receive and ReceiveString, when it was made with FailsAfterStoring.
 * Script must start each case, since it resets the recordings and the position. Made and Expected
 * render both lists with the same Describe, so a test compares two strings.
 */
#include "fake_adapter.h"

#include <algorithm>
#include <cstring>

#include "Ostrel.h"
#include "format.h"

namespace fake {
namespace {

using ktr7::Format;

// The result of a call the script did not expect.
constexpr int32_t kUnexpected = -1000;

// Bytes in hex, as "[0E 01]".
std::string Hex(const std::vector<uint8_t> &bytes) {
    // For example {0x0E, 0x01} gives "[0E 01]", and no bytes give "[]"; only the first byte goes
    // without a leading space.
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text += Format(i ? " %02X" : "%02X", bytes[i]);
    return text + "]";
}

Call Make(Fn fn, int32_t one = 1, int32_t zero = 0) {
    Call call;
    call.fn = fn;
    call.one = one;
    call.zero = zero;
    return call;
}

std::string Describe(const Call &call) {
    // Any nonzero result reads as " fails", whatever its value, so an unscripted call
    // (kUnexpected) also shows up as failing. Only argument fields are described, never the
    // reply's bytes or text, so a scripted reply never causes a mismatch.
    const char *failed = call.result ? " fails" : "";
    switch (call.fn) {
        case Fn::kOpen:
            return Format("Open()%s", failed);
        case Fn::kFlush:
            return Format("Flush_LPT()%s", failed);
        case Fn::kGetSlot:
            return Format("GetSlot(%d, %d)%s", call.one, call.zero, failed);
        case Fn::kSetSlot:
            return Format("SetSlot(%u, %d, %d)%s", call.slot, call.one, call.zero, failed);
        case Fn::kCheck:
            return Format("Check(%d)%s", call.one, failed);
        case Fn::kSend:
            return Format("Send(%d, %s, %d, %d)%s", call.one, Hex(call.bytes).c_str(), call.count,
                          call.final, failed);
        case Fn::kReceive:
            return Format("Receive(%d, %d, %d)%s", call.one, call.count, call.final, failed);
        case Fn::kReceiveString:
            return Format("ReceiveString(%d, %d, %d)%s", call.one, call.count, call.final, failed);
    }
    return "";
}

std::string Describe(const std::vector<Call> &calls) {
    std::string text;
    for (const Call &call : calls)
        text += Describe(call) + "\n";
    return text;
}

}  // namespace

// The variant keeps every other field, so the failing call still describes its scripted arguments.
Call Call::Fails(int32_t failure) const {
    Call call = *this;
    call.result = failure;
    return call;
}

Call Call::FailsAfterStoring(int32_t failure) const {
    Call call = Fails(failure);
    call.writes_on_failure = true;
    return call;
}

// With the default 0 this is a successful open; any other value scripts a failing one.
Call Open(int32_t result) {
    return Make(Fn::kOpen, 0, 0).Fails(result);
}
Call Flush(int32_t result) {
    return Make(Fn::kFlush, 0, 0).Fails(result);
}

// The slot is the value stored into the caller's pointer, not an argument; one and zero keep
// Make's 1 and 0.
Call GetSlot(uint8_t slot) {
    Call call = Make(Fn::kGetSlot);
    call.bytes = {slot};
    return call;
}

Call SetSlot(uint8_t slot) {
    Call call = Make(Fn::kSetSlot);
    call.slot = slot;
    return call;
}

Call Check(uint8_t present) {
    Call call = Make(Fn::kCheck);
    call.bytes = {present};
    return call;
}

// The count is taken from the bytes, so a scripted Send matches a real call that passes exactly
// that many bytes.
Call Send(std::vector<uint8_t> bytes, int32_t final) {
    Call call = Make(Fn::kSend);
    call.count = static_cast<int32_t>(bytes.size());
    call.bytes = std::move(bytes);
    call.final = final;
    return call;
}

// The count equals the answer's length and final is 1, so the real call must ask for exactly that
// many bytes with final 1.
Call Receive(std::vector<uint8_t> answer) {
    Call call = Make(Fn::kReceive);
    call.count = static_cast<int32_t>(answer.size());
    call.bytes = std::move(answer);
    call.final = 1;
    return call;
}

// Here the count is the maximum length the caller passes, not the length of the text delivered.
Call ReceiveString(std::string text, int32_t max_length) {
    Call call = Make(Fn::kReceiveString);
    call.text = std::move(text);
    call.count = max_length;
    call.final = 1;
    return call;
}

std::string Adapter::Made() const {
    return Describe(made_);
}

std::string Adapter::Expected() const {
    return Describe(script_);
}

Adapter &Adapter::Instance() {
    // There is one adapter for the whole test binary, so its script and recordings carry over
    // until the next Script.
    static Adapter adapter;
    return adapter;
}

// The version and the two message texts are kept; only the per-case state is reset.
void Adapter::Script(std::vector<Call> expected) {
    script_ = std::move(expected);
    made_.clear();
    text_fetches.clear();
    next_ = 0;
}

const Call *Adapter::Next(Fn fn) {
    // The order is strict: a call of another kind, or one past the script's end, gets null and
    // leaves next_ where it is, so the scripted call stays next.
    if (next_ >= script_.size() || script_[next_].fn != fn) return nullptr;
    return &script_[next_++];
}

}  // namespace fake

using fake::Adapter;
using fake::Call;
using fake::Fn;

namespace {

// Records call with the reply's result, or kUnexpected when the script holds no such call next.
int32_t Answer(Call call, const Call *reply) {
    call.result = reply ? reply->result : fake::kUnexpected;
    Adapter::Instance().Record(std::move(call));
    return reply ? reply->result : fake::kUnexpected;
}

}  // namespace

uint16_t OSTREL_CALL Ostrel_Version(void) {
    return Adapter::Instance().version;
}

int32_t OSTREL_CALL Ostrel_Open(void) {
    return Answer(fake::Open(), Adapter::Instance().Next(Fn::kOpen));
}

int32_t OSTREL_CALL Ostrel_Flush_LPT(void) {
    return Answer(fake::Flush(), Adapter::Instance().Next(Fn::kFlush));
}

const char *OSTREL_CALL Ostrel_ErrorMessage(void) {
    // Each fetch is logged, so a test can check which message was read and in what order.
    Adapter::Instance().text_fetches.push_back("message");
    return Adapter::Instance().message.c_str();
}

const char *OSTREL_CALL Ostrel_IO_ErrorMessage(void) {
    Adapter::Instance().text_fetches.push_back("io");
    return Adapter::Instance().io_message.c_str();
}

int32_t OSTREL_CALL Ostrel_GetSlot(uint8_t *slot, int32_t one, int32_t zero) {
    const Call *reply = Adapter::Instance().Next(Fn::kGetSlot);
    // A failing GetSlot never stores a slot, because writes_on_failure is not consulted here.
    if (reply && reply->result == 0 && !reply->bytes.empty()) *slot = reply->bytes[0];
    Call call = fake::Make(Fn::kGetSlot, one, zero);
    return Answer(call, reply);
}

int32_t OSTREL_CALL Ostrel_SetSlot(uint8_t slot, int32_t one, int32_t zero) {
    Call call = fake::Make(Fn::kSetSlot, one, zero);
    call.slot = slot;
    return Answer(call, Adapter::Instance().Next(Fn::kSetSlot));
}

int32_t OSTREL_CALL Ostrel_Check(int32_t one, uint8_t *present) {
    const Call *reply = Adapter::Instance().Next(Fn::kCheck);
    if (reply && !reply->bytes.empty() && (reply->result == 0 || reply->writes_on_failure)) {
        *present = reply->bytes[0];
    }
    return Answer(fake::Make(Fn::kCheck, one), reply);
}

int32_t OSTREL_CALL Ostrel_Send(int32_t one, const uint8_t *data, int32_t count, int32_t final) {
    // A negative count sends no bytes, and fake::Send then records a count of 0, not the value
    // passed.
    Call call = fake::Send(std::vector<uint8_t>(data, data + std::max(count, 0)), final);
    call.one = one;
    return Answer(call, Adapter::Instance().Next(Fn::kSend));
}

int32_t OSTREL_CALL Ostrel_Receive(int32_t one, uint8_t *data, int32_t count, int32_t final) {
    const Call *reply = Adapter::Instance().Next(Fn::kReceive);
    if (reply && (reply->result == 0 || reply->writes_on_failure)) {
        // At most count bytes are copied. With count 4 and a two-byte answer, only two bytes are
        // written and the rest of the buffer stays as it was.
        const auto n = std::min(static_cast<std::size_t>(std::max(count, 0)), reply->bytes.size());
        std::memcpy(data, reply->bytes.data(), n);
    }
    Call call = fake::Make(Fn::kReceive, one);
    call.count = count;
    call.final = final;
    return Answer(call, reply);
}

int32_t OSTREL_CALL Ostrel_ReceiveString(int32_t one, char *text, int32_t max_length,
                                         int32_t final) {
    const Call *reply = Adapter::Instance().Next(Fn::kReceiveString);
    if (reply && (reply->result == 0 || reply->writes_on_failure)) {
        // Like the adapter: at most max_length characters and the terminating zero.
        const auto n =
            std::min(static_cast<std::size_t>(std::max(max_length, 0)), reply->text.size());
        std::memcpy(text, reply->text.data(), n);
        // The zero goes at text[n], so the buffer needs max_length + 1 bytes. With max_length 3
        // and the text "2-03", it receives "2-0" and a zero at index 3.
        text[n] = '\0';
    }
    Call call = fake::Make(Fn::kReceiveString, one);
    call.count = max_length;
    call.final = final;
    return Answer(call, reply);
}
