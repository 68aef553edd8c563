/*
 * Checks that replacing a file either puts the whole new content in place or leaves the old
 * content untouched. Content is given as a block of bytes or written by a callback to a stream,
 * and both forms return an error message that is empty on success. Each test works in its own
 * temporary folder, and several end by listing that folder, because a temporary file left beside
 * the target would show up there. Permissions and symbolic links are read through std::filesystem,
 * apart from the code under test.
 */
#include "platform/FileReplacement.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace tarnwick;

namespace
{
namespace fs = std::filesystem;

// Follows symbolic links, so for a link this gives the permissions of the file it leads to.
fs::perms permissionsOf (const juce::File& file)
{
    return fs::status (file.getFullPathName().toStdString()).permissions();
}

// Passes the length in UTF-8 bytes, which can exceed the number of characters. An empty result
// means success.
juce::String replace (const juce::File& target, const juce::String& text)
{
    return platform::replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

struct FileReplacement : public ::testing::Test
{
    test::TemporaryFolder folder;

    /** Every file in the folder, so a left-over temporary file shows. */
    juce::StringArray names() const
    {
        juce::StringArray found;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder.get(), false, "*", juce::File::findFilesAndDirectories))
            found.add (entry.getFile().getFileName());
        // Directory iteration has no fixed order, so the names are sorted, with case counting,
        // before they are compared with a literal list.
        found.sort (false);
        return found;
    }
};
} // namespace

TEST_F (FileReplacement, aNewFileIsTheUsersAloneAndAReplacedOneKeepsItsPermissions)
{
    const auto made = folder.child ("library.json");
    ASSERT_EQ (replace (made, "{}"), "");
    EXPECT_EQ (made.loadFileAsString(), "{}");
    EXPECT_EQ (permissionsOf (made), fs::perms::owner_read | fs::perms::owner_write);

    // Someone made it readable to their group: the replacement stays so.
    fs::permissions (made.getFullPathName().toStdString(),
                     fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ (replace (made, "{\"a\": 1}"), "");
    EXPECT_EQ (made.loadFileAsString(), "{\"a\": 1}");
    EXPECT_EQ (permissionsOf (made), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const auto asked = folder.child ("shared.txt");
    // Asks for mode 0644 on a file that does not exist yet: read and write for the owner, read for
    // group and others. The call without a mode gave owner access alone.
    ASSERT_EQ (platform::replaceFileAtomically (asked, "x", 1, 0644), "");
    EXPECT_EQ (permissionsOf (asked), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    EXPECT_EQ (names(), juce::StringArray ({"library.json", "shared.txt"}));
}

TEST_F (FileReplacement, aSymbolicLinkStaysALinkAndTheFileItLeadsToIsReplaced)
{
    // A library kept elsewhere, reached through a link, as people do with
    // dotfiles kept under version control.
    ASSERT_TRUE (folder.child ("elsewhere").createDirectory());
    const auto real = folder.child ("elsewhere/library.json");
    ASSERT_TRUE (real.replaceWithText ("old"));
    const auto link = folder.child ("library.json");
    // The link holds a relative path, which resolves against the folder the link is in, not the
    // working directory. The replacement has to resolve it the same way to reach the real file.
    fs::create_symlink ("elsewhere/library.json", link.getFullPathName().toStdString());

    ASSERT_EQ (replace (link, "new"), "");
    EXPECT_TRUE (fs::is_symlink (link.getFullPathName().toStdString()));
    EXPECT_EQ (real.loadFileAsString(), "new");
    EXPECT_EQ (link.loadFileAsString(), "new");

    // A link whose file is not there yet makes that file.
    fs::remove (real.getFullPathName().toStdString());
    ASSERT_EQ (replace (link, "again"), "");
    EXPECT_TRUE (fs::is_symlink (link.getFullPathName().toStdString()));
    EXPECT_EQ (real.loadFileAsString(), "again");
    EXPECT_EQ (names(), juce::StringArray ({"elsewhere", "library.json"}));
}

TEST_F (FileReplacement, aFailedWriteLeavesTheTargetAsItWasAndNothingBeside)
{
    const auto target = folder.child ("library.json");
    ASSERT_EQ (replace (target, "kept"), "");

    juce::String failure;
    {
        // The 5000 bytes cannot fit under a limit of 1000, so the write fails part way. The inner
        // scope ends the limit before the checks that follow.
        test::FileSizeLimit limit (1000);
        failure = replace (target, juce::String::repeatedString ("x", 5000));
    }

    EXPECT_TRUE (failure.isNotEmpty());
    EXPECT_EQ (target.loadFileAsString(), "kept");
    EXPECT_EQ (names(), juce::StringArray ({"library.json"}));

    // Content made piece by piece: giving up, or a failed write, changes nothing.
    EXPECT_TRUE (platform::replaceFileAtomically (target, [] (juce::OutputStream& out)
                                                  { return out.writeString ("half") && false; })
                     .isNotEmpty());
    {
        test::FileSizeLimit limit (1000);
        EXPECT_TRUE (platform::replaceFileAtomically (target,
                                                      [] (juce::OutputStream& out)
                                                      {
                                                          // Writes at least 10000 bytes against a limit of
                                                          // 1000 and ignores what writeString returns. The
                                                          // callback still reports success, so the failure has
                                                          // to be found from the stream's own state before the
                                                          // target is replaced.
                                                          for (int i = 0; i < 100; ++i)
                                                              out.writeString (
                                                                  juce::String::repeatedString ("y", 100));
                                                          return true; // the stream knows better
                                                      })
                         .isNotEmpty());
    }
    EXPECT_EQ (target.loadFileAsString(), "kept");
    EXPECT_EQ (names(), juce::StringArray ({"library.json"}));
}

TEST_F (FileReplacement, contentMadePieceByPieceMaySeekBack)
{
    const auto target = folder.child ("take.wav");
    ASSERT_EQ (platform::replaceFileAtomically (target,
                                                [] (juce::OutputStream& out)
                                                {
                                                    // Writes eight bytes, goes back to the start and
                                                    // overwrites the four dots with "head". The position
                                                    // is then 4 while the content stays eight bytes
                                                    // long, so the result must not be cut at the last
                                                    // position.
                                                    return out.write ("....body", 8) && out.setPosition (0) &&
                                                           out.write ("head", 4) && out.getPosition() == 4;
                                                }),
               "");
    EXPECT_EQ (target.loadFileAsString(), "headbody");
}
