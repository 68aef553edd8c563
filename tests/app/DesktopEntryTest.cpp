#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick::test
{
namespace
{
/** Runs scripts/install-desktop-entry for the binary with its data folder in the test's own. */
bool installEntry (const juce::File& dataHome, const juce::String& binary)
{
    const auto script = juce::File (TARNWICK_TEST_SOURCE_DIR)
                            .getSiblingFile ("scripts")
                            .getChildFile ("install-desktop-entry");
    juce::ChildProcess process;
    if (!process.start ({"/usr/bin/env", "XDG_DATA_HOME=" + dataHome.getFullPathName(),
                         script.getFullPathName(), binary}))
        return false;
    process.readAllProcessOutput();
    return process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
}

juce::String valueOf (const juce::StringArray& lines, const juce::String& key)
{
    for (const auto& line : lines)
        if (line.startsWith (key + "="))
            return line.fromFirstOccurrenceOf ("=", false, false);
    return {};
}
} // namespace

TEST (DesktopEntry, theLauncherStartsThisBuildWithTheIconAndTheFiles)
{
    TemporaryFolder folder;
    const auto dataHome = folder.child ("share");
    ASSERT_TRUE (installEntry (dataHome, "/opt/my builds/100% \"fresh\"/Tarnwick"));

    const auto entry = dataHome.getChildFile ("applications").getChildFile ("Tarnwick.desktop");
    const auto lines = juce::StringArray::fromLines (entry.loadFileAsString());
    EXPECT_EQ (lines[0], "[Desktop Entry]");
    EXPECT_EQ (valueOf (lines, "Type"), "Application");
    EXPECT_EQ (valueOf (lines, "Name"), "Tarnwick");
    EXPECT_EQ (valueOf (lines, "StartupWMClass"), "Tarnwick")
        << "the window's class, so the launcher finds it";
    // Quoted, with the quote escaped and the backslash doubled by the file's
    // own rules, the percent sign doubled; %F hands over the files to open.
    EXPECT_EQ (valueOf (lines, "Exec"), "\"/opt/my builds/100%% \\\\\"fresh\\\\\"/Tarnwick\" %F");

    EXPECT_EQ (valueOf (lines, "Icon"), "tarnwick");
    const auto icon =
        juce::ImageFileFormat::loadFrom (dataHome.getChildFile ("icons/hicolor/256x256/apps/tarnwick.png"));
    EXPECT_EQ (icon.getWidth(), 256) << "an icon of the size its folder says";
    EXPECT_EQ (icon.getHeight(), 256);

    // Installing again replaces the entry.
    ASSERT_TRUE (installEntry (dataHome, "/usr/games/Tarnwick"));
    EXPECT_EQ (valueOf (juce::StringArray::fromLines (entry.loadFileAsString()), "Exec"),
               "\"/usr/games/Tarnwick\" %F");
}
} // namespace tarnwick::test
