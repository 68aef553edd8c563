#include "platform/DesktopLaunch.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarnwick::test
{
namespace
{
/** A folder of fake desktop programs put first on PATH for one test. Each fake
    writes its arguments (NUL-separated) to NAME.args, its process id and its
    session id to NAME.ids, and exits with the status it was made with. */
class FakePrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        setenv ("PATH", (bin().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    void TearDown() override { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::File bin() const { return folder.child ("bin"); }

    void makeFake (const juce::String& name, int exitStatus)
    {
        bin().createDirectory();
        const auto script = bin().getChildFile (name);
        const auto record = bin().getChildFile (name).getFullPathName();
        script.replaceWithText ("#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                    record +
                                    ".part'\n"
                                    "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > '" +
                                    record +
                                    ".ids'\n"
                                    "mv '" +
                                    record + ".part' '" + record + ".args'\n" + "exit " +
                                    juce::String (exitStatus) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    /** The arguments the fake was given, once it ran; nothing after a wait of 10 s. */
    std::optional<juce::StringArray> argumentsOf (const juce::String& name) const
    {
        const auto record = bin().getChildFile (name + ".args");
        for (int i = 0; i < 1000 && !record.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        if (!record.existsAsFile())
            return std::nullopt;

        juce::MemoryBlock bytes;
        record.loadFileAsData (bytes);
        juce::StringArray arguments;
        const auto* data = static_cast<const char*> (bytes.getData());
        size_t start = 0;
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (data[i] == '\0')
            {
                arguments.add (juce::String::fromUTF8 (data + start, (int)(i - start)));
                start = i + 1;
            }
        return arguments;
    }

    bool ran (const juce::String& name) const { return bin().getChildFile (name + ".ids").existsAsFile(); }

    /** The fake's process id and its session's. */
    std::pair<int, int> idsOf (const juce::String& name) const
    {
        juce::StringArray ids;
        ids.addTokens (bin().getChildFile (name + ".ids").loadFileAsString(), " \n", "");
        ids.removeEmptyStrings();
        return ids.size() == 2 ? std::pair (ids[0].getIntValue(), ids[1].getIntValue()) : std::pair (0, -1);
    }

    /** True once the process is gone, not left behind as a zombie. */
    static bool reaped (int pid)
    {
        const auto status = juce::File ("/proc/" + juce::String (pid) + "/stat");
        for (int i = 0; i < 1000 && status.exists(); ++i)
            juce::Thread::sleep (10);
        return !status.exists();
    }

    TemporaryFolder folder;
    juce::String oldPath;
};
} // namespace

TEST (DesktopLaunch, fileUrisEscapeEverythingButUnreservedCharactersAndSlashes)
{
    struct Case
    {
        const char* path;
        const char* uri;
    };
    const Case cases[] = {
        {"/home/me/Media/Take Five.wav", "file:///home/me/Media/Take%20Five.wav"},
        {"/tmp/it's #1 (100%).wav", "file:///tmp/it%27s%20%231%20%28100%25%29.wav"},
        {"/tmp/a\"b\\c'],[d", "file:///tmp/a%22b%5Cc%27%5D%2C%5Bd"},
        {"/tmp/caf\xc3\xa9~x_y-z.mp3", "file:///tmp/caf%C3%A9~x_y-z.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (platform::fileUri (juce::File (juce::String::fromUTF8 (c.path))), c.uri) << c.path;
}

TEST_F (FakePrograms, aHostileTextReachesTheOpenerAsOneArgumentAndRunsNothing)
{
    makeFake ("xdg-open", 0);
    const auto marker = folder.child ("pwned");
    const auto text = "https://example.invalid/?q=$(touch " + marker.getFullPathName() + ")&x=`touch " +
                      marker.getFullPathName() + "` \"quoted\" 'single'; touch " + marker.getFullPathName() +
                      " | cat";

    ASSERT_TRUE (platform::openWithDefaultApplication (text));

    const auto arguments = argumentsOf ("xdg-open");
    ASSERT_TRUE (arguments.has_value());
    EXPECT_EQ (*arguments, juce::StringArray (text));
    EXPECT_FALSE (marker.exists());

    const auto [pid, session] = idsOf ("xdg-open");
    EXPECT_EQ (session, pid) << "runs in a session of its own";
    EXPECT_TRUE (reaped (pid)) << "no zombie is left behind";
}

TEST_F (FakePrograms, aFailingOpenerFallsBackToTheBrowser)
{
    makeFake ("xdg-open", 4);
    makeFake ("x-www-browser", 0);

    ASSERT_TRUE (platform::openWithDefaultApplication ("/tmp/some file.pdf"));

    const auto arguments = argumentsOf ("x-www-browser");
    ASSERT_TRUE (arguments.has_value());
    EXPECT_EQ (*arguments, juce::StringArray ("/tmp/some file.pdf"));
    EXPECT_TRUE (reaped (idsOf ("xdg-open").first));
    EXPECT_TRUE (reaped (idsOf ("x-www-browser").first));
}

TEST_F (FakePrograms, aTextThatWouldBeReadAsAnOptionIsRefused)
{
    makeFake ("xdg-open", 0);

    EXPECT_FALSE (platform::openWithDefaultApplication ("--help"));
    EXPECT_FALSE (platform::openWithDefaultApplication ({}));
    juce::Thread::sleep (200);
    EXPECT_FALSE (ran ("xdg-open"));
}

TEST_F (FakePrograms, revealingAsksTheFileManagerToShowTheFileByItsUri)
{
    makeFake ("gdbus", 0);
    makeFake ("xdg-open", 0);
    const auto file = folder.child ("Media").getChildFile ("Blue in Green ['live'].wav");

    platform::revealInFileManager (file);

    const auto arguments = argumentsOf ("gdbus");
    ASSERT_TRUE (arguments.has_value());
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
    EXPECT_TRUE (reaped (idsOf ("gdbus").first));
    juce::Thread::sleep (200);
    EXPECT_FALSE (ran ("xdg-open")) << "no fallback after a success";
}

TEST_F (FakePrograms, withoutAFileManagerServiceTheFolderOpens)
{
    makeFake ("gdbus", 1);
    makeFake ("xdg-open", 0);
    const auto file = folder.child ("Media").getChildFile ("So What.wav");

    platform::revealInFileManager (file);

    const auto arguments = argumentsOf ("xdg-open");
    ASSERT_TRUE (arguments.has_value());
    EXPECT_EQ (*arguments, juce::StringArray (file.getParentDirectory().getFullPathName()));
}

TEST (DesktopLaunch, aProgramThatIsNotThereCountsAsAFailure)
{
    juce::WaitableEvent done;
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
