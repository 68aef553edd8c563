/*
 * Spoils the length fields of WAV files, lets repairWavLengths mend them, and checks the outcome
 * through a reader, the file's size and the raw header. Input that is not a WAV has to give no
 * value. The helpers find and overwrite the fields by their place in the bytes, so the checks do
 * not lean on the code under test.
 */
#include "engine/WavRepair.h"

#include "support/MediaFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tarnwick
{
namespace
{
/** Where the framework's writer puts the "data" size field, found by its tag. */
juce::int64 dataSizeFieldOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The first 12 bytes are the RIFF tag, its size and the WAVE tag. Asking for 8 bytes from i
    // keeps both the tag and its size field inside the file.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, "data", 4) == 0)
            return (juce::int64)i + 4;
    return -1;
}

void overwriteInt (const juce::File& file, juce::int64 at, int value)
{
    // The stream opens an existing file at its end without emptying it, so the position has to be
    // set before writing. writeInt writes little-endian, as RIFF sizes are.
    juce::FileOutputStream out (file, 0);
    out.setPosition (at);
    out.writeInt (value);
}

/** A stereo 32-bit WAV of 1000 frames whose header claims no sound at all, as
    a writer stopped before its last header update leaves it; `extraBytes`
    of a part frame follow. */
juce::File cutShortWav (const test::TemporaryFolder& folder, int extraBytes)
{
    const auto file = folder.child ("take.wav");
    EXPECT_TRUE (test::writeWav (file, 48000.0, 2, 1000, 32));
    const auto sizeField = dataSizeFieldOf (file);
    overwriteInt (file, sizeField, 0);
    overwriteInt (file, 4, 0);
    if (extraBytes > 0)
    {
        juce::FileOutputStream out (file);
        out.writeRepeatedByte (0x7f, (size_t)extraBytes);
    }
    return file;
}
} // namespace

TEST (WavRepair, givesACutShortTakeTheWholeFramesItHoldsAtMostTheFramesKnown)
{
    struct Case
    {
        int extraBytes;
        std::optional<juce::int64> framesKnown;
        juce::int64 expectedFrames;
    };

    // A frame is 2 channels × 4 bytes = 8 bytes, so 5 extra bytes add no frame and 16 add two. A
    // known count is just an upper limit: 600 shortens the take, while 5000 cannot stretch it past
    // the 1000 frames in the file.
    for (const auto& c : {Case{0, std::nullopt, 1000}, Case{5, std::nullopt, 1000}, Case{16, std::nullopt, 1002},
                          Case{0, 600, 600}, Case{0, 5000, 1000}})
    {
        test::TemporaryFolder folder;
        const auto file = cutShortWav (folder, c.extraBytes);
        const auto dataStart = dataSizeFieldOf (file) + 4;

        EXPECT_EQ (repairWavLengths (file, c.framesKnown), c.expectedFrames) << c.extraBytes;

        auto reader = test::openReader (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.expectedFrames);
        EXPECT_EQ (file.getSize(), dataStart + c.expectedFrames * 8) << "a part frame is cut off";

        juce::FileInputStream in (file);
        in.setPosition (4);
        EXPECT_EQ ((juce::int64)in.readInt(), file.getSize() - 8) << "the RIFF size follows";
        in.setPosition (dataStart - 4);
        EXPECT_EQ ((juce::int64)in.readInt(), c.expectedFrames * 8);
    }
}

TEST (WavRepair, leavesWhatIsNotAWavAlone)
{
    test::TemporaryFolder folder;
    const auto text = folder.child ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("RIFF is not enough to be a take"));
    const auto headerOnly = folder.child ("header.wav");
    ASSERT_TRUE (headerOnly.replaceWithText ("RIFF\x04\x00\x00\x00WAVE"));

    EXPECT_FALSE (repairWavLengths (text).has_value());
    EXPECT_FALSE (repairWavLengths (headerOnly).has_value());
    EXPECT_FALSE (repairWavLengths (folder.child ("missing.wav")).has_value());
    // A refused file keeps its contents.
    EXPECT_EQ (text.loadFileAsString(), "RIFF is not enough to be a take");
}

} // namespace tarnwick
