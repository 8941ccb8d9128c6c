// The QMB slots the adapter addresses, and what a probe of one can tell beyond a failure.
#ifndef KTR7_SLOTS_H
#define KTR7_SLOTS_H

#include <cstdint>

namespace ktr7 {

// The slots 0 to 255: one byte, as Ostrel_SetSlot takes it.
inline constexpr unsigned kFirstSlot = 0;
inline constexpr unsigned kLastSlot = 255;
inline constexpr unsigned kSlotCount = kLastSlot + 1;

// Whether the result of a failed probe (Ostrel_Check) only says that the selected slot has no bus
// address, so that nothing can answer there: a slot to pass over, not a failure. Only our
// stand-in adapter says so (its ostrel::kNoAddress); against the real adapter library, whose
// results are its own, always false.
bool SlotHasNoAddress(int32_t probe_result);

}  // namespace ktr7

#endif  // KTR7_SLOTS_H
