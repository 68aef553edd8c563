/*
 * Raises SIGTERM and then SIGINT in the test process while a QuitSignals object exists. The
 * callback must run once, from the message loop, and the previous handler must be back once the
 * object is destroyed.
 */
#include <gtest/gtest.h>

#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>

namespace tarnwick::test
{
TEST (QuitSignals, terminateAndInterruptBecomeAQuitFromTheMessageLoop)
{
    for (auto signal : {SIGTERM, SIGINT})
    {
        struct sigaction before
        {
        };
        ::sigaction (signal, nullptr, &before);

        int quits = 0;
        {
            platform::QuitSignals signals ([&quits] { ++quits; });
            // raise returns only after the handler has run on this thread, so a count still at 0
            // shows that the handler did not call back directly.
            ASSERT_EQ (std::raise (signal), 0);
            EXPECT_EQ (quits, 0) << "nothing runs inside the signal handler";

            const auto end = juce::Time::getMillisecondCounter() + 5000;
            while (quits == 0 && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            EXPECT_EQ (quits, 1) << signal;
        }

        // Gone with the object: the handler from before it is back.
        struct sigaction after
        {
        };
        ::sigaction (signal, nullptr, &after);
        EXPECT_EQ (after.sa_handler, before.sa_handler);
    }
}
} // namespace tarnwick::test
