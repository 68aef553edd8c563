#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNWICK_SANITIZER_ALLOCATOR 1
#else
#define TARNWICK_SANITIZER_ALLOCATOR 0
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

} // namespace tarnwick::test

#if TARNWICK_SANITIZER_ALLOCATOR
// The sanitizers own malloc and operator new, and replacing either breaks
// them (ThreadSanitizer before main even starts). Their allocator calls a
// hook for every allocation instead, operator new's included.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void countedByTheSanitizer (const volatile void*, size_t) noexcept
{
    noteAllocation();
}

[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (countedByTheSanitizer, nullptr);
} // namespace
#else
namespace
{
void* allocateOrThrow (std::size_t size)
{
    // malloc counts it.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

// The replacements forward to malloc and free, so every form must be replaced
// together or the pairs would not match.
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
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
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
