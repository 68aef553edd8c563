#include "model/ModelJobQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace tarnwick
{
struct ModelJobQueue::Waiting
{
    void push (Priority priority, std::function<void()> job)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (priority == Priority::currentTrack)
        {
            currentTrack.push_back (std::move (job));
            ++currentTrackCount;
        }
        else
        {
            background.push_back (std::move (job));
        }
    }

    std::function<void()> takeFirst()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& from = currentTrack.empty() ? background : currentTrack;

        if (from.empty())
            return {};

        if (&from == &currentTrack)
            --currentTrackCount;

        auto job = std::move (from.front());
        from.pop_front();
        return job;
    }

    void clear()
    {
        std::deque<std::function<void()>> droppedCurrent, droppedBackground;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            droppedCurrent.swap (currentTrack);
            droppedBackground.swap (background);
            currentTrackCount = 0;
        }
        // The jobs' captures go outside the lock.
    }

    std::mutex mutex;
    std::deque<std::function<void()>> currentTrack, background;
    std::atomic<int> currentTrackCount{0};
};

struct ModelJobQueue::Runner : juce::ThreadPoolJob
{
    explicit Runner (std::shared_ptr<Waiting> w) : juce::ThreadPoolJob ("model job"), waiting (std::move (w))
    {
    }

    JobStatus runJob() override
    {
        if (auto job = waiting->takeFirst())
            job();

        return jobHasFinished;
    }

    std::shared_ptr<Waiting> waiting;
};

ModelJobQueue::ModelJobQueue (juce::ThreadPool& p) : pool (p), waiting (std::make_shared<Waiting>())
{
}

ModelJobQueue::~ModelJobQueue()
{
    waiting->clear();
}

void ModelJobQueue::add (Priority priority, std::function<void()> job)
{
    JUCE_ASSERT_MESSAGE_THREAD
    waiting->push (priority, std::move (job));

    auto* runner = new Runner (waiting);
    pool.addJob (runner, true);

    // The runner may have run and been deleted already; the pool then no longer
    // lists it and moves nothing. Jobs are only ever added on this thread, so no
    // other job can have taken its address in between.
    if (priority == Priority::currentTrack)
        pool.moveJobToFront (runner);
}

std::function<bool()> ModelJobQueue::currentTrackWorkWaiting() const
{
    return [w = waiting] { return w->currentTrackCount.load() > 0; };
}

} // namespace tarnwick
