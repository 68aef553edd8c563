#include "engine/WaveformPyramid.h"

#include "library/AudioFileInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace tarnwick
{
namespace
{
constexpr int blockFrames = 65536;

struct SampleRange
{
    int16_t smallest;
    int16_t largest;
};

/** Smallest and largest of n ≥ 1 values, eight at a time where the processor can. */
SampleRange scanRange (const int16_t* data, size_t n)
{
    size_t i = 0;
    int16_t smallest = data[0];
    int16_t largest = data[0];

#if defined(__SSE2__)
    if (n >= 8)
    {
        auto low = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data));
        auto high = low;

        for (i = 8; i + 8 <= n; i += 8)
        {
            const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + i));
            low = _mm_min_epi16 (low, v);
            high = _mm_max_epi16 (high, v);
        }

        alignas (16) int16_t lows[8], highs[8];
        _mm_store_si128 (reinterpret_cast<__m128i*> (lows), low);
        _mm_store_si128 (reinterpret_cast<__m128i*> (highs), high);
        smallest = *std::min_element (lows, lows + 8);
        largest = *std::max_element (highs, highs + 8);
    }
#endif

    for (; i < n; ++i)
    {
        smallest = std::min (smallest, data[i]);
        largest = std::max (largest, data[i]);
    }

    return { smallest, largest };
}

int16_t smallestOf (const int16_t* data, size_t n)
{
    return scanRange (data, n).smallest;
}

int16_t largestOf (const int16_t* data, size_t n)
{
    return scanRange (data, n).largest;
}

WaveformPyramid::Level firstLevel (const std::vector<int16_t>& samples)
{
    const size_t per = WaveformPyramid::firstLevelSamplesPerEntry;
    const size_t entries = (samples.size() + per - 1) / per;
    WaveformPyramid::Level level;
    level.samplesPerEntry = (int) per;
    level.minima.resize (entries);
    level.maxima.resize (entries);

    for (size_t e = 0; e < entries; ++e)
    {
        const auto first = e * per;
        const auto range = scanRange (samples.data() + first, std::min (per, samples.size() - first));
        level.minima[e] = range.smallest;
        level.maxima[e] = range.largest;
    }

    return level;
}

WaveformPyramid::Level nextLevel (const WaveformPyramid::Level& finer)
{
    const size_t finerEntries = finer.minima.size();
    const size_t entries = (finerEntries + 1) / 2;
    WaveformPyramid::Level level;
    level.samplesPerEntry = finer.samplesPerEntry * 2;
    level.minima.resize (entries);
    level.maxima.resize (entries);

    for (size_t e = 0; e < entries; ++e)
    {
        const auto a = 2 * e;
        const auto b = std::min (a + 1, finerEntries - 1);
        level.minima[e] = std::min (finer.minima[a], finer.minima[b]);
        level.maxima[e] = std::max (finer.maxima[a], finer.maxima[b]);
    }

    return level;
}

bool buildLevels (WaveformPyramid& pyramid, const std::function<bool()>& shouldCancel)
{
    pyramid.levels.push_back (firstLevel (pyramid.samples));

    while (pyramid.levels.back().minima.size() > (size_t) WaveformPyramid::coarsestLevelMaximumEntries)
    {
        if (shouldCancel && shouldCancel())
            return false;

        auto next = nextLevel (pyramid.levels.back());
        pyramid.levels.push_back (std::move (next));
    }

    return true;
}

int16_t toSample (float mean)
{
    // Written so that NaN (which fails every comparison) becomes 0 rather than
    // an undefined conversion.
    const float clamped = mean > 1.0f ? 1.0f : (mean < -1.0f ? -1.0f : (mean == mean ? mean : 0.0f));
    return static_cast<int16_t> (clamped * 32767.0f);
}
} // namespace

std::shared_ptr<WaveformPyramid> WaveformPyramid::build (const juce::File& audioFile,
                                                         const std::function<bool()>& shouldCancel)
{
    std::unique_ptr<juce::AudioFormatReader> reader (sharedFormatManager().createReaderFor (audioFile));

    if (reader == nullptr || reader->lengthInSamples < 1)
        return nullptr;

    // Sample indices of the queries are int: longer files keep their first 13 hours (at 44.1 kHz).
    const auto length = std::min<juce::int64> (reader->lengthInSamples, std::numeric_limits<int>::max());
    auto pyramid = std::make_shared<WaveformPyramid>();
    pyramid->sampleRate = reader->sampleRate;
    pyramid->samples.reserve ((size_t) length);

    const int channels = std::max (1, static_cast<int> (reader->numChannels));
    const auto blockSize = static_cast<int> (std::min<juce::int64> (blockFrames, length));
    juce::AudioBuffer<float> block (channels, blockSize);
    std::vector<float> mono ((size_t) blockSize);

    for (juce::int64 blockStart = 0; blockStart < length; blockStart += blockSize)
    {
        if (shouldCancel && shouldCancel())
            return nullptr;

        const auto count = static_cast<int> (std::min<juce::int64> (blockSize, length - blockStart));

        if (! reader->read (block.getArrayOfWritePointers(), channels, blockStart, count))
            break;

        juce::FloatVectorOperations::copy (mono.data(), block.getReadPointer (0), count);

        for (int ch = 1; ch < channels; ++ch)
            juce::FloatVectorOperations::add (mono.data(), block.getReadPointer (ch), count);

        if (channels > 1)
            juce::FloatVectorOperations::multiply (mono.data(), 1.0f / static_cast<float> (channels), count);

        for (int i = 0; i < count; ++i)
            pyramid->samples.push_back (toSample (mono[(size_t) i]));
    }

    if (pyramid->samples.empty() || ! buildLevels (*pyramid, shouldCancel))
        return nullptr;

    return pyramid;
}

std::shared_ptr<WaveformPyramid> WaveformPyramid::fromSamples (std::vector<int16_t> monoSamples, double rate)
{
    if (monoSamples.empty())
        return nullptr;

    auto pyramid = std::make_shared<WaveformPyramid>();
    pyramid->sampleRate = rate;
    pyramid->samples = std::move (monoSamples);

    for (auto& s : pyramid->samples)
        s = std::max<int16_t> (s, -32767); // −32768 has no positive twin

    buildLevels (*pyramid, {});
    return pyramid;
}

WaveformPyramid::Extremes WaveformPyramid::minMax (int firstSample, int endSample, double samplesPerPixel) const
{
    const int n = numSamples();
    const int start = std::max (std::min (firstSample, n), 0);

    if (start >= n)
        return {};

    int end = std::min (endSample, n);

    if (end <= start)
        end = start + 1;

    const Level* chosen = nullptr;

    for (const auto& level : levels)
        if (level.samplesPerEntry <= samplesPerPixel)
            chosen = &level;

    constexpr float fullScale = 32767.0f;

    if (chosen == nullptr)
    {
        const auto range = scanRange (samples.data() + start, (size_t) (end - start));
        return { range.smallest / fullScale, range.largest / fullScale };
    }

    const int per = chosen->samplesPerEntry;
    const int entries = static_cast<int> (chosen->minima.size());
    const int firstEntry = start / per;
    const int endEntry = std::min (end / per + (end % per != 0 ? 1 : 0), entries);

    if (endEntry <= firstEntry)
        return {};

    const auto count = (size_t) (endEntry - firstEntry);
    return { smallestOf (chosen->minima.data() + firstEntry, count) / fullScale,
             largestOf (chosen->maxima.data() + firstEntry, count) / fullScale };
}

} // namespace tarnwick
