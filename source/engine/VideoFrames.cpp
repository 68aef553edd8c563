#include "engine/VideoFrames.h"

#include "platform/VideoFrameReader.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>

namespace tarnwick
{
namespace
{
using Reader = platform::VideoFrameReader;
using Ticks = int64_t;

constexpr double ticksPerSecond = (double)Reader::ticksPerSecond;

// Jumps forward up to this far are decoded through; longer ones seek.
constexpr double longestForwardDecode = 3.0;

constexpr int idleWaitMs = 40;

// Requests beyond any real media time are held here, so they stay exact in ticks.
constexpr double latestRequest = 1.0e9;

/** Decodes pictures on its own thread, showing the newest frame at or before
    the requested time and reading ahead only as far as the requests go. */
class ThreadedVideoFrames final : public VideoFrames, private juce::Thread
{
public:
    explicit ThreadedVideoFrames (std::unique_ptr<Reader> readerToUse)
        : juce::Thread ("Tarnwick video"), reader (std::move (readerToUse))
    {
        startThread();
    }

    ~ThreadedVideoFrames() override
    {
        // Any thread: the overlay hands decoders to a thread of its own to
        // delete, so the message thread never waits here.
        // Waited for, never killed: the interrupt makes every read give up
        // soon, and a killed decoder could leave the libraries' state half
        // changed.
        signalThreadShouldExit();
        reader->interrupt();
        wakeEvent.signal();
        waitForThreadToExit (-1);
    }

    int getState() const override { return state.load(); }
    double getAspectRatio() const override { return aspectRatio.load(); }

    void requestTime (double seconds) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        requestedTime = seconds > 0.0 ? std::min (seconds, latestRequest) : 0.0; // NaN too
        wakeEvent.signal();
    }

    juce::Image getLatestFrame (int& serialOut) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const juce::ScopedLock lock (frameLock);
        serialOut = serial;
        return latestFrame;
    }

private:
    void run() override
    {
        if (!reader->open())
        {
            state = failed;
            return;
        }

        readFormat();
        state = ready;

        while (!threadShouldExit())
            decodePass();
    }

    void decodePass()
    {
        const double t = requestedTime.load();
        const auto d = (Ticks)(t * ticksPerSecond);

        // Seek back before the picture on show; seek ahead over long jumps, but
        // not once the stream has ended: there is nothing further to seek to,
        // and trying again on every pass would decode the last stretch of the
        // file over and over while the sound plays on past the picture. A
        // stretch that failed to decode is not the end.
        const bool before = shownTime >= 0 && d < shownTime;
        const bool farAhead = !endOfStream && t > (double)pendingTime / ticksPerSecond + longestForwardDecode;
        if (before || farAhead)
        {
            reader->seek (d);
            pending.reset();
            endOfStream = false;
            shownTime = -1;
        }

        if (pending == nullptr && !endOfStream)
            readNext();

        std::unique_ptr<Reader::Frame> candidate;
        Ticks candidateTime = 0;
        while (pending != nullptr && pending->time <= d && !threadShouldExit())
        {
            candidate = std::move (pending);
            candidateTime = candidate->time;
            readNext();
        }

        // Nothing on show since a seek: put the first picture up at once.
        if (candidate == nullptr && shownTime < 0 && pending != nullptr)
        {
            candidate = std::move (pending);
            candidateTime = std::min (d, candidate->time);
            readNext();
        }

        if (candidate != nullptr && !threadShouldExit())
            show (*candidate, candidateTime);

        if (requestedTime.load() == t)
            wakeEvent.wait (idleWaitMs);
    }

    void readNext()
    {
        pending = threadShouldExit() ? nullptr : reader->readNextFrame();

        // Damage is not the end: the next pass reads on past it, and a request
        // far ahead seeks over it.
        endOfStream = pending == nullptr && reader->reachedEnd();
        if (pending != nullptr)
        {
            pendingTime = pending->time;
            readFormat();
        }
    }

    void readFormat()
    {
        const auto format = reader->getFormat();
        if (format.width > 0 && format.height > 0 && format.pixelAspectDenominator > 0)
            aspectRatio = (double)format.width * format.pixelAspectNumerator /
                          ((double)format.height * format.pixelAspectDenominator);
    }

    void show (const Reader::Frame& frame, Ticks time)
    {
        auto picture = reader->convert (frame);
        if (picture.isNull())
            return; // a frame that cannot be converted is passed over

        shownTime = time;
        const juce::ScopedLock lock (frameLock);
        latestFrame = std::move (picture);
        ++serial;
    }

    std::unique_ptr<Reader> reader;

    std::atomic<int> state{loading};
    std::atomic<double> aspectRatio{16.0 / 9.0};
    std::atomic<double> requestedTime{0.0};
    juce::WaitableEvent wakeEvent;

    // Decoder thread only.
    std::unique_ptr<Reader::Frame> pending;
    Ticks pendingTime = -1; // of the frame read last, kept when it is taken
    Ticks shownTime = -1;
    bool endOfStream = false;

    juce::CriticalSection frameLock;
    juce::Image latestFrame;
    int serial = 0;
};
} // namespace

std::unique_ptr<VideoFrames> VideoFrames::create (const juce::File& video)
{
    if (video == juce::File() || !video.existsAsFile())
        return nullptr;
    return open (video.getFullPathName());
}

std::unique_ptr<VideoFrames> VideoFrames::open (const juce::String& path)
{
    return open (Reader::createForFile (path));
}

std::unique_ptr<VideoFrames> VideoFrames::open (std::unique_ptr<platform::VideoFrameReader> reader)
{
    return std::make_unique<ThreadedVideoFrames> (std::move (reader));
}

} // namespace tarnwick
