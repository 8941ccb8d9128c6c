// In a file of its own, so that the compiler sees no pair of new and free to match.
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport {
namespace {

std::atomic<std::size_t> failing_from{0};
std::atomic<long> failed{0};

}  // namespace

void FailAllocationsFrom(std::size_t bytes) {
    failed = 0;
    failing_from = bytes;
}

long FailedAllocations() {
    return failed.load();
}

}  // namespace testsupport

void *operator new(std::size_t size) {
    const std::size_t from = testsupport::failing_from.load();
    if (from != 0 && size >= from) {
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
