/*
 * Checks how a path becomes a file URI, how a text is handed to the desktop's opener, and how a
 * file is revealed in the file manager. The tests that use the fixture put fake programs in place
 * of xdg-open, x-www-browser and gdbus, call the platform function, then compare the arguments the
 * fake received with the expected list. A launch carries on apart from the calling thread, so a
 * check that a program did not run comes after a pause. Process ids from the fakes show whether
 * finished children were collected.
 */
#include "platform/DesktopLaunch.h"
#include "support/FakePrograms.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarnwick::test
{
namespace
{
class FakeDesktop : public ::testing::Test
{
protected:
    FakePrograms fakes;
};
} // namespace

TEST (DesktopLaunch, fileUrisEscapeEverythingButUnreservedCharactersAndSlashes)
{
    struct Case
    {
        const char* path;
        const char* uri;
    };
    // Escaping works on UTF-8 bytes, not characters: the two bytes c3 a9 in the last path become
    // %C3%A9, while its tilde, underscore, hyphen and dot stay as they are.
    const Case cases[] = {
        {"/home/me/Media/Take Five.wav", "file:///home/me/Media/Take%20Five.wav"},
        {"/tmp/it's #1 (100%).wav", "file:///tmp/it%27s%20%231%20%28100%25%29.wav"},
        {"/tmp/a\"b\\c'],[d", "file:///tmp/a%22b%5Cc%27%5D%2C%5Bd"},
        {"/tmp/caf\xc3\xa9~x_y-z.mp3", "file:///tmp/caf%C3%A9~x_y-z.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (platform::fileUri (juce::File (juce::String::fromUTF8 (c.path))), c.uri) << c.path;
}

TEST_F (FakeDesktop, aHostileTextReachesTheOpenerAsOneArgumentAndRunsNothing)
{
    fakes.makeFake ("xdg-open", 0);
    const auto marker = fakes.folder.child ("pwned");
    // Holds several ways for a shell to run a command: $(...), backticks, a semicolon and a pipe.
    // Had a shell interpreted the text, one of the touch commands could have created the marker
    // file.
    const auto text = "https://example.invalid/?q=$(touch " + marker.getFullPathName() + ")&x=`touch " +
                      marker.getFullPathName() + "` \"quoted\" 'single'; touch " + marker.getFullPathName() +
                      " | cat";

    ASSERT_TRUE (platform::openWithDefaultApplication (text));

    const auto arguments = fakes.argumentsOf ("xdg-open");
    ASSERT_TRUE (arguments.has_value());
    // The expected array has one element, so a text split at its spaces or stripped of its quotes
    // fails here.
    EXPECT_EQ (*arguments, juce::StringArray (text));
    EXPECT_FALSE (marker.exists());

    const auto [pid, session] = fakes.idsOf ("xdg-open");
    // A process that leads its own session has a session id equal to its process id.
    EXPECT_EQ (session, pid) << "runs in a session of its own";
    EXPECT_TRUE (fakes.reaped (pid)) << "no zombie is left behind";
}

TEST_F (FakeDesktop, aFailingOpenerFallsBackToTheBrowser)
{
    fakes.makeFake ("xdg-open", 4);
    fakes.makeFake ("x-www-browser", 0);

    ASSERT_TRUE (platform::openWithDefaultApplication ("/tmp/some file.pdf"));

    const auto arguments = fakes.argumentsOf ("x-www-browser");
    ASSERT_TRUE (arguments.has_value());
    EXPECT_EQ (*arguments, juce::StringArray ("/tmp/some file.pdf"));
    // Both children must be collected: the opener that failed as well as the browser that took
    // over.
    EXPECT_TRUE (fakes.reaped (fakes.idsOf ("xdg-open").first));
    EXPECT_TRUE (fakes.reaped (fakes.idsOf ("x-www-browser").first));
}

TEST_F (FakeDesktop, theOpenerGetsTheEnvironmentAsItWasAtTheCall)
{
    // The caller may change its environment at once (a test putting it back);
    // the opener, started on a thread of its own, must not see the change.
    fakes.bin().createDirectory();
    const auto seen = fakes.bin().getChildFile ("seen");
    const auto opener = fakes.bin().getChildFile ("xdg-open");
    // The script writes to a ".part" file and then renames it, so once "seen" exists it already
    // holds the whole value. Writing to "seen" directly would let the loop below read it while
    // still empty.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$TARNWICK_LAUNCH_PROBE\" > '" + seen.getFullPathName() +
                                ".part'\nmv '" + seen.getFullPathName() + ".part' '" + seen.getFullPathName() +
                                "'\n",
                            false, false, "\n");
    opener.setExecutePermission (true);

    ::setenv ("TARNWICK_LAUNCH_PROBE", "at the call", 1);
    ASSERT_TRUE (platform::openWithDefaultApplication ("https://example.invalid/"));
    ::setenv ("TARNWICK_LAUNCH_PROBE", "changed after it", 1);

    // Waits at most 1000 times 10 ms, about ten seconds, and stops as soon as the file appears.
    for (int i = 0; i < 1000 && !seen.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    ::unsetenv ("TARNWICK_LAUNCH_PROBE");
    EXPECT_EQ (seen.loadFileAsString(), "at the call");
}

TEST_F (FakeDesktop, aTextThatWouldBeReadAsAnOptionIsRefused)
{
    fakes.makeFake ("xdg-open", 0);

    EXPECT_FALSE (platform::openWithDefaultApplication ("--help"));
    // An empty text is refused too, not only one that starts with a dash.
    EXPECT_FALSE (platform::openWithDefaultApplication ({}));
    juce::Thread::sleep (200);
    EXPECT_FALSE (fakes.ran ("xdg-open"));
}

TEST_F (FakeDesktop, revealingAsksTheFileManagerToShowTheFileByItsUri)
{
    fakes.makeFake ("gdbus", 0);
    fakes.makeFake ("xdg-open", 0);
    // The quotes and brackets in this name would end the quoted string inside the list passed to
    // gdbus. In the URI they become %27, %5B and %5D, so the list keeps its single element.
    const auto file = fakes.folder.child ("Media").getChildFile ("Blue in Green ['live'].wav");

    platform::revealInFileManager (file);

    const auto arguments = fakes.argumentsOf ("gdbus");
    ASSERT_TRUE (arguments.has_value());
    // ShowItems takes a list of URIs and a startup id; the last, empty argument is that id and has
    // to be passed even though it is blank.
    const juce::StringArray expected{"call",
                                     "--session",
                                     "--dest",
                                     "org.freedesktop.FileManager1",
                                     "--object-path",
                                     "/org/freedesktop/FileManager1",
                                     "--method",
                                     "org.freedesktop.FileManager1.ShowItems",
                                     "['" + platform::fileUri (file) + "']",
                                     ""};
    EXPECT_EQ (*arguments, expected);
    EXPECT_TRUE (fakes.reaped (fakes.idsOf ("gdbus").first));
    juce::Thread::sleep (200);
    EXPECT_FALSE (fakes.ran ("xdg-open")) << "no fallback after a success";
}

TEST_F (FakeDesktop, withoutAFileManagerServiceTheFolderOpens)
{
    // The failing gdbus makes the reveal fall back to xdg-open, which gets the parent folder as a
    // plain path, not the file and not a URI.
    fakes.makeFake ("gdbus", 1);
    fakes.makeFake ("xdg-open", 0);
    const auto file = fakes.folder.child ("Media").getChildFile ("So What.wav");

    platform::revealInFileManager (file);

    const auto arguments = fakes.argumentsOf ("xdg-open");
    ASSERT_TRUE (arguments.has_value());
    EXPECT_EQ (*arguments, juce::StringArray (file.getParentDirectory().getFullPathName()));
}

TEST (DesktopLaunch, aProgramThatIsNotThereCountsAsAFailure)
{
    juce::WaitableEvent done;
    // Starts as true, so the final check passes only if the callback really reported false.
    std::atomic<bool> succeeded{true};
    platform::runFirstThatSucceeds ({{"tarnwick-no-such-program-" + juce::Uuid().toString()}},
                                    [&] (bool ok)
                                    {
                                        succeeded = ok;
                                        done.signal();
                                    });
    ASSERT_TRUE (done.wait (10000));
    EXPECT_FALSE (succeeded.load());
}
} // namespace tarnwick::test
