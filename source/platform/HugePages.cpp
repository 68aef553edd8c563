/*
 * Narrows a block to the whole 2 MiB pages inside it and passes those to madvise as a hint.
 */
#include "platform/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarnwick::platform
{
void adviseHugePages (void* data, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = std::uintptr_t (1) << 21;
    const auto begin = reinterpret_cast<std::uintptr_t> (data);
    // A block from 3 to 9 MiB is advised from 4 to 8; one holding no whole page is skipped.
    const auto first = (begin + hugePage - 1) & ~(hugePage - 1);
    const auto last = (begin + bytes) & ~(hugePage - 1);

    if (data != nullptr && last > first)
        madvise (reinterpret_cast<void*> (first), last - first, MADV_HUGEPAGE); // a refusal changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}
} // namespace tarnwick::platform
