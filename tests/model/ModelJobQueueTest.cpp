/*
 * Checks the order in which ModelJobQueue hands work to a one-thread pool, and what becomes of
 * waiting work when the queue is destroyed. Both tests first occupy the only thread with a job
 * that blocks on an event, so that whatever is added next has to wait. They then signal the event
 * and let the pool run dry before looking at what ran.
 */
#include "model/ModelJobQueue.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <mutex>
#include <vector>

namespace tarnwick::test
{
namespace
{
/** Waits until the pool has run every job it was given. */
bool runsDry (const juce::ThreadPool& pool)
{
    // Gives up after 10000 sleeps of 1 ms, so a stuck job fails the test instead of hanging it.
    for (int i = 0; i < 10000 && pool.getNumJobs() > 0; ++i)
        juce::Thread::sleep (1);
    return pool.getNumJobs() == 0;
}
} // namespace

TEST (ModelJobQueue, currentTrackWorkStartsBeforeEverythingThatWaitedLonger)
{
    juce::ThreadPool pool (1);
    std::mutex mutex;
    std::vector<juce::String> started;
    const auto job = [&] (const juce::String& name)
    {
        // The name is copied because the job runs after the call that made it has returned.
        return [&, name]
        {
            const std::lock_guard<std::mutex> lock (mutex);
            started.push_back (name);
        };
    };

    // The one thread is held, so that everything below waits.
    juce::WaitableEvent holding, release;
    pool.addJob (
        [&]
        {
            holding.signal();
            release.wait (10000);
        });
    ASSERT_TRUE (holding.wait (10000));

    {
        ModelJobQueue queue (pool);
        const auto waiting = queue.currentTrackWorkWaiting();

        queue.add (ModelJobQueue::Priority::background, job ("background"));
        pool.addJob (job ("added to the pool"));
        // Background work alone does not count as current-track work waiting.
        EXPECT_FALSE (waiting());
        queue.add (ModelJobQueue::Priority::currentTrack, job ("current 1"));
        queue.add (ModelJobQueue::Priority::currentTrack, job ("current 2"));
        EXPECT_TRUE (waiting());

        release.signal();
        EXPECT_TRUE (runsDry (pool));
        EXPECT_FALSE (waiting());
    }

    // Both current-track jobs overtake the two older ones but keep their own order.
    const std::vector<juce::String> expected{"current 1", "current 2", "background", "added to the pool"};
    EXPECT_EQ (started, expected);
}

TEST (ModelJobQueue, jobsNotStartedWhenTheQueueGoesAreDropped)
{
    juce::ThreadPool pool (1);
    juce::WaitableEvent holding, release;
    pool.addJob (
        [&]
        {
            holding.signal();
            release.wait (10000);
        });
    ASSERT_TRUE (holding.wait (10000));

    auto ran = std::make_shared<std::atomic<bool>> (false);
    {
        // The queue is destroyed at the end of this block, while the held thread still keeps its
        // job from starting.
        ModelJobQueue queue (pool);
        queue.add (ModelJobQueue::Priority::background, [ran] { *ran = true; });
    }

    release.signal();
    EXPECT_TRUE (runsDry (pool));
    EXPECT_FALSE (*ran);
}

} // namespace tarnwick::test
