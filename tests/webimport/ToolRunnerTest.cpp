/*
 * Starts small shell scripts through runProcess and runTool and checks what comes back when they
 * finish, run out of time, are stopped, are killed or can't start. runTool reports these endings
 * as separate fields of a result, while runProcess folds them into an exit code, such as 124 for
 * the time limit. The last tests check how raw output bytes become clean text, first through
 * decodeOutput directly and then through a whole run.
 */
#include "webimport/ToolRunner.h"

#include "support/TemporaryFolder.h"
#include "webimport/FakeTools.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tarnwick
{
namespace
{
class ToolRunner : public testing::Test
{
protected:
    // Writes the body to a new file and returns its path. The counter gives tool-1, tool-2 and so
    // on, so a second script in a test doesn't overwrite the first.
    juce::String script (const juce::String& body) const
    {
        return test::writeScript (folder.child ("tool-" + juce::String (++count)), body).getFullPathName();
    }

    test::TemporaryFolder folder;
    // Mutable because script() is const and still has to count.
    mutable int count = 0;
};

TEST_F (ToolRunner, returnsAllOutputInOrderWithTheExitCode)
{
    const auto tool = script ("i=0; while [ $i -lt 1000 ]; do printf '%09d\\n' $i; i=$((i+1)); done; exit 4");
    int exitCode = 1;
    const auto output = runProcess ({tool}, 20000, &exitCode, nullptr);

    // 1000 lines of nine digits and a line end make 10 characters each, so 10000 in total.
    ASSERT_EQ (output.length(), 10000);
    EXPECT_TRUE (output.startsWith ("000000000\n000000001\n"));
    EXPECT_TRUE (output.endsWith ("000000999\n"));
    EXPECT_EQ (exitCode, 4);
}

TEST_F (ToolRunner, takesStandardErrorAsOutput)
{
    // The script's exit code is that of echo, which is 0. The word ERROR in the output doesn't
    // make the run a failure at this level.
    const auto result = runTool ({script ("echo 'ERROR: only here' >&2")}, 20000);
    EXPECT_EQ (result.output, "ERROR: only here\n");
    EXPECT_TRUE (result.succeeded());
}

TEST_F (ToolRunner, decodesACharacterSplitAcrossWrites)
{
    // "é" is C3 A9; the two bytes reach the pipe a quarter of a second apart.
    const auto result = runTool ({script ("printf 'caf\\303'; sleep 0.25; printf '\\251\\n'")}, 20000);
    EXPECT_EQ (result.output, juce::String::fromUTF8 ("caf\xc3\xa9\n"));
}

TEST_F (ToolRunner, endsASilentToolAtItsLimitAsAFailure)
{
    const auto tool = script ("echo started; sleep 30");
    const auto result = runTool ({tool}, 1000);

    EXPECT_TRUE (result.timedOut);
    EXPECT_FALSE (result.succeeded());
    // What was printed before the limit is kept, although the run counts as failed.
    EXPECT_EQ (result.output, "started\n");
    EXPECT_TRUE (result.abnormalEndText().contains ("too long"));

    int exitCode = 0;
    runProcess ({tool}, 500, &exitCode, nullptr);
    EXPECT_EQ (exitCode, 124);
}

TEST_F (ToolRunner, aStopRequestEndsTheToolAndWhatItStartedAtOnce)
{
    // The tool hands its work to a child and waits far longer than any test.
    const auto started = folder.child ("started");
    // The shell writes the process id of its background sleep to the file, then waits for it. That
    // id is how the test can check on the grandchild afterwards.
    const auto tool = script ("/bin/sleep 600 & echo $! > '" + started.getFullPathName() + "'; wait");
    // The stop question answers true once the file has content. Checking that it exists isn't
    // enough, because the shell creates it before echo writes the id.
    const auto result =
        runTool ({tool}, 600000, {}, [&started] { return started.existsAsFile() && started.getSize() > 0; });

    EXPECT_TRUE (result.stopped);
    EXPECT_FALSE (result.timedOut);
    EXPECT_FALSE (result.succeeded());
    EXPECT_EQ (result.abnormalEndText(), "It was stopped before it finished.");

    const auto grandchild = started.loadFileAsString().trim().getIntValue();
    ASSERT_GT (grandchild, 0);
    // The grandchild may take a moment to disappear after the run returns, so this polls for up to
    // 200 times 10 ms, or two seconds.
    for (int i = 0; i < 200 && test::processIsAlive (grandchild); ++i)
        juce::Thread::sleep (10);
    EXPECT_FALSE (test::processIsAlive (grandchild));

    int exitCode = 0;
    // Here the stop is requested from the first question on. The code starts at 0, so a run that
    // left it alone would fail the check.
    runProcess ({tool}, 600000, &exitCode, nullptr, {}, [] { return true; });
    EXPECT_NE (exitCode, 0);
}

TEST_F (ToolRunner, aKilledToolIsNeverASuccess)
{
    const auto result = runTool ({script ("echo partial; kill -9 $$")}, 20000);
    EXPECT_EQ (result.signal, 9);
    EXPECT_FALSE (result.succeeded());
    EXPECT_EQ (result.abnormalEndText(), "It was stopped by signal 9 (SIGKILL).");

    int exitCode = 0;
    runProcess ({script ("kill -9 $$")}, 20000, &exitCode, nullptr);
    // 128 plus the signal number 9, as shells report it.
    EXPECT_EQ (exitCode, 137);
}

TEST_F (ToolRunner, aFailedStartLeavesTheExitCodeAndNamesTheReason)
{
    const auto notAProgram = folder.child ("yt-dlp");
    notAProgram.replaceWithText ("\x7f not a program", false, false, "\n");
    // The file needs its execute bit, or the start would fail for lack of permission instead of
    // for its content.
    std::filesystem::permissions (notAProgram.getFullPathName().toStdString(),
                                  std::filesystem::perms::owner_all);

    // No process runs in the next call, so this value must survive it; a caller can't tell a
    // failed start from the exit code and has to look at launchError.
    int exitCode = 1;
    juce::String launchError;
    EXPECT_EQ (runProcess ({folder.child ("missing").getFullPathName()}, 1000, &exitCode, &launchError), "");
    EXPECT_EQ (exitCode, 1);
    EXPECT_TRUE (launchError.startsWith ("The system couldn't find the yt-dlp file"));
    EXPECT_TRUE (launchError.endsWith (" (error ENOENT)"));

    runProcess ({notAProgram.getFullPathName()}, 1000, &exitCode, &launchError);
    EXPECT_TRUE (launchError.startsWith ("That yt-dlp isn't a program this computer can run."));

    EXPECT_TRUE (launchErrorText (EACCES).contains ("permission denied"));
    // A number without its own text falls back to the general sentence.
    EXPECT_TRUE (launchErrorText (12345).startsWith ("The system couldn't start yt-dlp."));
}

TEST (ToolOutput, isDecodedCheckedAndWithoutTerminalCodesOrControlCharacters)
{
    const struct
    {
        // Raw bytes, which needn't be valid UTF-8: the lone cb in the last case becomes the
        // replacement character. The pair c2 9b is the one-character form of ESC [, so the 2J
        // after it goes too. Some literals are split so that a hex escape doesn't swallow the
        // letter or digit that follows.
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"\x1b[31mred\x1b[0m and \x1b[1;32mgreen\x1b[m\n", "red and green\n"},
        {"\x1b]0;window title\x07" "after\x1b]8;;https://x\x1b\\link\x1b]8;;\x1b\\", "afterlink"},
        {"bell\x07 back\x08space\x7f del\r\n", "bell backspace del\n"},
        {"tab\tkept\nline\n", "tab\tkept\nline\n"},
        {"\xc2\x9b" "2Jc1 \xc2\x85" "next", "c1 next"},
        {"\x1bMx\x1b", "x"},
        {"[download]  50.0%\xcb", "[download]  50.0%\xef\xbf\xbd"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        EXPECT_EQ (decodeOutput (c.bytes), juce::String::fromUTF8 (c.shown));
    }
}

TEST_F (ToolRunner, aToolsEscapeCodesNeverReachItsOutput)
{
    const auto result = runTool ({script ("printf '\\033[1;31mERROR:\\033[0m no\\a\\n'")}, 5000);
    EXPECT_EQ (result.output, "ERROR: no\n");
}

} // namespace
} // namespace tarnwick
