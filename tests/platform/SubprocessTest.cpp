/*
 * Runs small shell scripts and unusable files through Subprocess to check starting, reading,
 * waiting and ending. A start either gives a process or returns null with an errno value. The
 * tests drain its output until read reports the end and then take the exit from wait, which tells
 * an exit code from a signal. One test also follows a grandchild through /proc to see that ending
 * the group reaches it.
 */
#include "platform/Subprocess.h"

#include "support/TemporaryFolder.h"
#include "webimport/FakeTools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace tarnwick::platform
{
namespace
{
std::unique_ptr<Subprocess> startShell (const juce::String& script, int& error)
{
    Subprocess::Options options;
    options.arguments = {"/bin/sh", "-c", script};
    return Subprocess::start (options, error);
}

// read appends to the string and returns false once there is no more to come; until then the loop
// simply asks again.
std::string readAll (Subprocess& process)
{
    std::string bytes;
    while (process.read (bytes, 100))
    {
    }
    return bytes;
}

/** Alive and not merely a zombie waiting for whoever adopted it to reap it. */
bool processExists (int pid)
{
    // The program name stands in parentheses and may itself contain spaces or a bracket, so the
    // state is looked up after the last ")": "12 (a) b) S 1" gives "S". A process that is gone has
    // no such file and gives an empty text.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isNotEmpty() && !stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('Z');
}

TEST (Subprocess, reportsTheErrorOfAStartThatFails)
{
    test::TemporaryFolder folder;
    const auto notExecutable = folder.child ("plain");
    notExecutable.replaceWithText ("text", false, false, "\n");
    const auto notAProgram = folder.child ("garbage");
    notAProgram.replaceWithText ("\x01\x02\x03 not a program", false, false, "\n");
    // With execute permission the start gets as far as the file's contents and fails with ENOEXEC.
    // The plain file, left without it, already fails with EACCES.
    std::filesystem::permissions (notAProgram.getFullPathName().toStdString(),
                                  std::filesystem::perms::owner_all);

    const struct
    {
        juce::String program;
        int error;
    } cases[] = {
        {folder.child ("missing").getFullPathName(), ENOENT},
        {notExecutable.getFullPathName(), EACCES},
        {notAProgram.getFullPathName(), ENOEXEC},
        {"no-such-program-anywhere", ENOENT},
    };

    for (const auto& c : cases)
    {
        Subprocess::Options options;
        options.arguments = {c.program};
        int error = 0;
        EXPECT_EQ (Subprocess::start (options, error), nullptr) << c.program;
        EXPECT_EQ (error, c.error) << c.program;
    }
}

TEST (Subprocess, capturesBothStreamsAndTellsExitCodeFromSignal)
{
    int error = 0;
    auto process = startShell ("echo out; echo err >&2; exit 3", error);
    ASSERT_NE (process, nullptr);
    const auto output = readAll (*process);
    const auto exit = process->wait();

    EXPECT_NE (output.find ("out\n"), std::string::npos);
    EXPECT_NE (output.find ("err\n"), std::string::npos);
    EXPECT_TRUE (exit.exited);
    EXPECT_EQ (exit.exitCode, 3);

    auto killed = startShell ("kill -9 $$", error);
    ASSERT_NE (killed, nullptr);
    const auto end = killed->wait();
    EXPECT_FALSE (end.exited);
    EXPECT_EQ (end.signal, SIGKILL);
}

TEST (Subprocess, readsNothingFromStandardInput)
{
    int error = 0;
    // cat ends only at the end of its input, so "done" appears only if standard input is empty
    // from the start.
    auto process = startShell ("cat; echo done", error);
    ASSERT_NE (process, nullptr);
    EXPECT_EQ (readAll (*process), "done\n");
    EXPECT_EQ (process->wait().exitCode, 0);
}

TEST (Subprocess, endingTheGroupAlsoEndsWhatTheChildStarted)
{
    int error = 0;
    // The shell prints the process id of its background sleep, then loops so that it is still
    // alive when the group is ended. An ignored signal stays ignored in started programs, so
    // SIGTERM does not end the sleep either.
    auto process = startShell ("trap '' TERM; sleep 60 & echo $!; while true; do sleep 1; done", error);
    ASSERT_NE (process, nullptr);

    std::string bytes;
    // Reads up to the newline, so that stoi gets the whole number and not the first digits of it.
    while (bytes.find ('\n') == std::string::npos && process->read (bytes, 100))
    {
    }
    const auto grandchild = std::stoi (bytes);
    ASSERT_TRUE (processExists (grandchild));

    // The shell ignores SIGTERM, so only the SIGKILL after the grace time ends it.
    process->endGroup (200);
    const auto exit = process->wait();
    EXPECT_EQ (exit.signal, SIGKILL);

    // wait covers only the shell. The grandchild is reaped by another process, so it gets up to
    // about a second to disappear.
    for (int i = 0; i < 100 && processExists (grandchild); ++i)
        juce::Thread::sleep (10);
    EXPECT_FALSE (processExists (grandchild));
}

TEST (Subprocess, findsProgramsOnAbsolutePathEntriesOnly)
{
    test::TemporaryFolder folder;
    test::writeScript (folder.child ("bin/tool"), "exit 0");
    const auto absolute = folder.child ("bin").getFullPathName();

    EXPECT_EQ (findProgramOnPath ("tool", "relative/bin:" + absolute), absolute + "/tool");
    EXPECT_EQ (findProgramOnPath ("tool", "bin"), juce::String());
    // An absolute program name comes back unchanged without a search, even though nothing exists
    // at that path.
    EXPECT_EQ (findProgramOnPath ("/x/tool", {}), "/x/tool");
}
} // namespace
} // namespace tarnwick::platform
