#pragma once

#include <cstddef>

namespace tarnwick::platform
{
/** Asks the system to back the pages of a large block that has been reserved
    but not yet touched with huge pages, so filling it takes a few hundred page
    faults instead of tens of thousands. Only whole huge pages inside the block
    are affected; a hint only, safe to call on any memory the caller owns, and a
    no-op where the system offers nothing of the kind. Any thread. */
void adviseHugePages (void* data, std::size_t bytes) noexcept;
} // namespace tarnwick::platform
