// In a file of its own, so that the compiler sees no pair of new and free to match.
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport {
namespace {

std::atomic<std::size_t> failing_from{0};
// Allocations left until the one that fails; 0: none is to fail.
std::atomic<std::size_t> failing_countdown{0};
std::atomic<long> failed{0};

// Whether this allocation is the one counted down to. Only the allocation that takes the count
// from 1 to 0 fails: later ones find it 0 and leave it so.
bool CountedDownTo() {
    std::size_t left = failing_countdown.load();
    while (left != 0) {
        if (failing_countdown.compare_exchange_weak(left, left - 1)) return left == 1;
    }
    return false;
}

}  // namespace

void FailAllocationsFrom(std::size_t bytes) {
    failed = 0;
    failing_from = bytes;
}

void FailAllocationNumber(std::size_t n) {
    failed = 0;
    failing_countdown = n;
}

long FailedAllocations() {
    return failed.load();
}

}  // namespace testsupport

void *operator new(std::size_t size) {
    const std::size_t from = testsupport::failing_from.load();
    if ((from != 0 && size >= from) || testsupport::CountedDownTo()) {
        ++testsupport::failed;
        throw std::bad_alloc();
    }
    if (void *memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept {
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept {
    std::free(memory);
}
