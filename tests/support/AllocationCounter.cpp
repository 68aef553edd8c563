#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_COUNT_MALLOC 0
#else
#define TARNWICK_COUNT_MALLOC 1
#endif

namespace
{
// Plain thread-locals: anything with a constructor could allocate itself.
thread_local int countingDepth = 0;
thread_local int allocations = 0;

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocations;
}

// Where malloc itself counts, operator new leaves the counting to it.
void* countedMalloc (std::size_t size) noexcept
{
    if (!TARNWICK_COUNT_MALLOC)
        noteAllocation();

    return std::malloc (size == 0 ? 1 : size);
}

void* allocateOrThrow (std::size_t size)
{
    if (auto* p = countedMalloc (size))
        return p;

    throw std::bad_alloc();
}
} // namespace

namespace tarnwick::test
{
AllocationCounter::AllocationCounter()
{
    allocations = 0;
    ++countingDepth;
}

AllocationCounter::~AllocationCounter()
{
    --countingDepth;
}

int AllocationCounter::count() const
{
    return allocations;
}

bool AllocationCounter::countsMalloc()
{
    return TARNWICK_COUNT_MALLOC != 0;
}
} // namespace tarnwick::test

// The replacements forward to malloc and free, so every form must be replaced
// together or a sanitizer sees mismatched pairs.
void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedMalloc (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedMalloc (size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

#if TARNWICK_COUNT_MALLOC
// glibc's own entry points stay reachable under these names.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    __libc_free (p);
}
#endif
