/*
 * Checks what is learned about an audio file from its name and its contents: whether the extension
 * is supported, how long the sound lasts, and which title and artist it carries. The tests write
 * small WAVs to a temporary folder, and those about tags have ffmpeg make tagged copies, so they
 * need that command. probeAudioFile returns length and tags together or nothing at all, while
 * readTags fills in an info the caller already holds.
 */
#include "library/AudioFileInfo.h"

#include "support/MediaFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tarnwick
{
namespace
{
TEST (AudioFileInfo, supportedExtensionsFollowTheLastFolderSeparator)
{
    // What follows the last dot of the file's own name decides, in upper or lower case. The dot in
    // my.songs belongs to a folder, so that take has no extension, and take.wav.txt goes by its
    // txt.
    const std::pair<const char*, bool> cases[] = {
        {"/music/take.WAV", true},
        {"/music/a.mp3", true},
        {"/music/b.Flac", true},
        {"/music/c.aiff", true},
        {"/music/d.aif", true},
        {"/music/e.m4a", true},
        {"/music/f.AAC", true},
        {"/music/g.caf", true},
        {"/music/my.songs/take", false},
        {"/music/notes.txt", false},
        {"/music/take.wav.txt", false},
        {"/music/clip.mp4", false},
        {"take", false},
        // A backslash is an ordinary character in a name here.
        {"/music/odd\\name.wav", true},
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (isSupportedAudioFile (path), expected) << path;
}

TEST (AudioFileInfo, capitaliseWordsUpperCasesWordStartsOnly)
{
    // A word starts at the beginning or after a space, slash or hyphen. Other letters stay as they
    // are, so mIxED becomes MIxED. Spaces at the ends are trimmed, but two in the middle remain
    // two.
    const std::pair<const char*, const char*> cases[] = {
        {"  electric guitar/voice ", "Electric Guitar/Voice"},
        {"jean-luc", "Jean-Luc"},
        {"mIxED case", "MIxED Case"},
        {"", ""},
        {"   ", ""},
        {"a  b", "A  B"},
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (capitaliseWords (text), juce::String (expected)) << text;

    // The first letter takes two bytes in UTF-8, so upper-casing has to work on characters: c3 a9
    // becomes c3 89.
    EXPECT_EQ (capitaliseWords (juce::String::fromUTF8 ("\xc3\xa9lan vital")),
               juce::String::fromUTF8 ("\xc3\x89lan Vital"));
}

TEST (AudioFileInfo, probeMeasuresLengthOfReadableAudio)
{
    test::TemporaryFolder folder;
    const auto wav = folder.child ("take.wav");
    ASSERT_TRUE (test::writeWav (wav, 48000.0, 2, 72000));

    const auto info = probeAudioFile (wav);
    ASSERT_TRUE (info.has_value());
    // 72000 frames at 48000 Hz last 1.5 s; the second channel does not add to the length.
    EXPECT_DOUBLE_EQ (info->duration, 1.5);
    EXPECT_FALSE (info->title.has_value());
    EXPECT_FALSE (info->artist.has_value());
}

TEST (AudioFileInfo, probeGivesNothingForEmptyOrUnreadableFiles)
{
    test::TemporaryFolder folder;
    const auto empty = folder.child ("empty.wav");
    // A WAV with no frames gives no value, rather than an info with a duration of 0.
    ASSERT_TRUE (test::writeWav (empty, 44100.0, 1, 0));
    const auto text = folder.child ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    EXPECT_FALSE (probeAudioFile (empty).has_value());
    EXPECT_FALSE (probeAudioFile (text).has_value());
    EXPECT_FALSE (probeAudioFile (folder.child ("missing.wav")).has_value());
}

TEST (AudioFileInfo, tagsGiveTitleAndArtistOnlyWhenNotEmpty)
{
    test::TemporaryFolder folder;
    const auto wav = folder.child ("source.wav");
    ASSERT_TRUE (test::writeWav (wav, 44100.0, 1, 44100));

    const auto tagged = folder.child ("tagged.flac");
    ASSERT_TRUE (test::runFfmpeg ({"-i", wav.getFullPathName(), "-metadata",
                                   juce::String::fromUTF8 ("title=Caf\xc3\xa9 Blues \xe2\x80\x94 take 2"),
                                   "-metadata", "artist=Ana Ruiz"},
                                  tagged));
    const auto artistOnly = folder.child ("artist-only.flac");
    ASSERT_TRUE (test::runFfmpeg ({"-i", wav.getFullPathName(), "-metadata", "artist=Ben"}, artistOnly));

    // The bytes are kept for the comparison at the end: reading the tags must not alter the file.
    juce::MemoryBlock before;
    ASSERT_TRUE (tagged.loadFileAsData (before));

    const auto info = probeAudioFile (tagged);
    ASSERT_TRUE (info.has_value());
    EXPECT_NEAR (info->duration, 1.0, 1e-9);
    EXPECT_EQ (info->title, juce::String::fromUTF8 ("Caf\xc3\xa9 Blues \xe2\x80\x94 take 2"));
    EXPECT_EQ (info->artist, juce::String ("Ana Ruiz"));

    AudioFileInfo partial;
    // A title the file does not have stays unset instead of turning into an empty string.
    readTags (artistOnly, partial);
    EXPECT_FALSE (partial.title.has_value());
    EXPECT_EQ (partial.artist, juce::String ("Ben"));

    // Starts with a title already set, to show that a file which cannot be read leaves the
    // caller's values alone.
    AudioFileInfo untouched;
    untouched.title = "kept";
    readTags (folder.child ("missing.flac"), untouched);
    EXPECT_EQ (untouched.title, juce::String ("kept"));

    juce::MemoryBlock after;
    ASSERT_TRUE (tagged.loadFileAsData (after));
    EXPECT_TRUE (before == after);
}
TEST (AudioFileInfo, aWavsTitleAndArtistComeFromItsInfoChunk)
{
    test::TemporaryFolder folder;
    const auto wav = folder.child ("source.wav");
    ASSERT_TRUE (test::writeWav (wav, 44100.0, 2, 22050));

    // The ffmpeg command writes a WAV's tags as a RIFF INFO list, as most tools do.
    const auto tagged = folder.child ("tagged.wav");
    // The copy option carries the audio over without encoding it again, so what this step adds is
    // the tags.
    ASSERT_TRUE (test::runFfmpeg ({"-i", wav.getFullPathName(), "-c:a", "copy", "-metadata",
                                   "title=Blue in Green", "-metadata", "artist=Bill Evans"},
                                  tagged));

    const auto info = probeAudioFile (tagged);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->title, juce::String ("Blue in Green"));
    EXPECT_EQ (info->artist, juce::String ("Bill Evans"));

    // The counterpart: the WAV the tagged copy was made from has no tags, so both fields must stay
    // unset.
    AudioFileInfo untagged;
    readTags (wav, untagged);
    EXPECT_FALSE (untagged.title.has_value());
    EXPECT_FALSE (untagged.artist.has_value());
}
} // namespace
} // namespace tarnwick
