// Decoding a 10 s 1080p clip as the video overlay does, at speed 1 and 2.
//
//   build/bench/video [clip]     (without a clip, one is made with the ffmpeg command)
//
// Prints frames decoded per second against the clip's frame rate. At speed s the
// player needs s × the frame rate; the goal is at least 2 × at speed 2. The flat-out
// decode rate of the same clip is the baseline.

#include "engine/VideoFrames.h"
#include "platform/VideoFrameReader.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using Reader = tarnwick::platform::VideoFrameReader;

constexpr double clipSeconds = 10.0;
constexpr int clipFrameRate = 30;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Passes everything on to a file reader, counting the frames decoded. */
class CountingReader : public Reader
{
public:
    CountingReader (std::unique_ptr<Reader> readerToWrap, std::atomic<int>& counter)
        : reader (std::move (readerToWrap)), decoded (counter)
    {
    }

    bool open() override { return reader->open(); }
    Format getFormat() const override { return reader->getFormat(); }

    std::unique_ptr<Frame> readNextFrame() override
    {
        auto frame = reader->readNextFrame();
        if (frame != nullptr)
            ++decoded;
        return frame;
    }

    bool seek (int64_t time) override { return reader->seek (time); }
    juce::Image convert (const Frame& frame) override { return reader->convert (frame); }
    void interrupt() override { reader->interrupt(); }

private:
    std::unique_ptr<Reader> reader;
    std::atomic<int>& decoded;
};

bool makeClip (const juce::File& clip)
{
    juce::ChildProcess ffmpeg;
    const juce::StringArray command{"ffmpeg",
                                    "-v",
                                    "error",
                                    "-y",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc2=s=1920x1080:r=" + juce::String (clipFrameRate) +
                                        ":d=" + juce::String (clipSeconds),
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    "veryfast",
                                    "-g",
                                    "60",
                                    "-pix_fmt",
                                    "yuv420p",
                                    clip.getFullPathName()};
    return ffmpeg.start (command, 0) && ffmpeg.waitForProcessToFinish (300000) && ffmpeg.getExitCode() == 0;
}

/** Decodes every frame as fast as the reader can, converting each or none. */
void flatOut (const juce::File& clip, bool convertEach)
{
    auto reader = Reader::createForFile (clip.getFullPathName());
    if (!reader->open())
    {
        std::printf ("cannot open %s\n", clip.getFullPathName().toRawUTF8());
        return;
    }

    const auto start = Clock::now();
    int frames = 0;
    while (auto frame = reader->readNextFrame())
    {
        if (convertEach)
            reader->convert (*frame);
        ++frames;
    }
    const double seconds = secondsSince (start);
    std::printf ("flat out, %-22s %4d frames in %6.2f s: %7.1f frames/s = %5.2f x the frame rate\n",
                 convertEach ? "converting each frame:" : "decoding only:", frames, seconds, frames / seconds,
                 frames / seconds / clipFrameRate);
}

/** Plays the clip through the decoder as the overlay does: the model's 16 ms
    position updates, a picture fetched every 33 ms. */
void play (const juce::File& clip, double speed)
{
    std::atomic<int> decoded{0};
    auto frames = tarnwick::VideoFrames::open (
        std::make_unique<CountingReader> (Reader::createForFile (clip.getFullPathName()), decoded));
    while (frames->getState() == tarnwick::VideoFrames::loading)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto start = Clock::now();
    int serial = 0, lastSerial = 0, pictures = 0;
    auto nextFetch = start;
    double mediaTime = 0.0;
    while (mediaTime < clipSeconds)
    {
        mediaTime = std::min (clipSeconds, secondsSince (start) * speed);
        frames->requestTime (mediaTime);
        if (Clock::now() >= nextFetch)
        {
            frames->getLatestFrame (serial);
            pictures += serial != lastSerial ? 1 : 0;
            lastSerial = serial;
            nextFetch += std::chrono::milliseconds (33);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
    }

    // The decoder has kept up when it reaches the last frame as the request does.
    const int total = (int)(clipSeconds * clipFrameRate);
    const auto requestsEnded = Clock::now();
    while (decoded < total && secondsSince (requestsEnded) < 2.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const double seconds = secondsSince (start);
    const double lagMs = 1000.0 * secondsSince (requestsEnded);
    std::printf ("speed %.0f: %4d of %d frames decoded in %6.2f s: %7.1f frames/s = %5.2f x the frame rate "
                 "(needed %.0f x); last frame %.0f ms after the last request; %d pictures fetched\n",
                 speed, decoded.load(), total, seconds, decoded / seconds, decoded / seconds / clipFrameRate,
                 speed, lagMs, pictures);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::TemporaryFile temporaryClip (".mp4");
    juce::File clip =
        argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : temporaryClip.getFile();
    if (argc <= 1)
    {
        std::printf ("making a %.0f s 1920x1080 %d fps H.264 clip…\n", clipSeconds, clipFrameRate);
        if (!makeClip (clip))
        {
            std::printf ("the ffmpeg command could not make the clip\n");
            return 1;
        }
    }

    std::printf ("machine: %d cores\n", juce::SystemStats::getNumCpus());
    flatOut (clip, false);
    flatOut (clip, true);
    play (clip, 1.0);
    play (clip, 2.0);
    return 0;
}
