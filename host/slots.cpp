/*
 * Chooses at build time whether a probe result can mean an unaddressed slot; otherwise it never
 * does.
 */
#include "slots.h"

#ifdef KTR7_STAND_IN_ADAPTER
#include "ostrel_results.h"
#endif

namespace ktr7 {

bool SlotHasNoAddress(int32_t probe_result) {
#ifdef KTR7_STAND_IN_ADAPTER
    return probe_result == ostrel::kNoAddress;
#else
    (void)probe_result;
    return false;
#endif
}

}  // namespace ktr7
