#include "platform/HeapSteps.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnwick::platform
{
namespace
{
#if defined(__GLIBC__)
// A thread's heap takes this much at its start, or the whole of its reserve
// when smaller; glibc's own default is 128 KiB.
constexpr int largeStep = 64 << 20;
constexpr int usualStep = 128 << 10;
#endif
} // namespace

ScopedLargeHeapSteps::ScopedLargeHeapSteps()
{
#if defined(__GLIBC__)
    mallopt (M_TOP_PAD, largeStep);
#endif
}

ScopedLargeHeapSteps::~ScopedLargeHeapSteps()
{
#if defined(__GLIBC__)
    mallopt (M_TOP_PAD, usualStep);
#endif
}
} // namespace tarnwick::platform
