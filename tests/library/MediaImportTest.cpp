/*
 * Exercises the search for media files on real temporary folders, and the check for video names on
 * plain strings. collectFiles takes a list of paths, walks the folders among them for audio and
 * keeps files that are named directly. Its optional callback receives a fraction from 0 to 1 and
 * stops the search by returning false.
 */
#include "library/MediaImport.h"

#include "support/MediaFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarnwick
{
namespace
{
void touch (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("x"));
}

TEST (CollectFiles, folderGivesSortedAudioAtAnyDepthAndNamedFilesStayAsTheyAre)
{
    test::TemporaryFolder root;
    const auto music = root.child ("music");
    touch (music.getChildFile ("b.WAV"));
    touch (music.getChildFile ("a.mp3"));
    touch (music.getChildFile ("notes.txt"));
    touch (music.getChildFile (".hidden.flac"));
    touch (music.getChildFile ("sub/c.flac"));
    touch (music.getChildFile ("sub/clip.mp4"));
    const auto notes = music.getChildFile ("notes.txt").getFullPathName();

    // Empty and missing paths drop out without an error. The walk leaves out notes.txt, but naming
    // it keeps it. It comes last because only the files within a folder are sorted; a sort over
    // the whole result would put it before sub/c.flac.
    const auto files =
        collectFiles ({"", music.getFullPathName(), root.child ("missing.wav").getFullPathName(), notes});

    const auto base = music.getFullPathName();
    const std::vector<juce::String> expected{base + "/.hidden.flac", base + "/a.mp3", base + "/b.WAV",
                                             base + "/sub/c.flac", notes};
    EXPECT_EQ (files, expected);
}

TEST (CollectFiles, symbolicLinkCyclesEndAndEachFolderIsWalkedOnce)
{
    test::TemporaryFolder root;
    const auto music = root.child ("music");
    touch (music.getChildFile ("a.wav"));
    touch (music.getChildFile ("sub/b.wav"));

    namespace fs = std::filesystem;
    const fs::path base (music.getFullPathName().toStdString());
    // Two links back up make a naive walk grow exponentially; one link sideways
    // reaches a folder that is walked anyway.
    fs::create_directory_symlink ("..", base / "sub" / "up");
    fs::create_directory_symlink (base, base / "sub" / "again");
    // In name order "side" comes before "sub", yet b.wav is expected under its real folder and not
    // under the link.
    fs::create_directory_symlink ("sub", base / "side");

    const auto files = collectFiles ({music.getFullPathName()});

    ASSERT_EQ (files.size(), 2u);
    EXPECT_EQ (files[0], music.getFullPathName() + "/a.wav");
    EXPECT_EQ (files[1], music.getFullPathName() + "/sub/b.wav");
}

TEST (CollectFiles, stopsAtOnceWhenProgressSaysStop)
{
    test::TemporaryFolder root;
    for (int i = 0; i < 50; ++i)
        touch (root.child ("f" + juce::String (i) + ".wav"));

    // The third call returns false. No further call may follow, and files found so far are dropped
    // instead of being returned in part.
    int calls = 0;
    const auto files = collectFiles ({root.get().getFullPathName(), root.get().getFullPathName()},
                                     [&calls] (double fraction)
                                     {
                                         EXPECT_GE (fraction, 0.0);
                                         EXPECT_LE (fraction, 1.0);
                                         return ++calls < 3;
                                     });

    EXPECT_TRUE (files.empty());
    EXPECT_EQ (calls, 3);

    double last = -1.0;
    EXPECT_EQ (collectFiles ({root.get().getFullPathName()},
                             [&last] (double fraction)
                             {
                                 last = fraction;
                                 return true;
                             })
                   .size(),
               50u);
    // A search that runs to its end reports exactly 1 last.
    EXPECT_EQ (last, 1.0);
}

TEST (IsVideoFile, matchesVideoExtensionsOfTheNameOnly)
{
    // Case is ignored, and only the last extension of the last path part counts, so "a.mp4/take"
    // and "clip.mp4.txt" are no videos. A bare "mp4" has no extension.
    const std::pair<const char*, bool> cases[] = {
        {"/films/Clip.MP4", true},    {"/films/a.mov", true},
        {"/films/b.m4v", true},       {"/films/c.WMV", true},
        {"/films/a.mp4/take", false}, {"/films/clip.mp4.txt", false},
        {"/films/song.m4a", false},   {"mp4", false},
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (isVideoFile (path), expected) << path;
}
} // namespace
} // namespace tarnwick
