#pragma once

namespace tarnwick::test
{
/** Counts heap allocations made on the calling thread while it exists: every
    operator new, malloc, calloc and realloc (in the sanitized builds through
    the sanitizer's own allocation hook). Other threads are not counted. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int count() const;
};
} // namespace tarnwick::test
