/*
 * Tests cutting a time range out of a WAV into a new file, and raising or lowering a recording's
 * peak in place. Both are fed generated audio whose samples can be predicted, and the results are
 * read back with readAll or compared byte for byte. writeExcerpt answers with an error text,
 * normalisePeak with the gain it applied, where 1 means left alone and 0 means failed. Cancelling,
 * a full disk and unreadable input are provoked for both, with checks on what is left in the
 * folder.
 */
#include "engine/Excerpts.h"

#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tarnwick
{
namespace
{
// Each frame carries its own number, so an excerpt shows exactly where it was cut.
float rampAt (int channel, juce::int64 frame)
{
    // Neighbouring frames differ by at least 1/8192, about 0.00012, so a cut one frame off fails
    // the 1.0e-6 tolerance. The second channel sits 0.25 lower, which exposes swapped channels.
    return (float)(frame % 4096) / 8192.0f - (channel == 0 ? 0.0f : 0.25f);
}

juce::AudioBuffer<float> readAll (const juce::File& wav, double* sampleRate = nullptr,
                                  unsigned int* bits = nullptr)
{
    auto reader = test::openReader (wav);
    // An unreadable file gives an empty buffer and leaves the caller's rate and bits as they were,
    // so callers assert the size before they look at samples.
    if (reader == nullptr)
        return {};
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    if (bits != nullptr)
        *bits = reader->bitsPerSample;
    juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

class WriteExcerpt : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (test::writeWav (source, 44100.0, 2, 11 * 44100, 24, rampAt)); }

    // Must stay above the two files: members are initialised in order of declaration, and both ask
    // the folder for their path.
    test::TemporaryFolder folder;
    juce::File source = folder.child ("track.wav");
    juce::File destination = folder.child ("excerpt.wav");
};

TEST_F (WriteExcerpt, cutsTheClampedRangeFrameExactly)
{
    // The source lasts 11 s, so 9 to 100 s is cut to 2 s, and -3 to 1 s starts at frame 0. The
    // first case is 0.05 s, 2205 frames, which is still long enough.
    const struct
    {
        double start, end;
        juce::int64 firstFrame, frames;
    } cases[] = {
        {10.0, 10.05, 441000, 2205},
        {9.0, 100.0, 9 * 44100, 2 * 44100},
        {-3.0, 1.0, 0, 44100},
        {2.5, 4.0, 110250, 66150},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " to " + juce::String (c.end));
        ASSERT_EQ (writeExcerpt (source, c.start, c.end, destination), juce::String());

        double rate = 0;
        unsigned int bits = 0;
        const auto excerpt = readAll (destination, &rate, &bits);
        EXPECT_EQ (rate, 44100.0);
        EXPECT_EQ (bits, 24u);
        ASSERT_EQ (excerpt.getNumChannels(), 2);
        ASSERT_EQ (excerpt.getNumSamples(), c.frames);

        // The first and last frames show a shifted cut, the middle one a gap or repeat between
        // blocks.
        for (const juce::int64 i : {juce::int64 (0), c.frames / 2, c.frames - 1})
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (excerpt.getSample (ch, (int)i), rampAt (ch, c.firstFrame + i), 1.0e-6);
    }
}

TEST_F (WriteExcerpt, refusesShortBackwardsAndUnreadableInput)
{
    // 0.04 s is refused while 0.05 s is accepted above, so the shortest length lies between them.
    // NaN times must end here too, although comparisons with NaN are false.
    EXPECT_EQ (writeExcerpt (source, 10.0, 10.04, destination),
               juce::String ("The selection is too short to make a track from."));
    EXPECT_EQ (writeExcerpt (source, 5.0, 3.0, destination),
               juce::String ("The selection is too short to make a track from."));
    EXPECT_EQ (writeExcerpt (source, std::nan (""), std::nan (""), destination),
               juce::String ("The selection is too short to make a track from."));
    // The refusals above come before anything is created at the destination.
    EXPECT_FALSE (destination.exists());

    EXPECT_EQ (writeExcerpt (folder.child ("missing.wav"), 0.0, 1.0, destination),
               juce::String ("Couldn't open the track's audio."));

    // A plain file stands where the parent folder should be, so the destination can't be created.
    const auto blocker = folder.child ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    EXPECT_EQ (writeExcerpt (source, 0.0, 1.0, blocker.getChildFile ("excerpt.wav")),
               juce::String ("Couldn't write the new track."));
}

TEST_F (WriteExcerpt, overwritesAReservedOrLongerFileWholly)
{
    // 4 MiB of junk is far longer than the excerpt: 22050 frames of 24-bit stereo take 132300
    // bytes. A leftover tail would push the size over the 200000 allowed below.
    juce::MemoryBlock junk (4 * 1024 * 1024);
    junk.fillWith (0x5a);
    ASSERT_TRUE (destination.replaceWithData (junk.getData(), junk.getSize()));

    ASSERT_EQ (writeExcerpt (source, 1.0, 1.5, destination), juce::String());
    EXPECT_EQ (readAll (destination).getNumSamples(), 22050);
    EXPECT_LT (destination.getSize(), 200000);
}

TEST_F (WriteExcerpt, aFullDiskIsReportedEvenInTheLastWrite)
{
    // 2 s of 24-bit stereo is 529200 bytes of sound: the limit falls inside
    // the final write, which a buffered stream would lose without a word.
    const test::FileSizeLimit limit (529200);
    // The WAV header comes on top of the sound, so the whole file can't fit within the limit.
    EXPECT_EQ (writeExcerpt (source, 1.0, 3.0, destination), juce::String ("Couldn't write the new track."));
}

TEST_F (WriteExcerpt, stopsAtTheNextBlockOnceCancelled)
{
    int asked = 0;
    // The first two questions are answered with no and the third with yes. Ten seconds need far
    // more than three blocks, so the count shows that the copy really stopped.
    EXPECT_EQ (writeExcerpt (source, 0.0, 10.0, destination, [&asked] { return ++asked > 2; }), "Cancelled.");
    EXPECT_EQ (asked, 3) << "asked before every block, and no further";
}

TEST (WriteExcerptBlocks, copiesAFileOfTwoBlocksAndOneFrame)
{
    test::TemporaryFolder folder;
    const auto source = folder.child ("track.wav");
    // With blocks of 32768 frames this leaves a last block of a single frame. The end of 60 s is
    // clamped to the file's length.
    const juce::int64 frames = 32768 * 2 + 1;
    ASSERT_TRUE (test::writeWav (source, 48000.0, 1, frames, 24, rampAt));

    const auto destination = folder.child ("excerpt.wav");
    ASSERT_EQ (writeExcerpt (source, 0.0, 60.0, destination), juce::String());

    const auto copy = readAll (destination);
    ASSERT_EQ (copy.getNumSamples(), frames);
    // Frames 32767 and 32768 lie on either side of the first block boundary; the last frame is the
    // one-frame block.
    for (const juce::int64 i : {juce::int64 (0), juce::int64 (32767), juce::int64 (32768), frames - 1})
        EXPECT_NEAR (copy.getSample (0, (int)i), rampAt (0, i), 1.0e-6);
}

class NormalisePeak : public testing::Test
{
protected:
    // The peak is a single negative sample in the second channel, in the second block, and
    // everything else is at half that level. A search that skips a channel, a block or the sign
    // would find half the peak and apply twice the gain.
    juce::File recordingPeakingAt (float peak, int bits = 32)
    {
        const auto file = folder.child ("recording.wav");
        // Two whole blocks and a small last one, which a buffered writer would hold back.
        EXPECT_TRUE (test::writeWav (file, 48000.0, 2, recordingFrames, bits,
                                     [peak] (int channel, juce::int64 frame)
                                     { return channel == 1 && frame == 50000 ? -peak : peak * 0.5f; }));
        return file;
    }

    static constexpr int recordingFrames = 2 * 32768 + 1000;

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    test::TemporaryFolder folder;
};

TEST_F (NormalisePeak, leavesSilenceAndNearlyRightFilesUntouched)
{
    // Silence has no peak to divide by, and 0.891 / 0.890 is only about 1.001. Both report a gain
    // of 1 and the file is not rewritten.
    for (const float peak : {0.0f, 0.890f})
    {
        SCOPED_TRACE (peak);
        const auto file = recordingPeakingAt (peak);
        const auto before = bytesOf (file);

        EXPECT_EQ (normalisePeak (file, 0.891f, 30.0f), 1.0f);
        EXPECT_TRUE (bytesOf (file) == before);
    }
}

TEST_F (NormalisePeak, scalesToTheTargetWithinTheGainLimit)
{
    // The gain is the target over the peak, 0.891 / 0.5 = 1.782, but at most 30 dB, which is a
    // factor of 10^(30/20) = 31.62.
    const struct
    {
        float peak;
        int bits;
        float expectedGain;
    } cases[] = {
        {0.01f, 32, 31.6227766f}, // the limit wins over 89.1
        {0.5f, 32, 1.782f},
        {0.99f, 24, 0.9f}, // a loud recording is lowered
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        const auto file = recordingPeakingAt (c.peak, c.bits);

        const auto gain = normalisePeak (file, 0.891f, 30.0f);
        EXPECT_NEAR (gain, c.expectedGain, c.expectedGain * 1.0e-4f);

        double rate = 0;
        unsigned int bits = 0;
        const auto result = readAll (file, &rate, &bits);
        EXPECT_EQ (rate, 48000.0);
        // The result is 32-bit even when the recording was 24-bit.
        EXPECT_EQ (bits, 32u);
        ASSERT_EQ (result.getNumChannels(), 2);
        ASSERT_EQ (result.getNumSamples(), recordingFrames);
        EXPECT_NEAR (result.getMagnitude (0, recordingFrames), c.peak * gain, 1.0e-4f);
        EXPECT_NEAR (result.getSample (1, 50000), -c.peak * gain, 1.0e-4f);
        // The recording is the one file left, so no temporary copy stays behind.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}

TEST_F (NormalisePeak, aFullDiskLeavesTheRecordingAsItWas)
{
    const auto file = recordingPeakingAt (0.25f);
    const auto before = bytesOf (file);
    {
        // The rewritten copy would be about as large as the recording, so 16 bytes less makes it
        // fail near its end. The inner scope ends the limit before the checks.
        const test::FileSizeLimit limit ((rlim_t)file.getSize() - 16);
        EXPECT_EQ (normalisePeak (file, 0.891f, 30.0f), 0.0f);
    }
    EXPECT_TRUE (bytesOf (file) == before);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (NormalisePeak, aCancelInEitherPassLeavesTheRecordingAsItWas)
{
    // The first pass reads three blocks; the second starts at the fourth question.
    for (const int cancelAt : {2, 5})
    {
        // Questions 1 to 3 belong to the measuring pass, so 2 stops while measuring and 5 stops in
        // the second block of the rewriting pass.
        SCOPED_TRACE (cancelAt);
        const auto file = recordingPeakingAt (0.25f);
        const auto before = bytesOf (file);
        int asked = 0;

        EXPECT_EQ (normalisePeak (file, 0.891f, 30.0f, [&] { return ++asked >= cancelAt; }), 0.0f);
        EXPECT_EQ (asked, cancelAt);
        EXPECT_TRUE (bytesOf (file) == before);
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
        file.deleteFile();
    }
}

TEST_F (NormalisePeak, failsWithoutTouchingWhatItCannotRead)
{
    EXPECT_EQ (normalisePeak (folder.child ("missing.wav"), 0.891f, 30.0f), 0.0f);

    const auto empty = folder.child ("empty.wav");
    // A file without frames counts as a failure, unlike a silent one, which reports a gain of 1.
    ASSERT_TRUE (test::writeWav (empty, 48000.0, 2, 0));
    EXPECT_EQ (normalisePeak (empty, 0.891f, 30.0f), 0.0f);
}
} // namespace
} // namespace tarnwick
