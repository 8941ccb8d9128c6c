// A test binary's operator new that fails on request: every allocation of at least a given size
// throws std::bad_alloc, as a request the system cannot meet does. Linked into a test, it
// replaces the global operator new of the whole program.
#ifndef KTR7_TESTS_FAILING_NEW_H
#define KTR7_TESTS_FAILING_NEW_H

#include <cstddef>

namespace testsupport {

// From now on every allocation of bytes or more fails; 0: none.
void FailAllocationsFrom(std::size_t bytes);

// How many allocations failed since FailAllocationsFrom.
long FailedAllocations();

}  // namespace testsupport

#endif  // KTR7_TESTS_FAILING_NEW_H
