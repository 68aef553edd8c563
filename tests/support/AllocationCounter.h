#pragma once

namespace tarnwick::test
{
/** Counts heap allocations made on the calling thread while it exists: every
    operator new and, outside the sanitized build (whose runtime owns malloc),
    every malloc, calloc and realloc as well. Other threads are not counted. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int count() const;
    /** False in the sanitized build, where only operator new is counted. */
    static bool countsMalloc();
};
} // namespace tarnwick::test
