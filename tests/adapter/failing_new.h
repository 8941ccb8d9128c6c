// A test binary's operator new that fails on request: every allocation of at least a given size
// throws std::bad_alloc, as a request the system cannot meet does, or a single allocation does, the
// n-th from a given moment on, wherever in the code that falls. Linked into a test, it replaces the
// global operator new of the whole program.
#ifndef KTR7_TESTS_FAILING_NEW_H
#define KTR7_TESTS_FAILING_NEW_H

#include <cstddef>

namespace testsupport {

// From now on every allocation of bytes or more fails; 0: none.
void FailAllocationsFrom(std::size_t bytes);

// The n-th allocation from now on fails (1: the next one), those before and after it do not; 0:
// none. Counts the failures afresh, as FailAllocationsFrom does.
void FailAllocationNumber(std::size_t n);

// How many allocations failed since FailAllocationsFrom or FailAllocationNumber.
long FailedAllocations();

}  // namespace testsupport

#endif  // KTR7_TESTS_FAILING_NEW_H
