/*
 * Raises the priority of one worker thread by three nice levels and checks that the calling test
 * thread keeps its own. Whether the raise succeeds depends on the limits of the machine, so the
 * expected level follows the reported result.
 */
#include "platform/ThreadPriority.h"

#include "support/NiceLevels.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <thread>

namespace tarnwick::test
{
TEST (ThreadPriority, aThreadRaisedGetsTheLevelAskedAndTheOthersKeepTheirs)
{
    const auto before = platform::currentThreadNiceLevel();
    auto raised = platform::PriorityRaise::unchanged;
    int levelThere = 99;

    std::thread worker (
        [&]
        {
            raised = platform::raiseCurrentThreadPriority (before - 3);
            levelThere = platform::currentThreadNiceLevel();
        });
    worker.join();

    EXPECT_EQ (platform::currentThreadNiceLevel(), before) << "only the calling thread changes";
    if (mayReachNiceLevel (before - 3))
    {
        EXPECT_EQ (raised, platform::PriorityRaise::ownLimits);
    }
    // Starting from 0, the worker must read -3 after a raise and 0 when the result is unchanged.
    EXPECT_EQ (levelThere, raised == platform::PriorityRaise::unchanged ? before : before - 3);
}

} // namespace tarnwick::test
