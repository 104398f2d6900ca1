#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a ScopedAllocationCount is alive.
// The global operator new and the C allocator (malloc and kin) of the test executable report into it.
namespace testing_support
{
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t count() const;

    ScopedAllocationCount(const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator=(const ScopedAllocationCount&) = delete;

private:
    std::size_t start;
    bool wasCounting;
};

// Allocations counted on this thread so far (only while counting is on).
std::size_t allocationsOnThisThread();
} // namespace testing_support
