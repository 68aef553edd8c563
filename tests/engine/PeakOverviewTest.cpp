/*
 * Tests the 4096-column overview of a recording: its file format, how it is computed from audio,
 * its cache, and the search for where the sound starts and ends. Format tests write and damage a
 * known overview byte by byte. Computed overviews are compared with plainOverview, a simple
 * frame-by-frame reference, and the cache tests follow loadOrComputePeakOverview from computing to
 * reading back and repairing. The sound bounds are tried on overviews built by hand, with no audio
 * involved.
 */
#include <gtest/gtest.h>

#include "engine/AnalysisTestAudio.h"
#include "engine/PeakOverview.h"
#include "support/FailingAudioFormat.h"
#include "support/TemporaryFolder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tarnwick
{
namespace
{
constexpr int columns = PeakOverview::columnCount;

// The values differ from column to column, so a shifted or swapped array shows. They also keep the
// format's rule that minima lie in -1 to 0 and maxima in 0 to 1; otherwise the overview would not
// read back.
PeakOverview rampOverview()
{
    PeakOverview overview;

    for (int i = 0; i < columns; ++i)
    {
        overview.minima.push_back (-static_cast<float> (i) / columns);
        overview.maxima.push_back (static_cast<float> (i % 7) / 8.0f);
    }

    return overview;
}

// Puts the word together from single bytes, lowest first, so the test checks the file's byte order
// whatever the machine's own is.
uint32_t wordAt (const juce::MemoryBlock& data, size_t offset)
{
    const auto* bytes = static_cast<const uint8_t*> (data.getData()) + offset;
    return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) |
           ((uint32_t)bytes[3] << 24);
}

// Compares bit patterns rather than values: the ramp's first minimum is -0.0, which equals 0.0 as
// a float but has other bits.
uint32_t bitsOf (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

TEST (PeakOverview, fileLayoutIsByteExactAndReadsBack)
{
    const auto overview = rampOverview();
    const auto data = serialisePeakOverview (overview);

    // 12 bytes of header and two arrays of 4096 four-byte floats: 12 + 2 * 16384 = 32780. The
    // maxima therefore start at 12 + 16384 = 16396.
    ASSERT_EQ (data.getSize(), 32780u);
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    EXPECT_EQ (bytes[0], 0x4B);
    EXPECT_EQ (bytes[1], 0x50);
    EXPECT_EQ (bytes[2], 0x51);
    EXPECT_EQ (bytes[3], 0x52);
    EXPECT_EQ (wordAt (data, 4), 2u);
    EXPECT_EQ (wordAt (data, 8), 4096u);

    for (int i : {0, 1, 2000, 4095})
    {
        EXPECT_EQ (wordAt (data, 12 + 4 * (size_t)i), bitsOf (overview.minima[(size_t)i])) << i;
        EXPECT_EQ (wordAt (data, 16396 + 4 * (size_t)i), bitsOf (overview.maxima[(size_t)i])) << i;
    }

    test::TemporaryFolder folder;
    const auto peaks = folder.child ("track.peaks");
    writePeakOverview (overview, peaks);

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (peaks.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, data);
    EXPECT_EQ (readPeakOverview (peaks), std::optional<PeakOverview> (overview));
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST (PeakOverview, damagedOrForeignFilesReadAsNothing)
{
    const auto good = serialisePeakOverview (rampOverview());

    // Changes one word of a valid file and leaves the rest intact, so a case can be refused for
    // that word alone.
    const auto withWord = [&] (size_t offset, uint32_t word)
    {
        auto copy = good;
        auto* bytes = static_cast<uint8_t*> (copy.getData()) + offset;
        for (int b = 0; b < 4; ++b)
            bytes[b] = (uint8_t)(word >> (8 * b));
        return copy;
    };
    const auto withFloat = [&] (size_t offset, float value) { return withWord (offset, bitsOf (value)); };
    const auto truncated = [&] (size_t size)
    {
        auto copy = good;
        copy.setSize (size);
        return copy;
    };
    auto longer = good;
    longer.append ("\0", 1);

    // Minimum i sits at 12 + 4 * i and maximum i at 16396 + 4 * i. The damaged values are spread
    // from the first column to the last, so a check of the first few would not be enough. The
    // magic written as a number comes out with its four bytes in reverse order.
    const struct
    {
        const char* what;
        juce::MemoryBlock data;
    } cases[] = {
        {"empty", juce::MemoryBlock()},
        {"11 bytes", truncated (11)},
        {"header only", truncated (12)},
        {"one byte short", truncated (32779)},
        {"one byte more", longer},
        {"magic written as a number", withWord (0, 0x4B505152u)},
        {"version 1", withWord (4, 1)},
        {"version 3", withWord (4, 3)},
        {"count 4095", withWord (8, 4095)},
        {"NaN minimum", withFloat (12 + 4 * 17, std::numeric_limits<float>::quiet_NaN())},
        {"NaN maximum", withFloat (16396, std::numeric_limits<float>::quiet_NaN())},
        {"infinite minimum", withFloat (12, -std::numeric_limits<float>::infinity())},
        {"infinite maximum", withFloat (16396 + 4 * 4095, std::numeric_limits<float>::infinity())},
        {"minimum below -1", withFloat (12 + 4 * 5, -1.0001f)},
        {"maximum above 1", withFloat (16396 + 4 * 5, 1.5f)},
        {"positive minimum", withFloat (12 + 4 * 9, 0.25f)},
        {"negative maximum", withFloat (16396 + 4 * 9, -0.25f)},
    };

    test::TemporaryFolder folder;
    const auto peaks = folder.child ("x.peaks");

    for (const auto& c : cases)
    {
        // The same bytes go through the parser directly and through a file, since both ways in
        // must refuse them.
        EXPECT_FALSE (parsePeakOverview (c.data.getData(), c.data.getSize()).has_value()) << c.what;
        ASSERT_TRUE (peaks.replaceWithData (c.data.getData(), c.data.getSize()));
        EXPECT_FALSE (readPeakOverview (peaks).has_value()) << c.what;
    }

    // The extremes of the range are still valid.
    EXPECT_TRUE (parsePeakOverview (withFloat (12, -1.0f).getData(), good.getSize()).has_value());

    // A missing file, a folder and an empty path give no overview, just as damaged data does.
    EXPECT_FALSE (readPeakOverview (folder.child ("missing.peaks")).has_value());
    EXPECT_FALSE (readPeakOverview (folder.get()).has_value());
    EXPECT_FALSE (readPeakOverview (juce::File()).has_value());
}

/** The overview as the plain per-frame rule makes it: frame i goes to column
    min(trunc(i / w), 4095) with w = length / 4096. */
PeakOverview plainOverview (int length, const std::function<float (int, int)>& value)
{
    // Starting from zero keeps minima at or below 0 and maxima at or above 0, even in a column
    // whose frames all have one sign. Columns that get no frame stay at zero.
    PeakOverview expected;
    expected.minima.assign (columns, 0.0f);
    expected.maxima.assign (columns, 0.0f);
    const double width = static_cast<double> (length) / columns;

    for (int i = 0; i < length; ++i)
    {
        // Averages first and clamps afterwards: 1.2 and -0.4 give 0.4, while clamping first would
        // give 0.3.
        const float mean = juce::jlimit (-1.0f, 1.0f, (value (0, i) + value (1, i)) * 0.5f);
        // The cap keeps the last frames inside the arrays should the division round up to 4096.
        const auto column = (size_t)std::min (static_cast<int> (i / width), columns - 1);
        expected.minima[column] = std::min (expected.minima[column], mean);
        expected.maxima[column] = std::max (expected.maxima[column], mean);
    }

    return expected;
}

TEST (PeakOverview, framesGoToTheirColumnsAcrossLengthsAndBlocks)
{
    test::TemporaryFolder folder;
    // The seed comes from the channel and frame alone, so the file writer and plainOverview get
    // the same value for a frame in whatever order they ask.
    const auto noise = [] (int channel, int frame)
    {
        // Deterministic values in about [−1.3, 1.3], so clamping is exercised too.
        juce::Random random (frame * 2 + channel + 1);
        return random.nextFloat() * 2.6f - 1.3f;
    };

    // The lengths cover fewer frames than columns, exactly one per column, one either side of
    // that, and a long file whose columns are about 64.7 frames wide, so that column edges fall
    // between frames.
    for (int length : {1, 1000, 4095, 4096, 4097, 262144 + 3001})
    {
        const auto audio = folder.child ("noise" + juce::String (length) + ".wav");
        ASSERT_TRUE (test::writeFloatWav (audio, 2, length, 44100.0, noise));

        const auto overview = computePeakOverview (audio);
        ASSERT_TRUE (overview.has_value()) << length;
        // Exact equality, so the averaging, clamping and column rule must give the same floats as
        // the reference, also across blocks.
        EXPECT_EQ (*overview, plainOverview (length, noise)) << length;
    }
}

TEST (PeakOverview, thousandFramesLeaveGapsBetweenTheirColumns)
{
    test::TemporaryFolder folder;
    const auto audio = folder.child ("short.wav");
    ASSERT_TRUE (test::writeFloatWav (audio, 1, 1000, 44100.0, [] (int, int) { return 0.5f; }));

    const auto overview = computePeakOverview (audio);
    ASSERT_TRUE (overview.has_value());
    int filled = 0;

    for (int c = 0; c < columns; ++c)
        filled += overview->maxima[(size_t)c] > 0.0f ? 1 : 0;

    // Frames lie 4.096 columns apart, so no two share a column, and the columns between them stay
    // at zero instead of being filled in.
    EXPECT_EQ (filled, 1000);
    // 999 * 4.096 is 4091.9, so the last frame lands in column 4091, not in the last column.
    EXPECT_EQ (overview->maxima[(size_t) static_cast<int> (999 * 4.096)], 0.5f);
    EXPECT_EQ (overview->maxima[1], 0.0f) << "frame 0 is column 0 and frame 1 column 4";
    EXPECT_EQ (overview->maxima[4], 0.5f);
}

TEST (PeakOverview, channelsAreAveragedNotRectified)
{
    test::TemporaryFolder folder;
    const auto audio = folder.child ("opposite.wav");
    ASSERT_TRUE (
        test::writeFloatWav (audio, 2, 10000, 44100.0, [] (int ch, int) { return ch == 0 ? 1.0f : -1.0f; }));

    const auto overview = computePeakOverview (audio);
    ASSERT_TRUE (overview.has_value());
    // 1 and -1 average to 0 in all frames, so the overview is flat. Taking absolute values first
    // would have filled it with ones.
    EXPECT_EQ (*overview,
               (PeakOverview{std::vector<float> (columns, 0.0f), std::vector<float> (columns, 0.0f)}));
}

TEST (PeakOverview, unreadableEmptyAndCancelledFiles)
{
    test::TemporaryFolder folder;
    const auto text = folder.child ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    EXPECT_FALSE (computePeakOverview (text).has_value());
    EXPECT_FALSE (computePeakOverview (folder.child ("missing.wav")).has_value());

    const auto empty = folder.child ("empty.wav");
    ASSERT_TRUE (test::writeFloatWav (empty, 2, 0, 44100.0, [] (int, int) { return 0.0f; }));
    // A readable file without frames is a success with empty arrays, which sets it apart from a
    // file that can't be read.
    const auto none = computePeakOverview (empty);
    ASSERT_TRUE (none.has_value());
    EXPECT_TRUE (none->minima.empty() && none->maxima.empty());

    const auto audio = folder.child ("long.wav");
    ASSERT_TRUE (test::writeFloatWav (audio, 1, 600000, 44100.0, [] (int, int) { return 0.25f; }));
    int asked = 0;
    // Says yes to the second question only. If the loop asked again after that, the count would
    // pass 2.
    EXPECT_FALSE (computePeakOverview (audio, [&] { return ++asked == 2; }).has_value());
    EXPECT_EQ (asked, 2) << "asked once per block, stopping at the first yes";

    const auto peaks = folder.child ("long.peaks");
    EXPECT_FALSE (loadOrComputePeakOverview (audio, peaks, [] { return true; }).has_value());
    EXPECT_FALSE (peaks.exists()) << "a cancelled overview is not cached";
}

TEST (PeakOverview, loadOrComputeCachesAndRepairsTheFile)
{
    test::TemporaryFolder folder;
    const auto audio = folder.child ("tone.wav");
    ASSERT_TRUE (test::writeFloatWav (audio, 1, 50000, 44100.0, test::sines ({440.0}, 44100.0, 0.5f)));
    const auto peaks = folder.child ("tone.peaks");

    const auto first = loadOrComputePeakOverview (audio, peaks);
    ASSERT_TRUE (first.has_value());
    // The flag tells the two routes apart: the first call computes and writes the file, the second
    // must take it from disk.
    EXPECT_FALSE (first->readFromFile);
    EXPECT_EQ (peaks.getSize(), 32780);

    const auto second = loadOrComputePeakOverview (audio, peaks);
    ASSERT_TRUE (second.has_value());
    EXPECT_TRUE (second->readFromFile);
    EXPECT_EQ (second->overview, first->overview);

    // A damaged cache file is no error: it is computed afresh and overwritten, which the read
    // below confirms.
    ASSERT_TRUE (peaks.replaceWithText ("KPQR but nothing else"));
    const auto repaired = loadOrComputePeakOverview (audio, peaks);
    ASSERT_TRUE (repaired.has_value());
    EXPECT_FALSE (repaired->readFromFile);
    EXPECT_EQ (readPeakOverview (peaks), std::optional<PeakOverview> (first->overview));

    EXPECT_FALSE (
        loadOrComputePeakOverview (folder.child ("missing.wav"), folder.child ("m.peaks")).has_value());
}

TEST (PeakOverview, anOverviewCutShortByAReadErrorIsShownButNeverCached)
{
    test::TemporaryFolder folder;
    const auto audio = test::FailingAudioFormat::makeFile (folder.child ("damaged"));
    const auto peaks = folder.child ("damaged.peaks");

    // Starts as true, so finding it false proves that the call reported the failed read.
    bool readWhole = true;
    const auto partial = computePeakOverview (audio, {}, &readWhole);
    ASSERT_TRUE (partial.has_value());
    EXPECT_FALSE (readWhole);
    // Column 4000 of 4096 lies about 98 % of the way through, well into the part that was never
    // read.
    EXPECT_EQ (partial->maxima[4000], 0.0f) << "nothing is made up for what could not be read";

    const auto loaded = loadOrComputePeakOverview (audio, peaks);
    ASSERT_TRUE (loaded.has_value());
    // The caller still gets the partial overview, but writing it would make the gap permanent,
    // since later calls would read the file.
    EXPECT_EQ (loaded->overview, *partial);
    EXPECT_FALSE (peaks.exists()) << "the next selection computes it again";
}

/** An overview whose column levels are given; the rest is silent. */
PeakOverview overviewWithLevels (std::initializer_list<std::pair<int, float>> loudColumns)
{
    PeakOverview overview{std::vector<float> (columns, 0.0f), std::vector<float> (columns, 0.0f)};

    for (const auto& [column, level] : loudColumns)
    {
        overview.maxima[(size_t)column] = level;
        // The negative side is only half as high, so the level of these columns comes from their
        // maxima.
        overview.minima[(size_t)column] = -level * 0.5f;
    }

    return overview;
}

// Works on its own copy, so one silent overview can serve several cases. The last column is
// included.
PeakOverview withRun (PeakOverview overview, int first, int last, float level)
{
    for (int c = first; c <= last; ++c)
        overview.minima[(size_t)c] = -level; // the negative side counts as much as the positive

    return overview;
}

// A loud column counts as the start if at least two of the next six are loud too, so column 40
// with 43 and 46 starts the sound while column 40 alone is skipped as a click. In the last three
// columns a single loud one is enough.
TEST (PeakOverview, soundBoundsFindTheAudibleStretch)
{
    const double seconds = 409.6; // 0.1 s per column
    const PeakOverview silent = overviewWithLevels ({});

    // The start is moved 0.15 s earlier and the end 0.25 s later. Columns 100 to 200 at 0.1 s each
    // span 10.0 to 20.1 s, which gives 9.85 to 20.35. A start that would fall below zero stays at
    // zero.
    const struct
    {
        const char* what;
        PeakOverview overview;
        // Sets the width of a column: 40.96 s makes it 0.01 s. Columns 1000 to 1005 then give 9.85
        // to 10.31 with margins, 0.46 s, which is under the half second required; up to column
        // 1010 it is 0.51 s and accepted.
        double duration;
        double start;
        // Where no usable stretch is found, or the two arrays don't match, the bounds are the
        // whole recording, from 0 to the duration.
        double end;
    } cases[] = {
        {"silence", silent, seconds, 0.0, seconds},
        {"sound from column 100 to 200", withRun (silent, 100, 200, 0.8f), seconds, 9.85, 20.35},
        {"a click before the sound is skipped", withRun (overviewWithLevels ({{40, 1.0f}}), 100, 200, 0.8f),
         seconds, 9.85, 20.35},
        {"a lone click alone is no start", overviewWithLevels ({{40, 1.0f}}), seconds, 0.0, seconds},
        {"two of the next six columns make a start",
         overviewWithLevels ({{40, 1.0f}, {43, 1.0f}, {46, 1.0f}}), seconds, 3.85, 4.95},
        {"a click in the last three columns starts", overviewWithLevels ({{4093, 1.0f}}), 4096.0, 4092.85,
         4094.25},
        {"quiet columns under half a percent of the peak do not count",
         withRun (overviewWithLevels ({{50, 0.0049f}, {51, 0.0049f}, {52, 0.0049f}, {300, 0.0049f}}), 100,
                  200, 1.0f),
         seconds, 9.85, 20.35},
        {"sound shorter than half a second with margins", withRun (silent, 1000, 1005, 0.8f), 40.96, 0.0,
         40.96},
        {"sound just long enough with margins", withRun (silent, 1000, 1010, 0.8f), 40.96, 9.85, 10.36},
        {"sound starting at zero keeps zero", withRun (silent, 0, 300, 0.5f), seconds, 0.0, 30.35},
        {"no duration", withRun (silent, 0, 300, 0.5f), 0.0, 0.0, 0.0},
        {"empty overview", PeakOverview(), 12.0, 0.0, 12.0},
        {"mismatched columns", PeakOverview{{-0.5f, -0.5f}, {0.5f}}, 12.0, 0.0, 12.0},
    };

    for (const auto& c : cases)
    {
        const auto bounds = findSoundBounds (c.overview, c.duration);
        // The bounds are sums of rounded products, so they are compared with a tiny tolerance
        // rather than exactly.
        EXPECT_NEAR (bounds.start, c.start, 1e-9) << c.what;
        EXPECT_NEAR (bounds.end, c.end, 1e-9) << c.what;
    }
}
} // namespace
} // namespace tarnwick
