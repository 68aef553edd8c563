#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tarnwick
{
/** Puts the player model's jobs on its pool in their right order: work for the
    current track starts before any other job still waiting, background work
    after it, each in the order added.

    Every job added here gets a runner on the pool that takes whichever waiting
    job comes first once a thread is free, so a job's place is settled only when
    it starts. A runner for current-track work goes to the front of the pool's
    own queue, ahead of jobs added to the pool directly. */
class ModelJobQueue
{
public:
    enum class Priority
    {
        currentTrack,
        background
    };

    explicit ModelJobQueue (juce::ThreadPool& pool);
    /** Jobs that have not started yet are dropped. */
    ~ModelJobQueue();

    /** Message thread only. */
    void add (Priority priority, std::function<void()> job);

    /** A test any thread may ask, even after the queue is gone: true while work
        for the current track waits for a thread. Background work that can stop
        and go on later asks it to give way. */
    std::function<bool()> currentTrackWorkWaiting() const;

private:
    struct Waiting;
    struct Runner;

    juce::ThreadPool& pool;
    std::shared_ptr<Waiting> waiting;

    JUCE_DECLARE_NON_COPYABLE (ModelJobQueue)
};

} // namespace tarnwick
