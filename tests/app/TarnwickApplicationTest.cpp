/*
 * Checks how command-line input becomes a list of full paths, using real files in a temporary
 * folder. One route splits a single line at blanks and quotes, the other takes arguments that are
 * already separate. Both resolve relative names against the folder passed in and keep the order
 * given.
 */
#include <gtest/gtest.h>

#include "app/TarnwickApplication.h"
#include "support/TemporaryFolder.h"

namespace tarnwick::test
{
class CommandLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The blank in the name is what makes quoting necessary. JUCE creates the missing parent
        // folder along with the file.
        spaced = folder.child ("Takes").getChildFile ("a b.wav");
        spaced.create();
        takes = folder.child ("More takes");
        takes.createDirectory();
        plain = folder.child ("solo.wav");
        plain.create();
    }

    TemporaryFolder folder;
    juce::File spaced, takes, plain;
};

TEST_F (CommandLine, quotedPathsWithBlanksAndFoldersArriveInOrder)
{
    const auto line = "\"" + spaced.getFullPathName() + "\"   " + folder.get().getFullPathName() + " '" +
                      plain.getFullPathName() + "'";
    const std::vector<juce::String> expected{spaced.getFullPathName(), folder.get().getFullPathName(),
                                             plain.getFullPathName()};
    EXPECT_EQ (TarnwickApplication::existingPathsIn (line, folder.get()), expected)
        << "two blanks make an empty token, which is skipped";
}

TEST_F (CommandLine, relativePathsAreTakenFromTheWorkingFolderAndMissingOnesDropped)
{
    const auto paths =
        TarnwickApplication::existingPathsIn ("solo.wav missing.wav \"More takes\"\t\n", folder.get());
    const std::vector<juce::String> expected{plain.getFullPathName(), takes.getFullPathName()};
    EXPECT_EQ (paths, expected);
    EXPECT_TRUE (TarnwickApplication::existingPathsIn ("", folder.get()).empty());
    // Splits into two names, neither of which exists.
    EXPECT_TRUE (TarnwickApplication::existingPathsIn ("nothing here", folder.get()).empty());
}

TEST_F (CommandLine, argumentsArriveWholeWhateverTheyHold)
{
    // A name with a quote in it would not survive being joined into one line.
    const auto quoted = folder.child ("say \"hi\".wav");
    ASSERT_TRUE (quoted.create());

    const std::vector<juce::String> expected{quoted.getFullPathName(), spaced.getFullPathName()};
    // An empty argument has to be dropped before it is resolved: JUCE resolves an empty name to
    // the folder itself, which does exist.
    EXPECT_EQ (TarnwickApplication::existingPaths ({"say \"hi\".wav", "", "Takes/a b.wav"}, folder.get()),
               expected);
    // Existence plays no part here: x.wav was never created and still comes through, and a path
    // that is already absolute stays as it is.
    EXPECT_EQ (TarnwickApplication::absolutePaths ({"x.wav", "", "/abs.wav"}, folder.get()),
               juce::StringArray (folder.child ("x.wav").getFullPathName(), "/abs.wav"));
}
} // namespace tarnwick::test
