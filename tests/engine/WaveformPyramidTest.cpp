/*
 * Checks the levels of minima and maxima kept over 16-bit samples: how many entries they have,
 * which level a zoom picks, and how an audio file becomes samples. The central test compares
 * minMax on thousands of random ranges with plainMinMax, a slow scan of the samples that follows
 * the same rules for choosing a level and limiting the range. A change to those rules in minMax
 * therefore has to be made in the scan as well.
 */
#include <gtest/gtest.h>

#include "engine/AnalysisTestAudio.h"
#include "engine/WaveformPyramid.h"
#include "support/TemporaryFolder.h"

#include <algorithm>

namespace tarnwick
{
namespace
{
std::vector<int16_t> randomSamples (int count, int seed)
{
    juce::Random random (seed);
    std::vector<int16_t> samples ((size_t)count);

    // nextInt (65535) gives 0 to 65534, so the values run from -32767 to 32767. -32768 is left
    // out, since dividing it by 32767 would go below -1. The seed makes the samples the same on
    // every run.
    for (auto& s : samples)
        s = (int16_t)(random.nextInt (65535) - 32767);

    return samples;
}

std::vector<size_t> entryCounts (const WaveformPyramid& pyramid)
{
    std::vector<size_t> counts;

    for (const auto& level : pyramid.levels)
    {
        EXPECT_EQ (level.minima.size(), level.maxima.size());
        counts.push_back (level.minima.size());
    }

    return counts;
}

TEST (WaveformPyramid, levelsHalveUntilAtMost1024Entries)
{
    // Counts round up at each level: 32769 samples fill 1024 entries and begin another. 1025 is
    // over the limit, so a level of 513 follows, whereas 32768 samples need just one level.
    const struct
    {
        int frames;
        std::vector<size_t> entries;
    } cases[] = {
        {100, {4}},
        {32 * 1024, {1024}},
        {32 * 1024 + 1, {1025, 513}},
        {40000, {1250, 625}},
        {1000000, {31250, 15625, 7813, 3907, 1954, 977}},
    };

    for (const auto& c : cases)
    {
        const auto pyramid = WaveformPyramid::fromSamples (randomSamples (c.frames, c.frames), 44100.0);
        ASSERT_NE (pyramid, nullptr);
        EXPECT_EQ (entryCounts (*pyramid), c.entries) << c.frames;

        for (size_t k = 0; k < pyramid->levels.size(); ++k)
            EXPECT_EQ (pyramid->levels[k].samplesPerEntry, 32 << k);
    }

    // The last entry of level 0 covers only the remainder.
    std::vector<int16_t> samples (100, 0);
    // The entries cover samples 0–31, 32–63, 64–95 and 96–99, so both values belong to the last
    // one and the third must stay at 0.
    samples[97] = -5;
    samples[99] = 7;
    const auto pyramid = WaveformPyramid::fromSamples (samples, 8000.0);
    EXPECT_EQ (pyramid->levels[0].minima.back(), -5);
    EXPECT_EQ (pyramid->levels[0].maxima.back(), 7);
    EXPECT_EQ (pyramid->levels[0].maxima[2], 0);
}

/** The answer by definition: the chosen level's entries cover whole runs of
    samples, so the plain scan is over the samples of every entry touched. */
WaveformPyramid::Extremes plainMinMax (const WaveformPyramid& p, int first, int end, double samplesPerPixel)
{
    const int n = p.numSamples();
    const int start = std::clamp (first, 0, n);

    if (start >= n)
        return {};

    end = std::min (end, n);
    // An empty or backward range becomes one sample, which exists because start is below n here.
    if (end <= start)
        end = start + 1;

    // Levels run from fine to coarse, so the last that fits wins; 1 stands for the raw samples.
    // With levels of 32 and 64, a zoom of 100 picks 64, and a range from 40 to 70 widens to 0 to
    // 128.
    int per = 1;
    for (const auto& level : p.levels)
        if (level.samplesPerEntry <= samplesPerPixel)
            per = level.samplesPerEntry;

    const int from = start / per * per;
    const int to = std::min ((end + per - 1) / per * per, n);
    int16_t low = p.samples[(size_t)from];
    int16_t high = low;

    for (int i = from; i < to; ++i)
    {
        low = std::min (low, p.samples[(size_t)i]);
        high = std::max (high, p.samples[(size_t)i]);
    }

    return {low / 32767.0f, high / 32767.0f};
}

TEST (WaveformPyramid, minMaxEqualsAPlainScanAtEveryZoom)
{
    const auto pyramid = WaveformPyramid::fromSamples (randomSamples (300007, 3), 44100.0);
    juce::Random random (11);
    int checked = 0;

    for (double samplesPerPixel : {1.0, 7.5, 31.9, 32.0, 33.0, 64.0, 100.0, 1000.0, 5000.0, 40000.0, 1e9})
    {
        for (int q = 0; q < 300; ++q)
        {
            // Starts run from -5000 to 304999 over 300007 samples, so some ranges begin before the
            // first sample and some past the last.
            const int first = random.nextInt (310000) - 5000;
            const int length = random.nextInt ((int)std::min (samplesPerPixel * 3.0, 60000.0) + 2);
            const auto fast = pyramid->minMax (first, first + length, samplesPerPixel);
            const auto plain = plainMinMax (*pyramid, first, first + length, samplesPerPixel);
            ASSERT_EQ (fast.minimum, plain.minimum) << first << " +" << length << " @" << samplesPerPixel;
            ASSERT_EQ (fast.maximum, plain.maximum) << first << " +" << length << " @" << samplesPerPixel;
            ++checked;
        }
    }

    // 11 zooms with 300 ranges each.
    EXPECT_EQ (checked, 3300);
}

TEST (WaveformPyramid, zoomChoosesTheCoarsestLevelNoFinerThanAPixel)
{
    std::vector<int16_t> samples (40000, 0);
    samples[0] = 100;
    samples[40] = 20000; // in level 0's second entry, level 1's first
    samples[39999] = -300;
    const auto pyramid = WaveformPyramid::fromSamples (samples, 44100.0);

    EXPECT_FLOAT_EQ (pyramid->minMax (0, 1, 31.9).maximum, 100 / 32767.0f) << "raw samples";
    EXPECT_FLOAT_EQ (pyramid->minMax (0, 1, 32.0).maximum, 100 / 32767.0f) << "level 0: samples 0–31";
    EXPECT_FLOAT_EQ (pyramid->minMax (0, 1, 100.0).maximum, 20000 / 32767.0f) << "level 1: samples 0–63";

    EXPECT_FLOAT_EQ (pyramid->minMax (39999, 39999, 1.0).minimum, -300 / 32767.0f)
        << "an empty range reads one sample";
    EXPECT_FLOAT_EQ (pyramid->minMax (39999, 39999, 1.0).maximum, -300 / 32767.0f);
    EXPECT_FLOAT_EQ (pyramid->minMax (-50, 1, 1.0).maximum, 100 / 32767.0f)
        << "a negative start reads from 0";

    // A range that starts at or past the end has nothing to read and gives 0 for both. 1 << 30
    // leaves room to add 10 without overflow.
    for (int first : {40000, 40001, 1 << 30})
    {
        EXPECT_EQ (pyramid->minMax (first, first + 10, 1.0).minimum, 0.0f);
        EXPECT_EQ (pyramid->minMax (first, first + 10, 1.0).maximum, 0.0f);
    }
}

TEST (WaveformPyramid, buildMixesChannelsToClampedSixteenBitValues)
{
    test::TemporaryFolder folder;
    const auto audio = folder.child ("frames.wav");
    const std::vector<std::pair<float, float>> frames{{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f},
                                                      {1.5f, 1.5f}, {-3.0f, 0.0f}, {0.5f, 0.25f}};
    ASSERT_TRUE (test::writeFloatWav (
        audio, 2, (int)frames.size(), 22050.0,
        [&] (int ch, int i) { return ch == 0 ? frames[(size_t)i].first : frames[(size_t)i].second; }));

    const auto pyramid = WaveformPyramid::build (audio);
    ASSERT_NE (pyramid, nullptr);
    EXPECT_EQ (pyramid->sampleRate, 22050.0);
    // The channels are averaged, then clamped, scaled by 32767 and cut toward zero: 0.375 gives
    // 12287.6, so 12287. The pair -3 and 0 shows the order: its average of -1.5 clamps to -32767,
    // whereas clamping each channel first would give about half of that.
    EXPECT_EQ (pyramid->samples, (std::vector<int16_t>{32767, 0, -32767, 32767, -32767, 12287}));
    EXPECT_EQ (entryCounts (*pyramid), (std::vector<size_t>{1}));
}

TEST (WaveformPyramid, buildAcrossBlocksMatchesTheMixAndStopsWhenCancelled)
{
    test::TemporaryFolder folder;
    const auto audio = folder.child ("long.wav");
    // Three blocks of 65536 and a short fourth. The factor 7919 makes neighbouring samples differ,
    // so a slip at a block's edge shows, and the largest product, about 1.56 billion, still fits
    // an int.
    const int frames = 3 * 65536 + 123;
    const auto value = [] (int, int i) { return static_cast<float> ((i * 7919) % 65535 - 32767) / 32767.0f; };
    ASSERT_TRUE (test::writeFloatWav (audio, 1, frames, 44100.0, value));

    const auto pyramid = WaveformPyramid::build (audio);
    ASSERT_NE (pyramid, nullptr);
    ASSERT_EQ (pyramid->numSamples(), frames);
    for (int i : {0, 65535, 65536, 131072, frames - 1})
        EXPECT_EQ (pyramid->samples[(size_t)i], static_cast<int16_t> (value (0, i) * 32767.0f)) << i;

    int asked = 0;
    EXPECT_EQ (WaveformPyramid::build (audio, [&] { return ++asked == 3; }), nullptr);
    EXPECT_EQ (asked, 3) << "asked before each block, stopping at the first yes";

    asked = 0;
    EXPECT_NE (WaveformPyramid::build (audio, [&] { return ++asked > 100; }), nullptr);
    // Four blocks mean at least four questions; the answer stays no, so the build runs to its end.
    EXPECT_GE (asked, 4);

    const auto text = folder.child ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("no audio here"));
    EXPECT_EQ (WaveformPyramid::build (text), nullptr);
    const auto empty = folder.child ("empty.wav");
    ASSERT_TRUE (test::writeFloatWav (empty, 2, 0, 44100.0, value));
    EXPECT_EQ (WaveformPyramid::build (empty), nullptr);
}
} // namespace
} // namespace tarnwick
