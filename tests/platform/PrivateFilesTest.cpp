/*
 * Checks how the private temporary and runtime folders are chosen and how new file names are
 * reserved. The fixture points TMPDIR at a fresh folder and clears XDG_RUNTIME_DIR before a test
 * body runs, so a test can predict the usual folder from the effective user id. The folder tests
 * then put links, open permissions or other variables in the way and compare the returned folder
 * and its permission bits with that prediction. The reservation test uses a folder of its own and
 * also calls the function from many threads at once.
 */
#include "platform/PrivateFiles.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace tarnwick::platform
{
namespace
{
namespace fs = std::filesystem;

fs::perms permissionsOf (const juce::File& file)
{
    // symlink_status looks at the entry itself, so a link at this path would not pass by borrowing
    // the permissions of its target.
    return fs::symlink_status (file.getFullPathName().toStdString()).permissions();
}

class PrivateTemporaryFolder : public testing::Test
{
protected:
    // The root member is already built when this body reads its path. The environment belongs to
    // the whole process, so both variables are set anew for each test.
    PrivateTemporaryFolder()
    {
        ::unsetenv ("XDG_RUNTIME_DIR");
        ::setenv ("TMPDIR", root.get().getFullPathName().toRawUTF8(), 1);
    }

    // For user id 1000 this is "tarnwick-1000" below the root. It only names the folder, which
    // lets a test plant something there first.
    juce::File usualFolder() const { return root.child ("tarnwick-" + juce::String ((int)::geteuid())); }

    test::TemporaryFolder root;
};

TEST_F (PrivateTemporaryFolder, isMadeForThisUserAloneInTheTemporaryFolder)
{
    const auto folder = privateTemporaryFolder();

    EXPECT_EQ (folder, usualFolder());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (permissionsOf (folder), fs::perms::owner_all);
    // The second call finds the folder already there and must accept it as its own.
    EXPECT_EQ (privateTemporaryFolder(), folder);
}

TEST_F (PrivateTemporaryFolder, staysOnTheDiskWhileTheSocketPrefersTheRuntimeFolder)
{
    const auto runtime = root.child ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    fs::permissions (runtime.getFullPathName().toStdString(), fs::perms::owner_all);
    ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    // The runtime folder is often memory: downloads and recordings never go there.
    EXPECT_EQ (privateTemporaryFolder(), usualFolder());
    EXPECT_EQ (privateRuntimeFolder(), runtime.getChildFile ("tarnwick"));

    // A runtime folder others can enter is not trusted.
    fs::permissions (runtime.getFullPathName().toStdString(), fs::perms::all);
    EXPECT_EQ (privateRuntimeFolder(), usualFolder());

    // Without a temporary folder of the user's choice, the system's on the disk.
    ::unsetenv ("TMPDIR");
    EXPECT_EQ (privateTemporaryFolder(), juce::File ("/var/tmp/tarnwick-" + juce::String ((int)::geteuid())));
}

TEST_F (PrivateTemporaryFolder, aPlantedFolderOrLinkIsNeverUsed)
{
    const auto elsewhere = root.child ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    fs::permissions (elsewhere.getFullPathName().toStdString(), fs::perms::owner_all);
    // The target is private and has the same owner, so its permissions alone would give no reason
    // to refuse it. Only the link does.
    fs::create_directory_symlink (elsewhere.getFullPathName().toStdString(),
                                  usualFolder().getFullPathName().toStdString());

    const auto avoidingLink = privateTemporaryFolder();
    EXPECT_NE (avoidingLink, usualFolder());
    EXPECT_NE (avoidingLink, elsewhere);
    EXPECT_TRUE (avoidingLink.isAChildOf (root.get()));
    EXPECT_EQ (permissionsOf (avoidingLink), fs::perms::owner_all);
    EXPECT_TRUE (avoidingLink.getFileName().startsWith (usualFolder().getFileName() + "-"));

    // The replacement stays the same for the rest of the run.
    EXPECT_EQ (privateTemporaryFolder(), avoidingLink);
}

TEST_F (PrivateTemporaryFolder, anOpenFolderInTheUsualPlaceIsNotUsed)
{
    ASSERT_TRUE (usualFolder().createDirectory());
    fs::permissions (usualFolder().getFullPathName().toStdString(), fs::perms::all);

    const auto folder = privateTemporaryFolder();
    EXPECT_NE (folder, usualFolder());
    EXPECT_EQ (permissionsOf (folder), fs::perms::owner_all);
}

TEST (ReserveNonexistentChildFile, numbersTakenNamesAndNeverHandsOneNameOutTwice)
{
    test::TemporaryFolder folder;
    ASSERT_TRUE (folder.child ("take.wav").replaceWithText ("mine"));

    // The plain name is taken, so numbering starts at 2. The next call gives 3 although the test
    // wrote nothing to take2.wav: a returned name is already claimed.
    EXPECT_EQ (reserveNonexistentChildFile (folder.get(), "take", ".wav"), folder.child ("take2.wav"));
    EXPECT_EQ (reserveNonexistentChildFile (folder.get(), "take", ".wav"), folder.child ("take3.wav"));
    // A stem that ends in a digit gets an underscore before the number, so the second "mix1"
    // becomes "mix1_2" and not "mix12".
    EXPECT_EQ (reserveNonexistentChildFile (folder.get(), "mix1", ".wav"), folder.child ("mix1.wav"));
    EXPECT_EQ (reserveNonexistentChildFile (folder.get(), "mix1", ".wav"), folder.child ("mix1_2.wav"));
    EXPECT_EQ (folder.child ("take.wav").loadFileAsString(), juce::String ("mine"));

    // A dangling link counts as taken, so nothing is written through it.
    fs::create_symlink ((folder.get().getFullPathName() + "/nowhere").toStdString(),
                        folder.child ("link.wav").getFullPathName().toStdString());
    EXPECT_FALSE (createFileExclusively (folder.child ("link.wav")));
    EXPECT_FALSE (folder.child ("nowhere").exists());

    std::vector<juce::File> chosen (64);
    std::vector<std::thread> jobs;
    // The vector has its full size before the threads start and each job writes only its own
    // element, so the results need no lock. The index is captured by value because the loop goes
    // on changing it.
    for (size_t i = 0; i < chosen.size(); ++i)
        jobs.emplace_back ([&, i]
                           { chosen[i] = reserveNonexistentChildFile (folder.get(), "excerpt", ".wav"); });
    for (auto& job : jobs)
        job.join();

    std::set<juce::String> names;
    for (const auto& file : chosen)
        names.insert (file.getFullPathName());
    // 64 different names are expected. One failed reservation would still count as a distinct
    // empty name, hence the second check.
    EXPECT_EQ (names.size(), chosen.size());
    EXPECT_EQ (names.count (""), 0u);

    EXPECT_EQ (reserveNonexistentChildFile (folder.child ("missing"), "take", ".wav"), juce::File());
}
} // namespace
} // namespace tarnwick::platform
