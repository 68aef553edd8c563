/*
 * Drives VideoFrames with scripted readers in place of video files, to pin down when it seeks,
 * when it decodes onward, which picture it shows and how it shuts down. A reader works on the
 * decoder's thread and notes what it did in a ReaderLog, which it shares with the test. A test
 * requests a time, polls with waitFor until the log or the frames show the result, then compares
 * the counts. Settings in the log, such as a closed gate, are made before the reader is handed
 * over, since the plain ones have no protection against a change from another thread.
 */
#include <gtest/gtest.h>

#include "engine/VideoFrames.h"
#include "platform/VideoFrameReader.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

namespace tarnwick
{
namespace
{
using namespace std::chrono_literals;
using Reader = platform::VideoFrameReader;

constexpr int64_t ticksPerSecond = Reader::ticksPerSecond;
constexpr int64_t frameTicks = ticksPerSecond / 25;

int64_t ticks (double seconds)
{
    return (int64_t)std::llround (seconds * (double)ticksPerSecond);
}

/** What a stand-in reader was asked to do, shared with the test. */
struct ReaderLog
{
    // The gate is manual-reset and starts signalled, so open goes straight through unless a test
    // resets the gate first. Once signalled, it stays so until the next reset.
    ReaderLog() { openGate.signal(); }

    std::atomic<int> seeks{0};
    std::atomic<int> reads{0};
    std::atomic<int> conversions{0};
    std::atomic<int64_t> lastConverted{-1};
    juce::WaitableEvent openGate{true};
    bool opens = true;
    /** The open goes on past an interrupt, as a read from a stalled disk does. */
    bool ignoresInterrupt = false;
    std::atomic<bool> openReturned{false};
};

/** A 25 frames per second stream of the given length with a key frame every
    2 s, which seeks as a real file does: to the key frame at or before the time. */
class StandInReader : public Reader
{
public:
    StandInReader (std::shared_ptr<ReaderLog> logToUse, double seconds)
        : log (std::move (logToUse)), end (ticks (seconds))
    {
    }

    bool open() override
    {
        log->openGate.wait();
        log->openReturned = true;
        return log->opens;
    }

    Format getFormat() const override { return {1000, 1000, 2, 1}; }

    std::unique_ptr<Frame> readNextFrame() override
    {
        // The end is exclusive: a stream of 5 s gives its last frame at 4.96 s. A read that finds
        // nothing is not counted in reads.
        if (next >= end)
            return nullptr;
        ++log->reads;
        auto frame = std::make_unique<Frame>();
        frame->time = next;
        next += frameTicks;
        return frame;
    }

    bool seek (int64_t time) override
    {
        ++log->seeks;
        // Integer division rounds down to a multiple of 2 s, so a seek to 9 s lands on 8 s. Times
        // past the end land on the last key frame, 28 s in a stream of 30 s; the - 1 rules out a
        // key frame exactly at the end, where no frame exists.
        const int64_t keyInterval = 2 * ticksPerSecond;
        const int64_t lastKey = (end - 1) / keyInterval * keyInterval;
        next = std::min (std::max<int64_t> (0, time) / keyInterval * keyInterval, lastKey);
        return true;
    }

    juce::Image convert (const Frame& frame) override
    {
        // The count goes up before the time is stored, so a test that has seen the time in
        // lastConverted can compare the conversions without another wait.
        ++log->conversions;
        log->lastConverted = frame.time;
        return juce::Image (juce::Image::ARGB, 2, 2, true);
    }

    void interrupt() override
    {
        if (!log->ignoresInterrupt)
            log->openGate.signal();
    }

private:
    std::shared_ptr<ReaderLog> log;
    const int64_t end;
    int64_t next = 0;
};

// Polls every 2 ms. The condition is tried before the deadline is looked at, so one that already
// holds succeeds whatever the limit; otherwise the result is false once the limit has passed.
bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (2ms);
    }
    return true;
}

int serialOf (VideoFrames& frames)
{
    int serial = 0;
    frames.getLatestFrame (serial);
    return serial;
}

/** The newest frame at or before the time. */
int64_t frameAtOrBefore (double seconds)
{
    // The integer division drops the part frame: 4.5 s is 112.5 frames, which gives frame 112 at
    // 4.48 s.
    return ticks (seconds) / frameTicks * frameTicks;
}

TEST (VideoFrames, startsLoadingWithTheDefaultsThenTakesTheReadersFormat)
{
    auto log = std::make_shared<ReaderLog>();
    log->openGate.reset();
    auto frames = VideoFrames::open (std::make_unique<StandInReader> (log, 10.0));

    EXPECT_EQ (frames->getState(), VideoFrames::loading);
    EXPECT_DOUBLE_EQ (frames->getAspectRatio(), 16.0 / 9.0);
    int serial = -1;
    EXPECT_TRUE (frames->getLatestFrame (serial).isNull());
    EXPECT_EQ (serial, 0);

    log->openGate.signal();
    ASSERT_TRUE (waitFor ([&] { return frames->getState() == VideoFrames::ready; }));
    EXPECT_DOUBLE_EQ (frames->getAspectRatio(), 2.0) << "square frames of pixels twice as wide";
    // The state can turn ready before the first picture is out, so the picture needs its own wait.
    // The last poll leaves that picture's serial number behind for the check below.
    ASSERT_TRUE (waitFor ([&] { return !frames->getLatestFrame (serial).isNull(); }));
    EXPECT_EQ (serial, 1);
}

TEST (VideoFrames, aReaderThatCannotOpenFailsAndClosingWhileOpeningEndsPromptly)
{
    auto log = std::make_shared<ReaderLog>();
    log->opens = false;
    auto frames = VideoFrames::open (std::make_unique<StandInReader> (log, 10.0));
    ASSERT_TRUE (waitFor ([&] { return frames->getState() == VideoFrames::failed; }));

    // The stand-in's open waits until it is interrupted, as a slow file would.
    auto blocked = std::make_shared<ReaderLog>();
    blocked->openGate.reset();
    auto stuck = VideoFrames::open (std::make_unique<StandInReader> (blocked, 10.0));
    const auto before = std::chrono::steady_clock::now();
    // Closing has to interrupt the reader: nothing else signals this gate, so the wait inside open
    // would not end by itself.
    stuck.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - before, 1000ms);
}

TEST (VideoFrames, closingWaitsForAReadThatIgnoresTheInterruptRatherThanKillingTheThread)
{
    auto log = std::make_shared<ReaderLog>();
    log->openGate.reset();
    log->ignoresInterrupt = true;
    auto frames = VideoFrames::open (std::make_unique<StandInReader> (log, 10.0));

    // Longer than any time-out a decoder might give its thread before killing it.
    std::thread slowDisk (
        [log]
        {
            std::this_thread::sleep_for (4500ms);
            log->openGate.signal();
        });
    // Blocks until the other thread signals the gate after 4.5 s. A decoder's thread given up
    // earlier would leave openReturned false.
    frames.reset();
    EXPECT_TRUE (log->openReturned) << "the decoder's thread ran its read to the end";
    slowDisk.join();
}

TEST (VideoFrames, seeksBackAndOverLongJumpsButDecodesThroughShortOnes)
{
    auto log = std::make_shared<ReaderLog>();
    auto frames = VideoFrames::open (std::make_unique<StandInReader> (log, 30.0));
    ASSERT_TRUE (waitFor ([&] { return log->lastConverted == 0; }));

    struct Step
    {
        double request, shows;
        int seeksAfter;
        const char* why;
    };
    // The seek counts are running totals. From 9 s, the request for 12 s reads on through the
    // frames between and leaves the total at 2. Infinity goes to the key frame at 28 s and reads
    // on to 29.96 s, the last frame of the 30 s stream.
    const Step steps[] = {
        {10.0, 10.0, 1, "10 s ahead of the next frame"},
        {9.0, 9.0, 2, "before the picture on show"},
        {12.0, 12.0, 2, "3 s ahead: decoded through"},
        {20.0, 20.0, 3, "8 s ahead"},
        {-4.0, 0.0, 4, "negative times mean 0"},
        {std::numeric_limits<double>::infinity(), 29.96, 5, "no time is later than the end"},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 6, "nor is a time that is not a number"},
    };

    for (const auto& step : steps)
    {
        const int conversionsBefore = log->conversions;
        const int64_t expected = frameAtOrBefore (step.shows);
        frames->requestTime (step.request);
        ASSERT_TRUE (waitFor ([&] { return log->lastConverted == expected; })) << step.why;
        EXPECT_EQ (log->seeks, step.seeksAfter) << step.why;
        EXPECT_EQ (log->conversions, conversionsBefore + 1)
            << step.why << ": only the newest frame is converted";
    }

    int serial = 0;
    // The first picture and one for each of the seven steps make 8. This waits because a picture
    // is published after its conversion has been logged.
    EXPECT_TRUE (waitFor ([&] { return serialOf (*frames) == 8; }));
    EXPECT_FALSE (frames->getLatestFrame (serial).isNull());
}

TEST (VideoFrames, keepsTheLastPictureAndStaysIdlePastTheEndOfTheStream)
{
    auto log = std::make_shared<ReaderLog>();
    auto frames = VideoFrames::open (std::make_unique<StandInReader> (log, 5.0));

    frames->requestTime (10.0);
    const int64_t lastFrame = ticks (5.0) - frameTicks;
    ASSERT_TRUE (waitFor ([&] { return log->lastConverted == lastFrame; }));

    // The sound plays on past the picture: no seeking and decoding again.
    ASSERT_TRUE (waitFor ([&] { return serialOf (*frames) == log->conversions; }));
    const int serialBefore = serialOf (*frames);
    const int seeks = log->seeks, reads = log->reads;
    for (double t = 10.0; t < 10.4; t += 0.02)
    {
        frames->requestTime (t);
        std::this_thread::sleep_for (20ms);
    }
    EXPECT_EQ (log->seeks, seeks);
    EXPECT_EQ (log->reads, reads);
    EXPECT_EQ (serialOf (*frames), serialBefore);

    // A request before the last picture still finds its frame.
    frames->requestTime (4.5);
    EXPECT_TRUE (waitFor ([&] { return log->lastConverted == frameAtOrBefore (4.5); }));
}

/** A stand-in whose frames in [damagedFrom, damagedTo) cannot be decoded:
    reading there gives nothing, not the end, and moves on, as a real decoder
    does after a run of bad packets. */
class DamagedReader : public StandInReader
{
public:
    DamagedReader (std::shared_ptr<ReaderLog> logToUse, double seconds, double from, double to)
        : StandInReader (std::move (logToUse), seconds), damagedFrom (ticks (from)), damagedTo (ticks (to))
    {
    }

    // A read that meets the damage uses up 17 frames, 0.68 s. With damage from 5 to 7 s, playing
    // on takes three such reads, starting at 5.0, 5.68 and 6.36 s. The third swallows the good
    // frame at 7.0 s too, so the first to come out is the one at 7.04 s.
    std::unique_ptr<Frame> readNextFrame() override
    {
        auto frame = StandInReader::readNextFrame();

        if (frame != nullptr && frame->time >= damagedFrom && frame->time < damagedTo)
        {
            for (int skipped = 0; skipped < 16; ++skipped)
                StandInReader::readNextFrame();
            failed = true;
            return nullptr;
        }

        failed = frame == nullptr ? false : failed;
        return frame;
    }

    // Tells the two kinds of null result apart: false after one from damage, true after one at the
    // real end, which clears the flag. A good frame leaves the flag as it was, so the answer has
    // meaning right after a null.
    bool reachedEnd() const override { return !failed; }

private:
    const int64_t damagedFrom, damagedTo;
    bool failed = false;
};

TEST (VideoFrames, aDamagedStretchIsNotTheEndOfThePictures)
{
    // With a jump, the seek for 15 s lands on the key frame at 14 s, beyond the damage. Without
    // one, the requests advance 0.1 s every 10 ms and finish at 7.9 s, where the frame due is the
    // one at 7.88 s.
    for (const auto jump : {false, true})
    {
        auto log = std::make_shared<ReaderLog>();
        auto frames = VideoFrames::open (std::make_unique<DamagedReader> (log, 20.0, 5.0, 7.0));

        frames->requestTime (4.5);
        ASSERT_TRUE (waitFor ([&] { return log->lastConverted == frameAtOrBefore (4.5); }));

        double target = 15.0;

        if (jump)
        {
            // Far past the damage: a seek over it.
            frames->requestTime (target);
        }
        else
        {
            // Playing on through it.
            for (int step = 1; step <= 34; ++step)
            {
                target = 4.5 + step * 0.1;
                frames->requestTime (target);
                std::this_thread::sleep_for (10ms);
            }
        }

        EXPECT_TRUE (waitFor ([&] { return log->lastConverted >= ticks (7.0); }))
            << (jump ? "after a jump" : "playing on") << ": the picture froze at the damage";
        EXPECT_TRUE (waitFor ([&] { return log->lastConverted == frameAtOrBefore (target); }));
    }
}

TEST (VideoFrames, createNeedsAnExistingFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (VideoFrames::create (juce::File()), nullptr);
    EXPECT_EQ (VideoFrames::create (folder), nullptr);
    // The fresh Uuid keeps the name from matching a file that happens to be in the shared
    // temporary folder.
    EXPECT_EQ (
        VideoFrames::create (folder.getChildFile ("tarnwick-no-such-video-" + juce::Uuid().toString())),
        nullptr);
}

} // namespace
} // namespace tarnwick
