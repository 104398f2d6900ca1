/*
 * Replaces the global operator new and delete and, on glibc without a sanitizer, the C allocator
 * too, so that a thread can count its own heap allocations. Requests pass through noteAllocation,
 * which adds to a per-thread total only while counting is switched on. A ScopedAllocationCount
 * switches it on and reports how far the total has moved since it was made.
 */
#include "testing/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Both start from constants, so malloc can read them before any constructor has run.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation()
{
    if (counting)
        ++allocations;
}
} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SANITIZER_OWNS_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZER_OWNS_MALLOC 1
#endif

// Sanitizers replace the C allocator themselves; they count only through operator new.
#if defined(__GLIBC__) && !defined(SANITIZER_OWNS_MALLOC)
// The C allocator is counted too: JUCE's HeapBlock (arrays, the message queue, audio buffers) calls
// malloc and realloc directly, bypassing operator new. glibc lets a program replace these and
// exports its own implementations under __libc_ names for that purpose.
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    // Counts calls, not new blocks: a resize that stays in place adds one as well.
    noteAllocation();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    // Refused before counting, with *out left alone. With 8-byte pointers, 24 passes the first
    // test, but 24 & 23 is 16, so it is no power of two.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
#define COUNTS_C_ALLOCATOR 1
#else
#define COUNTS_C_ALLOCATOR 0
#endif

namespace
{
void* countedAlloc(std::size_t size)
{
    // Where malloc itself counts, noting here too would count each new twice.
    if (!COUNTS_C_ALLOCATOR)
        noteAllocation();
    // A zero-size new must still yield a non-null pointer, which malloc(0) need not give.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    if (!COUNTS_C_ALLOCATOR)
        noteAllocation();
    auto alignment = static_cast<std::size_t>(align);
    // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become 35 / 16 * 16 = 32.
    auto rounded = ((size == 0 ? 1 : size) + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program.
    try { return countedAlloc(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
// free suits every form below, since both helpers take their memory from the C allocator.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace testing_support
{
// The total is never reset, so scopes can nest: an inner one starting at 5 and read at 8 gives 3,
// and the outer one includes those.
ScopedAllocationCount::ScopedAllocationCount() : start(allocations), wasCounting(counting) { counting = true; }
// Restores the earlier state, so an inner scope's end leaves an outer one counting.
ScopedAllocationCount::~ScopedAllocationCount() { counting = wasCounting; }
// Reads the calling thread's total, so call it on the thread that made the object.
std::size_t ScopedAllocationCount::count() const { return allocations - start; }
std::size_t allocationsOnThisThread() { return allocations; }
} // namespace testing_support
