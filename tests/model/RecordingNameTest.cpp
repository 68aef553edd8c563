/*
 * Checks the names given to recordings: how a time becomes a name, how a taken name is avoided,
 * and which file names are recognised as such.
 */
#include <gtest/gtest.h>

#include "model/RecordingName.h"
#include "support/TemporaryFolder.h"

namespace tarnwick
{
TEST (RecordingName, usesEnglishMonthsAndZeroPaddedFields)
{
    const juce::Time morning (2026, 2, 7, 9, 5, 0, 0, true); // 7 March, 09:05 local
    EXPECT_EQ (datedRecordingName (morning), "Recording 07 Mar 09.05");
    // juce::Time counts months from 0, so 11 is December. The 30 seconds do not show in the name.
    const juce::Time evening (2026, 11, 21, 23, 59, 30, 0, true);
    EXPECT_EQ (datedRecordingName (evening), "Recording 21 Dec 23.59");
}

TEST (RecordingName, secondRecordingInTheSameMinuteGetsANumberInsteadOfReplacingTheFirst)
{
    test::TemporaryFolder folder;
    const juce::Time when (2026, 0, 3, 14, 30, 0, 0, true);

    const auto first = uniqueDatedRecordingFile (folder.get(), when);
    EXPECT_EQ (first.getFileName(), "Recording 03 Jan 14.30.wav");
    // The file has to exist on disk, since that is what makes the next call move on to "(2)".
    ASSERT_TRUE (first.create());

    const auto second = uniqueDatedRecordingFile (folder.get(), when);
    EXPECT_EQ (second.getFileName(), "Recording 03 Jan 14.30 (2).wav");
    ASSERT_TRUE (second.create());

    EXPECT_EQ (uniqueDatedRecordingFile (folder.get(), when).getFileName(), "Recording 03 Jan 14.30 (3).wav");
}

TEST (RecordingName, recognisesOnlyNamesItCanProduce)
{
    // A number in brackets and an upper-case extension are both accepted.
    for (auto name :
         {"Recording 03 Jan 14.30.wav", "Recording 03 Jan 14.30 (12).wav", "Recording 31 Oct 00.00.WAV"})
        EXPECT_TRUE (isDatedRecordingName (name)) << name;

    // These differ by one detail each: a day without its zero, another extension, a small first
    // letter, empty brackets. The long hexadecimal name is what an unfinished take carries, and it
    // must not pass for a finished one.
    for (auto name : {"Recording 3 Jan 14.30.wav", "Recording 03 Jan 14.30.mp3", "recording 03 Jan 14.30.wav",
                      "Recording 03 Jan 14.30 ().wav", "Recording 03 Jan 14.30 copy.wav",
                      "TarnWick-Recording-0123456789abcdef0123456789abcdef.wav", "Recording .wav"})
        EXPECT_FALSE (isDatedRecordingName (name)) << name;
}
} // namespace tarnwick
