/*
 * Reduces audio to mono 16-bit samples with a stack of minimum/maximum tables over them, so that
 * the extremes of a long stretch can be found without scanning every sample. Samples come either
 * from a file, read block by block, or ready-made from the caller; both routes fill level 0 from
 * the samples and then derive each coarser level from the one before it. Queries pick the coarsest
 * level that still fits the zoom and fall back to the samples when none does. Values are kept
 * within ±32767, and queries divide by that to give −1 to 1.
 */
#include "engine/WaveformPyramid.h"

#include "engine/ChannelSum.h"
#include "library/AudioFileInfo.h"
#include "platform/HugePages.h"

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
constexpr int blockFrames = 65536; // a whole number of level-0 entries

struct SampleRange
{
    int16_t smallest;
    int16_t largest;
};

#if defined(__SSE2__)
// Folds the eight lanes in half three times, 8 to 4 to 2 to 1, so the answer ends up in lane 0.
int16_t horizontalMin (__m128i v)
{
    v = _mm_min_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 0, 3, 2)));
    v = _mm_min_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (2, 3, 0, 1)));
    v = _mm_min_epi16 (v, _mm_shufflelo_epi16 (v, _MM_SHUFFLE (2, 3, 0, 1)));
    return static_cast<int16_t> (_mm_extract_epi16 (v, 0));
}

int16_t horizontalMax (__m128i v)
{
    v = _mm_max_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (1, 0, 3, 2)));
    v = _mm_max_epi16 (v, _mm_shuffle_epi32 (v, _MM_SHUFFLE (2, 3, 0, 1)));
    v = _mm_max_epi16 (v, _mm_shufflelo_epi16 (v, _MM_SHUFFLE (2, 3, 0, 1)));
    return static_cast<int16_t> (_mm_extract_epi16 (v, 0));
}
#endif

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

        // Lanes 0 to 7 were loaded as the starting values, so this begins at 8. The index lives on
        // after the loop: for n = 20 it stops at 16 and the plain loop below takes the last four.
        for (i = 8; i + 8 <= n; i += 8)
        {
            const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + i));
            low = _mm_min_epi16 (low, v);
            high = _mm_max_epi16 (high, v);
        }

        smallest = horizontalMin (low);
        largest = horizontalMax (high);
    }
#endif

    for (; i < n; ++i)
    {
        smallest = std::min (smallest, data[i]);
        largest = std::max (largest, data[i]);
    }

    return {smallest, largest};
}

/** sum × scale (the mean) → int16: clamped to [−1, 1], × 32767, truncated towards zero;
    NaN (which fails every comparison) becomes 0 rather than an undefined conversion. */
int16_t toSample (float sum, float scale)
{
    const float mean = sum * scale;
    const float clamped = mean > 1.0f ? 1.0f : (mean < -1.0f ? -1.0f : (mean == mean ? mean : 0.0f));
    return static_cast<int16_t> (clamped * 32767.0f);
}

void toSamples (const float* sums, float scale, int16_t* out, size_t n)
{
    size_t i = 0;

#if defined(__SSE2__)
    const auto one = _mm_set1_ps (1.0f);
    const auto minusOne = _mm_set1_ps (-1.0f);
    const auto fullScale = _mm_set1_ps (32767.0f);
    const auto perChannel = _mm_set1_ps (scale);

    const auto convert = [&] (const float* p)
    {
        auto v = _mm_mul_ps (_mm_loadu_ps (p), perChannel);
        // Has to come before the clamp: the SSE minimum returns its second operand when one is
        // NaN, so a NaN would otherwise turn into 1 and come out as full scale, unlike in
        // toSample.
        v = _mm_and_ps (v, _mm_cmpord_ps (v, v)); // NaN → 0
        v = _mm_max_ps (_mm_min_ps (v, one), minusOne);
        return _mm_cvttps_epi32 (_mm_mul_ps (v, fullScale));
    };

    for (; i + 8 <= n; i += 8)
    {
        // The clamp has already kept the values within ±32767, so the saturating pack changes none
        // of them and the results match the scalar loop.
        const auto packed = _mm_packs_epi32 (convert (sums + i), convert (sums + i + 4));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), packed);
    }
#endif

    for (; i < n; ++i)
        out[i] = toSample (sums[i], scale);
}

int16_t smallestOf (const int16_t* data, size_t n)
{
    return scanRange (data, n).smallest;
}

int16_t largestOf (const int16_t* data, size_t n)
{
    return scanRange (data, n).largest;
}

// Rounds the entry count up, so a part entry at the end of the sound gets a place of its own. The
// tables hold zeros until fillFirstLevel writes them.
WaveformPyramid::Level emptyFirstLevel (size_t frames)
{
    const size_t per = WaveformPyramid::firstLevelSamplesPerEntry;
    WaveformPyramid::Level level;
    level.samplesPerEntry = (int)per;
    level.minima.resize ((frames + per - 1) / per);
    level.maxima.resize (level.minima.size());
    return level;
}

/** Fills level-0 entries [firstEntry, endEntry) from the samples they cover. */
void fillFirstLevel (const std::vector<int16_t>& samples, WaveformPyramid::Level& level, size_t firstEntry,
                     size_t endEntry)
{
    const size_t per = WaveformPyramid::firstLevelSamplesPerEntry;

    for (size_t e = firstEntry; e < endEntry; ++e)
    {
        const auto first = e * per;
        // The last entry may cover fewer samples than the others. The entry must begin inside the
        // samples, or the unsigned subtraction would wrap round.
        const auto range = scanRange (samples.data() + first, std::min (per, samples.size() - first));
        level.minima[e] = range.smallest;
        level.maxima[e] = range.largest;
    }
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
        // With an odd count the last finer entry is paired with itself: 5 entries give 3, and the
        // third reads entry 4 twice instead of running past the end.
        const auto b = std::min (a + 1, finerEntries - 1);
        level.minima[e] = std::min (finer.minima[a], finer.minima[b]);
        level.maxima[e] = std::max (finer.maxima[a], finer.maxima[b]);
    }

    return level;
}

/** Adds the coarser levels on top of level 0; false when cancelled. */
bool addCoarserLevels (WaveformPyramid& pyramid, const std::function<bool()>& shouldCancel)
{
    // Needs level 0 in place already, since each step reads the last level in the list.
    while (pyramid.levels.back().minima.size() > (size_t)WaveformPyramid::coarsestLevelMaximumEntries)
    {
        if (shouldCancel && shouldCancel())
            return false;

        auto next = nextLevel (pyramid.levels.back());
        pyramid.levels.push_back (std::move (next));
    }

    return true;
}

} // namespace

// Gives null when the file cannot be opened, is empty, fails in its first block or the work is
// cancelled. A read that fails later gives a shorter pyramid instead.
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
    // Two bytes per frame of fresh memory: in huge pages, filling it costs a
    // fraction of what tens of thousands of small page faults would.
    pyramid->samples.reserve ((size_t)length);
    // The advice must fall between reserve and resize: the memory exists by then, but resize is
    // what first writes to it. The reserved capacity also keeps resize from moving the samples
    // elsewhere.
    platform::adviseHugePages (pyramid->samples.data(), (size_t)length * sizeof (int16_t));
    pyramid->samples.resize ((size_t)length);
    auto firstLevel = emptyFirstLevel ((size_t)length);
    juce::int64 framesRead = 0;

    const int channels = std::max (1, static_cast<int> (reader->numChannels));
    const auto blockSize = static_cast<int> (std::min<juce::int64> (blockFrames, length));
    juce::AudioBuffer<float> block (channels, blockSize);
    std::vector<float> scratch ((size_t)blockSize);
    const float perChannel = 1.0f / static_cast<float> (channels);

    for (juce::int64 blockStart = 0; blockStart < length; blockStart += blockSize)
    {
        if (shouldCancel && shouldCancel())
            return nullptr;

        const auto count = static_cast<int> (std::min<juce::int64> (blockSize, length - blockStart));

        if (!reader->read (block.getArrayOfWritePointers(), channels, blockStart, count))
            break;

        // Scaling by one over the channel count makes each sample the mean: 0.5 and 0.25 in stereo
        // give 0.375, stored as 12287.
        toSamples (sumOfChannels (block, count, scratch), perChannel, pyramid->samples.data() + blockStart,
                   (size_t)count);
        framesRead += count;

        // While the block is still in the cache; blocks are whole entries long.
        const size_t per = firstLevelSamplesPerEntry;
        // The first index divides exactly because blocks after the first start at multiples of
        // blockFrames. Rounding the end up matters only in the last block, which may finish inside
        // an entry.
        fillFirstLevel (pyramid->samples, firstLevel, (size_t)blockStart / per,
                        ((size_t)framesRead + per - 1) / per);
    }

    if (framesRead == 0)
        return nullptr;

    // Without this the unread stretch would stay as zeros and show as silence. Level 0 is cut to
    // match before the coarser levels are derived from it.
    if (framesRead < length) // a read failed: keep what came before it
    {
        pyramid->samples.resize ((size_t)framesRead);
        firstLevel.minima.resize ((pyramid->samples.size() + firstLevelSamplesPerEntry - 1) /
                                  firstLevelSamplesPerEntry);
        firstLevel.maxima.resize (firstLevel.minima.size());
    }

    pyramid->levels.push_back (std::move (firstLevel));

    if (!addCoarserLevels (*pyramid, shouldCancel))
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

    // minMax divides by 32767, so −32768 would come out slightly below −1.
    for (auto& s : pyramid->samples)
        s = std::max<int16_t> (s, -32767); // −32768 has no positive twin

    auto firstLevel = emptyFirstLevel (pyramid->samples.size());
    fillFirstLevel (pyramid->samples, firstLevel, 0, firstLevel.minima.size());
    pyramid->levels.push_back (std::move (firstLevel));
    // With no cancel function this cannot return false, so the result is not checked.
    addCoarserLevels (*pyramid, {});
    return pyramid;
}

WaveformPyramid::Extremes WaveformPyramid::minMax (int firstSample, int endSample,
                                                   double samplesPerPixel) const
{
    const int n = numSamples();
    const int start = std::max (std::min (firstSample, n), 0);

    if (start >= n)
        return {};

    int end = std::min (endSample, n);

    // An empty or reversed range still yields the one sample at its start, so a pixel narrower
    // than a sample has something to draw.
    if (end <= start)
        end = start + 1;

    const Level* chosen = nullptr;

    // Levels run from fine to coarse, so the last match is the coarsest whose entries are no wider
    // than a pixel.
    for (const auto& level : levels)
        if (level.samplesPerEntry <= samplesPerPixel)
            chosen = &level;

    constexpr float fullScale = 32767.0f;

    if (chosen == nullptr)
    {
        const auto range = scanRange (samples.data() + start, (size_t)(end - start));
        return {range.smallest / fullScale, range.largest / fullScale};
    }

    const int per = chosen->samplesPerEntry;
    const int entries = static_cast<int> (chosen->minima.size());
    // Rounds outwards to whole entries: at 256 samples per entry, samples 1000 to 1600 use entries
    // 3 to 6, which cover 768 to 1792. The excess on each side is less than one entry, and so less
    // than one pixel. Adding the remainder test after the division, rather than per − 1 before it,
    // cannot overflow when the end is near the int limit.
    const int firstEntry = start / per;
    const int endEntry = std::min (end / per + (end % per != 0 ? 1 : 0), entries);

    if (endEntry <= firstEntry)
        return {};

    const auto count = (size_t)(endEntry - firstEntry);
    return {smallestOf (chosen->minima.data() + firstEntry, count) / fullScale,
            largestOf (chosen->maxima.data() + firstEntry, count) / fullScale};
}

} // namespace tarnwick
