#pragma once

namespace tarnwick::platform
{
/** How raiseCurrentThreadPriority got its way. */
enum class PriorityRaise
{
    unchanged,
    /** The user's own limits allowed it (RLIMIT_NICE, or the right to change it). */
    ownLimits,
    /** The desktop's RealtimeKit service set it for us. */
    realtimeKit
};

/** Gives the calling thread a larger share of a busy processor: the nice level
    asked for (below 0) where the user's limits allow it, else through the
    desktop's RealtimeKit service (on the system bus, as sound servers use it);
    where neither can, the thread stays as it was. Never makes it a real-time
    thread, so a thread that cannot keep up can never hold the whole machine.
    Blocks for at most half a second while the service answers. */
PriorityRaise raiseCurrentThreadPriority (int niceLevel);

/** The nice level of the calling thread. */
int currentThreadNiceLevel();
} // namespace tarnwick::platform
