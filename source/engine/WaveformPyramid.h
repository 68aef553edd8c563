#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwick
{
/** The whole track as a 16-bit mono mix with a stack of minimum/maximum
    summaries, so the waveform canvas can draw any zoom, from single samples to
    the whole file, with one cheap query per pixel column.

    A pool job of the model builds it after every track load; the model and the
    canvas then share the finished object through std::shared_ptr. It is never
    changed after build returns, so the message thread may query it while the
    pool thread that built it has moved on. */
class WaveformPyramid
{
public:
    struct Level
    {
        int samplesPerEntry = 32; // 32 at level 0, doubling per level
        std::vector<int16_t> minima;
        std::vector<int16_t> maxima;
    };

    struct Extremes
    {
        float minimum = 0.0f;
        float maximum = 0.0f;
    };

    static constexpr int firstLevelSamplesPerEntry = 32;
    static constexpr int coarsestLevelMaximumEntries = 1024;

    /** Reads the file and builds the pyramid (pool thread). shouldCancel, when
        set, is asked before every block read and between levels; answering true
        gives up. Null when the file cannot be read, is empty, or on cancel. A read
        error part-way keeps the frames read so far. */
    static std::shared_ptr<WaveformPyramid> build (const juce::File& audioFile,
                                                   const std::function<bool()>& shouldCancel = {});

    /** Builds from a mono mix already made (tests, and the file build). */
    static std::shared_ptr<WaveformPyramid> fromSamples (std::vector<int16_t> monoSamples, double sampleRate);

    /** The smallest and largest value, both within [−1, 1], of the samples in
        [firstSample, endSample) as seen at samplesPerPixel: the coarsest level
        with at most that many samples per entry answers, whole entries at the
        edges included; below 32 samples per pixel the samples themselves. (0, 0)
        when the range starts past the end. Message thread, while drawing. */
    Extremes minMax (int firstSample, int endSample, double samplesPerPixel) const;

    int numSamples() const noexcept { return static_cast<int> (samples.size()); }
    double lengthInSeconds() const noexcept { return sampleRate > 0.0 ? samples.size() / sampleRate : 0.0; }

    double sampleRate = 0.0;
    /** Per frame: the mean of its channels, clamped to [−1, 1], × 32767, truncated. */
    std::vector<int16_t> samples;
    /** Level 0 first; the coarsest has at most 1024 entries. */
    std::vector<Level> levels;
};

} // namespace tarnwick
