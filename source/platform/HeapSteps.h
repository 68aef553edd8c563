#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::platform
{
/** While one is alive, the allocator gives each thread's heap its memory in
    large steps rather than a page at a time. Threads that allocate a great
    deal at once (reading a large library) otherwise each ask the kernel for
    every few pages, and wait on one another there, since each such change of
    the address space takes one lock of the whole process. Memory is only
    reserved by the steps, not touched; a no-op where the allocator has no such
    setting. Any thread; only one at a time. */
class ScopedLargeHeapSteps
{
public:
    ScopedLargeHeapSteps();
    ~ScopedLargeHeapSteps();

    JUCE_DECLARE_NON_COPYABLE (ScopedLargeHeapSteps)
};
} // namespace tarnwick::platform
