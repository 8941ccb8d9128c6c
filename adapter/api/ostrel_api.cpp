// The adapter library's C functions, each handed to the process's adapter (instance.h). No
// exception crosses them: one that ends a call (memory running out) becomes the result
// kInternalError, with error texts that say so.
#include <exception>
#include <new>

#include "Ostrel.h"
#include "instance.h"

namespace {

using ostrel::Adapter;
using ostrel::Instance;

// The texts when not even the process's adapter can be made to hold them: static, since memory
// may have run out.
constexpr char kInternalErrorText[] = "Internal error";
constexpr char kNoAdapterText[] = "the adapter could not be made: out of memory";

// What the calling thread's failed call records: on the adapter, when it can be had.
int32_t Internal(const char *what) noexcept {
    try {
        return Instance().FailInternally(what);
    } catch (...) {
        return ostrel::kInternalError;
    }
}

// Runs call on the process's adapter; an exception out of it becomes kInternalError.
template <typename Call>
int32_t Guarded(Call call) noexcept {
    try {
        return call(Instance());
    } catch (const std::bad_alloc &) {
        return Internal("out of memory");
    } catch (const std::exception &e) {
        return Internal(e.what());
    } catch (...) {
        return Internal("an exception of unknown type");
    }
}

// The same for the two texts, which fall back on static ones.
template <typename Call>
const char *GuardedText(Call call, const char *fallback) noexcept {
    try {
        return call(Instance());
    } catch (...) {
        return fallback;
    }
}

}  // namespace

// A version word of 0, which no host accepts, when the adapter cannot be made.
uint16_t OSTREL_CALL Ostrel_Version(void) {
    try {
        return Instance().Version();
    } catch (...) {
        return 0;
    }
}
int32_t OSTREL_CALL Ostrel_Open(void) {
    return Guarded([](Adapter &adapter) { return adapter.Open(); });
}
int32_t OSTREL_CALL Ostrel_Flush_LPT(void) {
    return Guarded([](Adapter &adapter) { return adapter.Flush(); });
}
const char *OSTREL_CALL Ostrel_ErrorMessage(void) {
    return GuardedText([](Adapter &adapter) { return adapter.ErrorMessage(); }, kInternalErrorText);
}
const char *OSTREL_CALL Ostrel_IO_ErrorMessage(void) {
    return GuardedText([](Adapter &adapter) { return adapter.IoErrorMessage(); }, kNoAdapterText);
}

int32_t OSTREL_CALL Ostrel_GetSlot(uint8_t *slot, int32_t one, int32_t zero) {
    return Guarded([&](Adapter &adapter) { return adapter.GetSlot(slot, one, zero); });
}

int32_t OSTREL_CALL Ostrel_SetSlot(uint8_t slot, int32_t one, int32_t zero) {
    return Guarded([&](Adapter &adapter) { return adapter.SetSlot(slot, one, zero); });
}

int32_t OSTREL_CALL Ostrel_Check(int32_t one, uint8_t *present) {
    return Guarded([&](Adapter &adapter) { return adapter.Check(one, present); });
}

int32_t OSTREL_CALL Ostrel_Send(int32_t one, const uint8_t *data, int32_t count, int32_t final) {
    return Guarded([&](Adapter &adapter) { return adapter.Send(one, data, count, final); });
}

int32_t OSTREL_CALL Ostrel_Receive(int32_t one, uint8_t *data, int32_t count, int32_t final) {
    return Guarded([&](Adapter &adapter) { return adapter.Receive(one, data, count, final); });
}

int32_t OSTREL_CALL Ostrel_ReceiveString(int32_t one, char *text, int32_t max_length,
                                         int32_t final) {
    return Guarded(
        [&](Adapter &adapter) { return adapter.ReceiveString(one, text, max_length, final); });
}
