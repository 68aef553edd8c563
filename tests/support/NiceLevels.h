#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace tarnwick::test
{
/** Whether this process may set a thread's nice level to `level` by itself. */
inline bool mayReachNiceLevel (int level)
{
    rlimit limit{};
    return ::geteuid() == 0 || (::getrlimit (RLIMIT_NICE, &limit) == 0 && (int)limit.rlim_cur >= 20 - level);
}
} // namespace tarnwick::test
