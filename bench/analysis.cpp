// Times the media analyses on a generated ten-minute stereo 44.1 kHz track:
// the overview and the pyramid against reading the file's samples alone, a
// minMax sweep over 1000 zoom levels against a plain scan of the same ranges,
// and the loop pitch analysis against the loop's own length.

#include "engine/PeakOverview.h"
#include "engine/PitchAnalysis.h"
#include "engine/WaveformPyramid.h"
#include "library/AudioFileInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tarnwick;

namespace
{
// Shared by the writer, which turns frame numbers into seconds with it, and the WAV header.
constexpr double sampleRate = 44100.0;
constexpr int trackSeconds = 600;
constexpr int repeats = 5;

// Fills the track one second at a time and gives false when the writer cannot be made or a block
// cannot be written. The WAV is complete only on return, when the writer is destroyed and finishes
// the header.
bool writeTrack (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer owns the stream from here on. Letting go before the null check would leak the
    // stream on failure; not letting go at all would delete it twice.
    stream.release();
    // One block is one second at sampleRate, which is why the loop below can count in seconds.
    const int block = 44100;
    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (1);
    const double chord[] = {130.81, 261.63, 329.63, 392.0, 523.25};

    for (int second = 0; second < trackSeconds; ++second)
    {
        for (int i = 0; i < block; ++i)
        {
            // Time comes from the frame's place in the whole track, so the sines run on across
            // block borders: second 1, frame 0 gives exactly 1.0 s.
            const double t = (second * block + i) / sampleRate;
            // Swings between 0.1 and 0.9 once every four seconds, so the peaks differ along the
            // track.
            const double envelope = 0.5 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.25 * t);
            double v = 0.0;

            for (auto f : chord)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * f * t);

            // Five sines sum to at most 5, so the level stays below 0.9 * 5 / 6 + 0.01 = 0.76 and
            // the 16-bit file never clips.
            const auto left = (float)(envelope * v / 6.0 + 0.02 * (random.nextFloat() - 0.5f));
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, left * 0.8f + 0.01f * (random.nextFloat() - 0.5f));
        }

        if (!writer->writeFromAudioSampleBuffer (buffer, 0, block))
            return false;
    }

    return true;
}

/** The best of several runs, in milliseconds; best-of shuts out page-cache and scheduler noise. */
template <typename Work> double bestMilliseconds (Work&& work, int runs = repeats)
{
    // Larger than any real time, so the first run always replaces it.
    double best = 1e300;

    for (int r = 0; r < runs; ++r)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        best = std::min (best, juce::Time::getMillisecondCounterHiRes() - start);
    }

    return best;
}

/** What every analysis has to do at least: decode all frames into float buffers. */
float readSamplesAlone (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (sharedFormatManager().createReaderFor (file));
    const int block = 262144;
    juce::AudioBuffer<float> buffer ((int)reader->numChannels, block);
    float checksum = 0.0f;

    for (juce::int64 start = 0; start < reader->lengthInSamples; start += block)
    {
        // The last block is usually short: 26,460,000 frames make 100 full blocks and one of
        // 245,600.
        const auto count = (int)std::min<juce::int64> (block, reader->lengthInSamples - start);
        reader->read (buffer.getArrayOfWritePointers(), (int)reader->numChannels, start, count);
        // One decoded sample per block goes into the result, so the reads have a use that the
        // caller can see.
        checksum += buffer.getSample (0, count - 1);
    }

    return checksum;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto file = juce::File::createTempFile (".wav");

    std::printf ("Generating a %d s stereo 44.1 kHz 16-bit track…\n", trackSeconds);
    if (!writeTrack (file))
    {
        std::printf ("could not write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    // Being volatile, the sink forces each result to be stored.
    volatile float sink = readSamplesAlone (file); // warm the page cache
    const double bare = bestMilliseconds ([&] { sink = sink + readSamplesAlone (file); });

    std::optional<PeakOverview> overview;
    const double overviewTime = bestMilliseconds ([&] { overview = computePeakOverview (file); });

    std::shared_ptr<WaveformPyramid> pyramid;
    // The pyramid of the last run is kept, and the sweep below queries it.
    const double pyramidTime = bestMilliseconds ([&] { pyramid = WaveformPyramid::build (file); });

    std::printf ("\nreading the samples alone   %8.1f ms  (baseline)\n", bare);
    std::printf ("overview                    %8.1f ms  %.2fx the bare read (goal ≤ 1.5x)\n", overviewTime,
                 overviewTime / bare);
    std::printf ("pyramid                     %8.1f ms  %.2fx the bare read (goal ≤ 1.5x)\n", pyramidTime,
                 pyramidTime / bare);

    // A 1600-pixel view at 1000 zoom levels, from one sample per pixel to the whole track.
    const int width = 1600;
    const int total = pyramid->numSamples();
    // Samples per pixel with the whole track in view: 26,460,000 / 1600 = 16537.5.
    const double widest = (double)total / width;
    long long queries = 0;
    float accumulated = 0.0f;

    const auto sweep = [&] (auto&& query)
    {
        for (int z = 0; z < 1000; ++z)
        {
            // Zoom grows by the same factor at each step, about 1 % here: z = 0 gives 1 sample per
            // pixel, z = 999 gives widest.
            const double perPixel = std::pow (widest, z / 999.0);
            // Starts the view 37 % into the room left beside it. At the widest zoom no room is
            // left, so it starts at 0.
            const int first = (int)((total - perPixel * width) * 0.37);

            for (int x = 0; x < width; ++x)
            {
                const int a = first + (int)(x * perPixel);
                // Computed as the next pixel's a will be, so neighbouring ranges meet without gap
                // or overlap: at 2.5 samples per pixel they are 0 to 2, then 2 to 5.
                const int b = first + (int)((x + 1) * perPixel);
                accumulated += query (a, b, perPixel);
                ++queries;
            }
        }
    };

    const double sweepTime = bestMilliseconds (
        [&] { sweep ([&] (int a, int b, double spp) { return pyramid->minMax (a, b, spp).maximum; }); }, 3);
    // The count covers all three runs, 4,800,000 queries, so one run has 1,600,000. It has to be
    // taken before the plain scan, which adds to the same counter.
    const auto sweepQueries = queries / 3;
    const double plainTime = bestMilliseconds (
        [&]
        {
            sweep (
                [&] (int a, int b, double)
                {
                    const auto* s = pyramid->samples.data();
                    // Keeps at least one sample in the range, since max_element over an empty one
                    // returns its end, which must not be dereferenced.
                    b = std::max (b, a + 1);
                    return (float)*std::max_element (s + a, s + std::min (b, total));
                });
        },
        1);

    std::printf ("minMax sweep, 1000 zooms    %8.1f ms  %lld queries, %.0f ns each; plain scan of the same "
                 "ranges %.1f ms (%.1fx faster)\n",
                 sweepTime, sweepQueries, sweepTime * 1e6 / (double)sweepQueries, plainTime,
                 plainTime / sweepTime);

    for (double loopSeconds : {3.0, 60.0})
    {
        PitchProfile profile;
        const double start = 120.0;
        // The profile of the last of the three runs is the one printed below.
        const double t = bestMilliseconds (
            [&] { profile = analyseLoopPitches (file, start, start + loopSeconds, defaultEqBands()); }, 3);
        juce::String notes;
        for (const auto& [note, strength] : profile.strongestNotes())
            notes << note << " (" << juce::String (strength, 2) << ") ";

        // Time in ms against the loop's length in ms: 60 ms for a 3 s loop is 2 %. The goal is
        // shown for the 3 s loop only.
        std::printf ("pitch analysis, %2.0f s loop  %8.1f ms  %.2f %% of the loop's length%s; strongest %s\n",
                     loopSeconds, t, 100.0 * t / (loopSeconds * 1000.0),
                     loopSeconds == 3.0 ? " (goal < 5 %)" : "", notes.toRawUTF8());
    }

    // Printing both sums gives the timed work a visible result, so it cannot be dropped as unused.
    std::printf ("(checksums %g %g)\n", (double)sink, (double)accumulated);
    file.deleteFile();
    return 0;
}
