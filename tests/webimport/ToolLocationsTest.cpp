/*
 * Checks where helper programs such as yt-dlp and deno are looked up, which copies are refused,
 * and how a copy's path is turned into the name of its source. The tests build their folders and
 * scripts in a temporary folder, and the fixture points HOME, XDG_DATA_HOME and PATH into it
 * before a test body runs. Lookups depend on permission bits, so a test makes the tool folder
 * private first and then loosens single bits. The test of sources also reads the real
 * /usr/bin/yt-dlp, so it needs that package installed.
 */
#include "webimport/ToolLocations.h"

#include "platform/ToolFiles.h"
#include "support/TemporaryFolder.h"
#include "webimport/FakeTools.h"

#include <gtest/gtest.h>

namespace tarnwick
{
namespace
{
class ToolLocations : public testing::Test
{
protected:
    juce::File tools() const { return folder.child ("data/Tarnwick/Tools"); }
    juce::String bin (const juce::String& name) const { return folder.child (name).getFullPathName(); }

    // Must stay the first member: members are built in declaration order, and the three
    // environment values below are computed from this folder.
    test::TemporaryFolder folder;
    test::ScopedEnvironment home{"HOME", folder.child ("home").getFullPathName()};
    test::ScopedEnvironment data{"XDG_DATA_HOME", folder.child ("data").getFullPathName()};
    // Gives four entries: a, an empty one, the relative one and b. Both a and b are absolute paths
    // in the temporary folder, but neither exists until a test creates it.
    test::ScopedEnvironment path{"PATH", bin ("a") + "::relative:" + bin ("b")};
};

TEST_F (ToolLocations, theToolFolderIsPerUserData)
{
    EXPECT_EQ (toolsFolder(), tools());
    ::unsetenv ("XDG_DATA_HOME");
    // Without XDG_DATA_HOME the data folder falls back to .local/share under HOME, which is the
    // default of the XDG standard.
    EXPECT_EQ (toolsFolder(), folder.child ("home/.local/share/Tarnwick/Tools"));
}

TEST_F (ToolLocations, findsTheToolFolderFirstThenThePath)
{
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    test::writeFakeYtDlp (tools().getChildFile ("yt-dlp"));
    test::writeFakeYtDlp (folder.child ("b/yt-dlp"));
    folder.child ("a/yt-dlp").createDirectory();

    EXPECT_EQ (findTool ("yt-dlp", tools()), tools().getChildFile ("yt-dlp").getFullPathName());

    tools().getChildFile ("yt-dlp").deleteFile();
    // A folder of that name is skipped; so is the relative entry.
    EXPECT_EQ (findTool ("yt-dlp", tools()), bin ("b/yt-dlp"));
    // No deno exists anywhere yet, and the answer for that is an empty string. The script written
    // next is found in home/.deno/bin although PATH doesn't list that folder.
    EXPECT_EQ (findTool ("deno", tools()), "");

    test::writeScript (folder.child ("home/.deno/bin/deno"), "exit 0");
    EXPECT_EQ (findTool ("deno", tools()), bin ("home/.deno/bin/deno"));
}

TEST_F (ToolLocations, aToolFolderOrAProgramOthersCanChangeIsNotTrusted)
{
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    const auto own = test::writeFakeYtDlp (tools().getChildFile ("yt-dlp"));

    // The folder is still private here, so this one added bit on the program is enough to have it
    // refused. No other yt-dlp is on PATH, so the result is empty.
    std::filesystem::permissions (own.getFullPathName().toStdString(), std::filesystem::perms::group_write,
                                  std::filesystem::perm_options::add);
    EXPECT_EQ (findTool ("yt-dlp", tools()), "");

    // Without the add option this replaces all the bits, which undoes the group write. The next
    // refusal is therefore due to the folder alone.
    std::filesystem::permissions (own.getFullPathName().toStdString(), std::filesystem::perms::owner_all);
    std::filesystem::permissions (tools().getFullPathName().toStdString(),
                                  std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    EXPECT_EQ (findTool ("yt-dlp", tools()), "");

    // Others may look into it and run what is there, but not change it.
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    std::filesystem::permissions (tools().getFullPathName().toStdString(),
                                  std::filesystem::perms::others_read | std::filesystem::perms::others_exec |
                                      std::filesystem::perms::group_read | std::filesystem::perms::group_exec,
                                  std::filesystem::perm_options::add);
    EXPECT_EQ (findTool ("yt-dlp", tools()), own.getFullPathName());
    // Adds to the read and execute bits set above, so group write is the one difference between
    // the accepted folder and the refused one.
    std::filesystem::permissions (tools().getFullPathName().toStdString(), std::filesystem::perms::group_write,
                                  std::filesystem::perm_options::add);
    EXPECT_EQ (findTool ("yt-dlp", tools()), "");

    // Making it private again closes the folder.
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    EXPECT_EQ (findTool ("yt-dlp", tools()), own.getFullPathName());
}

TEST_F (ToolLocations, theChildSearchPathPutsTheToolFoldersFirstEachOnce)
{
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    folder.child ("home/.local/bin").createDirectory();
    // Overrides the fixture's PATH for this test. Of its entries, the relative and the empty one
    // are dropped, the second a is dropped as a duplicate, and home/.local/bin moves ahead of a
    // although PATH lists it later.
    test::ScopedEnvironment repeated ("PATH",
                                      bin ("a") + ":relative:" + bin ("home/.local/bin") + "::" + bin ("a"));

    EXPECT_EQ (toolSearchPath (tools()),
               tools().getFullPathName() + ":" + bin ("home/.local/bin") + ":" + bin ("a"));
}

TEST_F (ToolLocations, originsOfAYtDlp)
{
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    const auto own = test::writeFakeYtDlp (tools().getChildFile ("yt-dlp"));
    const auto elsewhere = test::writeFakeYtDlp (folder.child ("b/yt-dlp"));

    const auto venv = folder.child ("venv");
    venv.createDirectory();
    // This file beside bin is what a Python virtual environment has at its root; the copy in b has
    // nothing like it and counts as "path".
    venv.getChildFile ("pyvenv.cfg").replaceWithText ("home = /usr/bin\n", false, false, "\n");
    const auto inVenv = test::writeFakeYtDlp (venv.getChildFile ("bin/yt-dlp"));

    const auto userPrefix = folder.child ("home/.local");
    // The package folder under the same prefix as bin/yt-dlp accompanies the second "pip" case,
    // which has no pyvenv.cfg.
    userPrefix.getChildFile ("lib/python3.11/site-packages/yt_dlp").createDirectory();
    const auto userPip = test::writeFakeYtDlp (userPrefix.getChildFile ("bin/yt-dlp"));

    EXPECT_EQ (toolSourceName (own.getFullPathName(), tools()), "tarnwick");
    EXPECT_EQ (toolSourceName (elsewhere.getFullPathName(), tools()), "path");
    EXPECT_EQ (toolSourceName (inVenv.getFullPathName(), tools()), "pip");
    EXPECT_EQ (toolSourceName (userPip.getFullPathName(), tools()), "pip");

    ASSERT_TRUE (juce::File ("/usr/bin/yt-dlp").existsAsFile())
        << "scripts/install-deps installs Debian's yt-dlp";
    EXPECT_EQ (toolSourceName ("/usr/bin/yt-dlp", tools()), "debian");
    EXPECT_TRUE (isDebianPackagePath ("/usr/bin/yt-dlp"));
    EXPECT_FALSE (isDebianPackagePath (elsewhere.getFullPathName()));
}

TEST_F (ToolLocations, theInterpreterOfAScript)
{
    // An unusual name, so that a python installed on the machine can't answer in place of the
    // script in a.
    test::writeScript (folder.child ("a/python9"), "exit 0");
    const auto direct = folder.child ("direct");
    direct.replaceWithText ("#!/bin/sh\nexit 0\n", false, false, "\n");
    const auto viaEnv = folder.child ("env");
    viaEnv.replaceWithText ("#!/usr/bin/env python9\n", false, false, "\n");
    const auto missing = folder.child ("missing");
    missing.replaceWithText ("#!/nowhere/python3\n", false, false, "\n");
    const auto binary = folder.child ("binary");
    // The literal is split because E is a hex digit: written in one piece, the escape would run on
    // past 7f.
    binary.replaceWithText ("\x7f"
                            "ELF",
                            false, false, "\n");

    EXPECT_EQ (scriptInterpreter (direct, {}), "/bin/sh");
    EXPECT_EQ (scriptInterpreter (viaEnv, bin ("a")), bin ("a/python9"));
    // The same script gives an empty answer once the search path is b, so env lines are resolved
    // through the path handed in.
    EXPECT_EQ (scriptInterpreter (viaEnv, bin ("b")), "");
    EXPECT_EQ (scriptInterpreter (missing, {}), "");
    EXPECT_EQ (scriptInterpreter (binary, {}), "");
}
} // namespace
} // namespace tarnwick
