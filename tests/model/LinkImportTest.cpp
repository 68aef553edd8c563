/*
 * Takes links from text to import rows, using a local web server, scripts in place of yt-dlp and a
 * PATH set by the tests. A media link is downloaded directly; a page goes through yt-dlp from the
 * tool folder or the PATH, and without one the model asks for it or records instead. Downloads
 * land in link-* folders that an ordinary import then takes up, so linkImportBusy covers the first
 * stage and busy the second. Derived fixtures cover recording, tool jobs and problem reports.
 * Environment variables belong to the whole process, so each test must put them back.
 */
#include "model/OperationsFixture.h"
#include "platform/ToolFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestSoundServer.h"
#include "webimport/FakeTools.h"
#include "webimport/ToolLocations.h"
#include "webimport/WebSettings.h"

#include <juce_cryptography/juce_cryptography.h>

#include <nlohmann/json.hpp>

namespace tarnwick::test
{
namespace
{
using Response = TestHttpServer::Response;

/** A model with a tool folder, a PATH and a web server of the test's own. */
class LinkImport : public OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        ::setenv ("XDG_DATA_HOME", folder.child ("data").getFullPathName().toRawUTF8(), 1);
        // Made while ffmpeg is still on the PATH.
        const auto& media = TestMedia::get();
        // From here on no tool can be found, so a test that needs yt-dlp calls debianTools or
        // writes a script of its own.
        noTools();
        server.serve ("/files/clip.mp4", TestMedia::bytesOf (media.video), "video/mp4");
        server.serve ("/files/song.m4a", TestMedia::bytesOf (media.audio), "audio/mp4");
        // The name promises a video but the server sends a page, which can be noticed only after
        // the request.
        server.serve ("/files/page.mp4", "<html><body>a page</body></html>", "text/html");
        // The video address is relative, so whoever reads the page has to resolve it against the
        // page's own address.
        server.serve (
            "/page.html",
            "<html><head><title>Test Page</title></head><body><video src=\"files/clip.mp4\"></video></body>"
            "</html>",
            "text/html");
    }

    // The base class finishes first, still under the test's PATH and data folder, and only then is
    // the environment put back.
    void TearDown() override
    {
        OperationsFixture::TearDown();
        ::unsetenv ("XDG_DATA_HOME");
        ::setenv ("PATH", originalPath.c_str(), 1);
    }

    static PlayerModel::Options options()
    {
        auto o = fastOptions();
        // Notices stay for a minute, so one cannot vanish between the moment it is set and the
        // check that reads it.
        o.infoMessageLifetimeMs = 60000;
        return o;
    }

    /** A PATH on which no yt-dlp can be found. */
    void noTools() { ::setenv ("PATH", folder.child ("empty-bin").getFullPathName().toRawUTF8(), 1); }
    /** Debian's yt-dlp (and everything else in /usr/bin) on the PATH. */
    void debianTools() { ::setenv ("PATH", "/usr/bin:/bin", 1); }

    juce::File tools() const { return toolsFolder(); }

    // Covers the link stage only. The import that follows a download has its own flag, busy.
    bool waitUntilIdle()
    {
        return runUntil ([this] { return !model->linkImportBusy; }, 60000);
    }
    bool waitForReview()
    {
        // Rows alone are not enough: while busy is set, the import may still have work to do.
        return runUntil ([this] { return model->importReview.has_value() && !model->busy; }, 60000);
    }

    TestHttpServer server;
    // Read when the fixture is built, before SetUp changes PATH, and kept as a copy, since a
    // pointer from getenv need not survive a later setenv. A missing PATH becomes an empty text,
    // because a std::string cannot be built from null.
    const std::string originalPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
};

TEST_F (LinkImport, aTextThatIsNoLinkIsANotice)
{
    makeModel (makeStore(), options());
    model->importLink ("just words");
    EXPECT_EQ (model->infoMessage, juce::String ("That doesn't look like a link."));
    EXPECT_FALSE (model->linkImportBusy);
}

TEST_F (LinkImport, aMediaLinkEndsInTheImportSheet)
{
    makeModel (makeStore(), options());

    model->importLink (server.url ("/files/song.m4a"));
    // The flag and the status are set before importLink returns, so the user sees at once that
    // something is happening.
    EXPECT_TRUE (model->linkImportBusy);
    EXPECT_EQ (model->busyText, "Contacting the site");

    ASSERT_TRUE (waitForReview()) << model->infoMessage.value_or ("no notice");
    EXPECT_EQ (model->importSheetTitle, "Name Downloaded Audio");
    EXPECT_TRUE (model->busyText.isEmpty());
    ASSERT_EQ (model->importReview->size(), 1u);
    EXPECT_TRUE (juce::File (model->importReview->front().path).isAChildOf (PlayerModel::excerptsFolder()));

    model->commitImport (*model->importReview);
    model->importLink (server.url ("/files/clip.mp4"));
    ASSERT_TRUE (waitForReview());
    // The sheet's title follows what was downloaded: the same steps with a video give a different
    // one.
    EXPECT_EQ (model->importSheetTitle, "Name Downloaded Video");
}

TEST_F (LinkImport, aSecondLinkWhileOneRunsIsRefused)
{
    // 100,000 bytes in pieces of 1,000 with 20 ms between them take about two seconds, so the
    // download is still running when the second link arrives.
    server.on ("/files/slow.mp3",
               [] (const auto&)
               {
                   auto r = Response::make (200, std::string (100000, 's'), "audio/mpeg");
                   r.trickleBytes = 1000;
                   r.tricklePauseMs = 20;
                   return r;
               });
    makeModel (makeStore(), options());

    model->importLink (server.url ("/files/slow.mp3"));
    model->importLink (server.url ("/files/song.m4a"));
    EXPECT_TRUE (model->infoMessage->startsWith ("Still bringing in the last link"));

    debianTools();
    // yt-dlp is on the PATH now, so a refusal can only come from the link still running.
    model->startWebPageImport (server.url ("/page.html"), true, false);
    EXPECT_TRUE (model->infoMessage->startsWith ("Still bringing in the last link"));

    // Cancelling shows the download's own word for it and leaves nothing behind.
    model->cancelLinkImport();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (model->infoMessage, juce::String ("Cancelled."));
    EXPECT_FALSE (model->linkToolPrompt.has_value());
    // No link-* folder remains, so the part already downloaded went with its folder.
    EXPECT_EQ (
        PlayerModel::excerptsFolder().findChildFiles (juce::File::findDirectories, false, "link-*").size(),
        0);
}

TEST_F (LinkImport, aMediaLinkThatIsAPageAsksForTheToolWhenThereIsNone)
{
    makeModel (makeStore(), options());
    model->importLink (server.url ("/files/page.mp4"));
    ASSERT_TRUE (runUntil ([this] { return model->linkToolPrompt.has_value(); }));

    // The server answered with a page, so the link was handed on to yt-dlp, of which there is
    // none. The prompt keeps the link so that it can be tried again.
    EXPECT_EQ (model->linkToolPrompt->link, server.url ("/files/page.mp4"));
    // An empty failure tells this prompt apart from one shown after a yt-dlp run that went wrong.
    EXPECT_FALSE (model->linkToolPrompt->failure.has_value());
    EXPECT_TRUE (model->hasPendingPrompt());

    model->dismissLinkPrompt (true);
    EXPECT_FALSE (model->linkToolPrompt.has_value());
    // Passing true stores the refusal in the library document, where later links find it.
    EXPECT_TRUE (model->store->document().linkToolDeclined);
}

TEST_F (LinkImport, aFileLinkTheServerRefusesSaysWhatTheServerAnswered)
{
    debianTools();
    makeModel (makeStore(), options());

    // Two path segments are downloaded directly; a file right under the host is
    // a web page by its form, so yt-dlp's plain-link reader meets the refusal.
    for (const auto* path : {"/files/missing.mp3", "/missing.mp3", "/files/missing.webm"})
    {
        // The expected text is the same for each path, so the notice of the last round must go
        // before it can pass for a new one.
        model->dismissInfoMessage();
        model->importLink (server.url (path));
        ASSERT_TRUE (waitUntilIdle()) << path;
        EXPECT_EQ (model->infoMessage, juce::String ("The server answered 404 Not Found for that link.")) << path;
        EXPECT_FALSE (model->linkToolPrompt.has_value()) << path;
    }
}

TEST_F (LinkImport, downloadsTheImportSkipsGoAndSoDoThoseAnEarlierRunLeft)
{
    // Download folders are named link- and 32 hex digits, and a folder left by an earlier run
    // looks just like this.
    const auto stale = PlayerModel::excerptsFolder().getChildFile ("link-0123456789abcdef0123456789abcdef");
    ASSERT_TRUE (stale.createDirectory());
    ASSERT_TRUE (stale.getChildFile ("clip.mp4").replaceWithText ("cut off by a kill"));
    const auto other = PlayerModel::excerptsFolder().getChildFile ("excerpt.wav");
    ASSERT_TRUE (other.replaceWithText ("not a download"));

    makeModel (makeStore(), options());
    // The message loop has not run since the model was made, so the old folder is removed while
    // the model is being built.
    EXPECT_FALSE (stale.exists()) << "no pending import names it";
    EXPECT_TRUE (other.exists()) << "only download folders are removed";

    // Not sound at all: the import skips it.
    server.serve ("/files/broken.mp3", "these bytes are no sound", "audio/mpeg");
    model->importLink (server.url ("/files/broken.mp3"));
    // Both stages have to end: the download succeeds, and only the import after it finds that the
    // file is no sound.
    ASSERT_TRUE (runUntil ([this] { return !model->linkImportBusy && !model->busy; }, 60000));
    EXPECT_FALSE (model->importReview.has_value());
    EXPECT_TRUE (model->infoMessage.value_or ("").contains ("broken.mp3")) << model->infoMessage.value_or ("");
    // A skipped file has no row that could later take its folder away, so the import must remove
    // the folder itself.
    EXPECT_EQ (
        PlayerModel::excerptsFolder().findChildFiles (juce::File::findDirectories, false, "link-*").size(),
        0);
}

TEST_F (LinkImport, aWebPageGoesThroughDebiansYtDlp)
{
    debianTools();
    makeModel (makeStore(), options());
    // Stops the test here if the package is missing, instead of letting the wait below run out.
    ASSERT_EQ (model->ytDlpPath(), "/usr/bin/yt-dlp");

    model->importLink (server.url ("/page.html"));
    ASSERT_TRUE (waitForReview());
    EXPECT_EQ (model->importSheetTitle, "Name Downloaded Video");
    EXPECT_FALSE (model->linkToolPrompt.has_value());
}

TEST_F (LinkImport, failedRunsAreNumberedAndCancelsAreNot)
{
    debianTools();
    makeModel (makeStore(), options());

    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        // The last argument says that the run follows an update of yt-dlp, and the prompt must
        // carry it on. The server has no such page, so both runs fail.
        model->startWebPageImport (server.url ("/missing.html"), false, attempt == 2);
        ASSERT_TRUE (waitUntilIdle());
        ASSERT_TRUE (model->linkToolPrompt.has_value());
        // The number counts failures across runs, 1 and then 2, and does not start over with a new
        // prompt.
        EXPECT_EQ (model->linkToolPrompt->failureNumber, attempt);
        EXPECT_EQ (model->linkToolPrompt->afterUpdate, attempt == 2);
        ASSERT_TRUE (model->linkToolPrompt->failure.has_value());
        EXPECT_EQ (model->linkToolPrompt->failure->kind, YtDlpFailure::NotAvailable);
    }

    // A yt-dlp that never answers, cancelled.
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    // The script answers the version question at once, so it is accepted as a working yt-dlp, and
    // hangs on anything else. The folder has to be private, because one that others can write to
    // is not used.
    writeScript (tools().getChildFile ("yt-dlp"),
                 "[ \"$1\" = --version ] && echo 1 && exit 0; /bin/sleep 60");
    model->startWebPageImport (server.url ("/page.html"), true, false);
    // Gives the script time to start, so that the cancel meets a running process.
    runMessageLoop (200);
    model->cancelLinkImport();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (model->infoMessage, juce::String ("Cancelled."));
    // Still 2 from the loop above: a cancelled run does not count as a failure.
    EXPECT_EQ (model->linkFailureCount, 2);
    EXPECT_FALSE (model->linkToolPrompt.has_value());
}

TEST_F (LinkImport, anAudioFileBesideTheMainFileIsDropped)
{
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    const auto& media = TestMedia::get();
    // The script drops its arguments until -P is first, takes the next one as the output folder
    // and puts two files there. Their names differ only in the codec mark. It calls /bin/cp by its
    // full path because nothing is on the PATH.
    writeScript (tools().getChildFile ("yt-dlp"),
                 "[ \"$1\" = --version ] && echo 1 && exit 0\nwhile [ \"$1\" != -P ]; do shift; done\n"
                 "/bin/cp '" +
                     media.audio.getFullPathName() +
                     "' \"$2/A [tw-stream none].m4a\"\n"
                     "/bin/cp '" +
                     media.audio.getFullPathName() + "' \"$2/A [tw-stream avc1].m4a\"");
    makeModel (makeStore(), options());

    model->importLink ("https://example.com/watch");
    ASSERT_TRUE (waitForReview());
    EXPECT_EQ (model->importSheetTitle, "Name Downloaded Audio");
    ASSERT_EQ (model->importReview->size(), 1u);
    // The name with avc1 suggests a picture, but both files hold only sound. The single row
    // therefore has no video, and the sheet's title speaks of audio.
    EXPECT_EQ (model->importReview->front().videoPath, "");
}

TEST_F (LinkImport, closingTheModelDropsARunningImport)
{
    ASSERT_TRUE (platform::makePrivateFolder (tools()));
    writeScript (tools().getChildFile ("yt-dlp"),
                 "[ \"$1\" = --version ] && echo 1 && exit 0; /bin/sleep 60");
    makeModel (makeStore(), options());
    model->importLink ("https://example.com/watch");
    runMessageLoop (200);
    // The observer is taken off by hand because the model is destroyed here, in the middle of the
    // test.
    model->removeChangeListener (&observer);
    model->removeListener (&observer);
    model.reset();
    // Lets anything still queued by the job run now, when it would reach a model that no longer
    // exists.
    runMessageLoop (100);
}

TEST_F (LinkImport, busyStatusText)
{
    makeModel (makeStore(), options());
    model->setBusyStatus ("Downloading", 0.375);
    // 37.5 percent is shown rounded up, as 38.
    EXPECT_EQ (model->busyStatusText(), "Downloading 38%");
    // A progress below zero stands for an unknown amount: no percentage is shown, and moving dots
    // take its place.
    model->setBusyStatus ("Contacting the site", -1.0);
    const auto text = model->busyStatusText();
    // The number of dots changes with time, so any of the three is accepted.
    EXPECT_TRUE (text == "Contacting the site." || text == "Contacting the site.." ||
                 text == "Contacting the site...");
}

//==============================================================================
class RecordInstead : public LinkImport
{
protected:
    /** A stand-in for xdg-open that writes each argument on a line of its own. */
    juce::File fakeOpener()
    {
        const auto bin = folder.child ("opener-bin");
        // Each argument gets its own line, so a link broken up at a space would show as more than
        // one line.
        writeScript (bin.getChildFile ("xdg-open"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                        folder.child ("opened").getFullPathName() + "'");
        ::setenv ("PATH", (bin.getFullPathName() + ":/bin:/usr/bin").toRawUTF8(), 1);
        return folder.child ("opened");
    }
};

TEST_F (RecordInstead, aStreamingLinkIsRecordedAndReachesTheBrowserAsOneArgument)
{
    // Recording needs a running sound server, so without one the test is skipped instead of
    // failing.
    if (testSoundServer().isEmpty())
        GTEST_SKIP() << "no test sound server (scripts/test-services sets PULSE_SERVER)";

    debianTools(); // pactl makes the sink
    TestSink sink;
    auto options = LinkImport::options();
    // The recorder is pointed at the test's own sink, so that it records neither the default
    // device nor other programs.
    options.recorder.server = testSoundServer();
    options.recorder.device = sink.name;
    makeModel (makeStore(), options);
    // Comes after debianTools, because each of the two replaces the whole PATH.
    const auto opened = fakeOpener();
    const auto planted = folder.child ("planted");

    // If a shell ever expanded this link, touch would create the planted file; ${IFS} stands in
    // for the space a link cannot hold.
    model->importLink ("https://open.spotify.com/track/$(touch${IFS}" + planted.getFullPathName() + ")");

    ASSERT_TRUE (model->recorder.isRecording()) << model->infoMessage.value_or ("no notice");
    // The shell creates the file before printf writes to it, so waiting for its existence alone
    // could read it empty.
    ASSERT_TRUE (runUntil ([&opened] { return opened.existsAsFile() && opened.getSize() > 0; }));
    juce::StringArray lines;
    opened.readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 1);
    // The braces arrive percent-encoded and the rest of the command text unchanged, so the link
    // was passed on as plain data.
    EXPECT_TRUE (lines[0].startsWith ("https://open.spotify.com/track/$(touch$%7BIFS%7D"));
    EXPECT_FALSE (planted.exists());
    // Ends the recording that the link started, without keeping it as a track.
    model->cancelRecording();
}

TEST_F (RecordInstead, noRecordingMeansNoBrowser)
{
    auto options = LinkImport::options();
    // No socket exists at this path, so the recorder cannot connect and the recording fails to
    // start.
    options.recorder.server = "unix:" + folder.child ("no-server").getFullPathName();
    makeModel (makeStore(), options);
    const auto opened = fakeOpener();
    // With the tool declined, the model does not ask for yt-dlp again but turns to recording.
    model->store->updateDocument ([] (LibraryDocument& d) { d.linkToolDeclined = true; });
    noTools();

    model->importWebPage ("https://example.com/watch");

    EXPECT_FALSE (model->linkToolPrompt.has_value());
    EXPECT_TRUE (model->infoMessage.has_value());
    runMessageLoop (300);
    EXPECT_FALSE (opened.exists());
}

//==============================================================================
class ToolJobs : public LinkImport
{
protected:
    // Passes start a callback that keeps the outcome, then runs the message loop until it has been
    // called. The fallback text differs from the empty outcome of a successful job, so a callback
    // that never comes cannot pass for success.
    juce::String outcomeOf (std::function<void (PlayerModel::ToolDoneCallback)> start)
    {
        std::optional<juce::String> outcome;
        start ([&outcome] (juce::String text) { outcome = text; });
        EXPECT_TRUE (runUntil ([&outcome] { return outcome.has_value(); }, 60000));
        return outcome.value_or ("(no outcome)");
    }

    // Serves an asset under the path of a yt-dlp release together with its checksum list. The
    // checksum is computed from the very bytes served, so it matches whatever the test passes in.
    void serveRelease (const std::string& asset, bool trickle = false)
    {
        const auto base =
            juce::String ("/yt-dlp/yt-dlp/releases/download/") + webSettings().ytDlpRelease + "/";
        server.on (base + "yt-dlp_linux",
                   [asset, trickle] (const auto&)
                   {
                       auto r = Response::make (200, asset, "application/octet-stream");
                       if (trickle)
                       {
                           r.trickleBytes = 200;
                           r.tricklePauseMs = 30;
                       }
                       return r;
                   });
        // One line of the list is the hash, two spaces and the file name, the form that sha256sum
        // writes.
        server.serve (base + "SHA2-256SUMS",
                      juce::SHA256 (asset.data(), asset.size()).toHexString().toStdString() +
                          "  yt-dlp_linux\n",
                      "text/plain");
    }

    // Initialised after the base class and so after the server, whose address it needs.
    ScopedEnvironment releases{"TARNWICK_RELEASE_SERVER", server.url ("")};
};

TEST_F (ToolJobs, updatesAnswerEmptyUnlessTheyFailed)
{
    makeModel (makeStore(), options());
    // With an empty tool folder and PATH there is nothing to update, and the outcome says so.
    EXPECT_TRUE (outcomeOf ([this] (auto done) { model->updateYtDlp (done); }).startsWith ("yt-dlp isn't"));
    EXPECT_TRUE (model->busyText.isEmpty());

    // The script exits with 1 and still the outcome must be empty: being up to date already is no
    // failure, whatever the exit code.
    writeScript (folder.child ("empty-bin/yt-dlp"), "echo 'yt-dlp is up to date (2025.01.26)'; exit 1");
    model->updateYtDlp ([] (juce::String) {});
    // The text is set before updateYtDlp returns, so it can be checked without running the message
    // loop.
    EXPECT_EQ (model->busyText, "Updating yt-dlp");
    EXPECT_EQ (outcomeOf ([this] (auto done) { model->updateYtDlp (done); }), "");
}

TEST_F (ToolJobs, downloadsYtDlpIntoTheToolFolder)
{
    // The asset is a small working script rather than mere bytes, since the model must be able to
    // use the file as yt-dlp afterwards.
    serveRelease (TestMedia::bytesOf (writeFakeYtDlp (folder.child ("asset"), "2025.01.26")));
    makeModel (makeStore(), options());

    model->downloadYtDlp ({});
    EXPECT_EQ (model->busyText, "Downloading yt-dlp");
    // A download has a known size, so its progress starts at 0 and not at the negative value for
    // an unknown amount.
    EXPECT_EQ (model->busyProgress, 0.0);
    ASSERT_TRUE (runUntil ([this] { return model->busyText.isEmpty(); }, 30000));

    EXPECT_EQ (model->ytDlpPath(), tools().getChildFile ("yt-dlp").getFullPathName());
    // Downloading again over the installed file must succeed as well.
    EXPECT_EQ (outcomeOf ([this] (auto done) { model->downloadYtDlp (done); }), "");
}

TEST_F (ToolJobs, cancellingADownloadStopsItWithoutTouchingTheLinkImport)
{
    // 200,000 bytes in pieces of 200 with a 30 ms pause take about 30 seconds, so the cancel after
    // 200 ms falls well inside the download.
    serveRelease (std::string (200000, 'x'), true);
    makeModel (makeStore(), options());

    std::optional<juce::String> outcome;
    model->downloadYtDlp ([&outcome] (juce::String text) { outcome = text; });
    runMessageLoop (200);
    model->cancelToolDownload();
    ASSERT_TRUE (runUntil ([&outcome] { return outcome.has_value(); }, 30000));
    EXPECT_EQ (*outcome, "Couldn't download yt-dlp: Cancelled.");
    // Tool downloads and link imports have separate cancel flags, so stopping one leaves the other
    // running.
    EXPECT_FALSE (model->linkImportCancelled.load());
    // The broken-off download must not be left in the tool folder under the tool's name.
    EXPECT_EQ (model->ytDlpPath(), "");
}

TEST_F (ToolJobs, installingAChosenFileLeavesTheBusyTextUntilItEnds)
{
    makeModel (makeStore(), options());
    const auto chosen = writeFakeYtDlp (folder.child ("home/Downloads/yt-dlp_linux"));
    // Set by hand as if a caller were showing its own status. Installing must leave it alone while
    // it runs and clear it at the end.
    model->busyText = "Checking yt-dlp";

    std::optional<juce::String> outcome;
    model->installYtDlpFromFile (chosen.getFullPathName(),
                                 [&outcome] (juce::String text) { outcome = text; });
    EXPECT_EQ (model->busyText, "Checking yt-dlp");
    ASSERT_TRUE (runUntil ([&outcome] { return outcome.has_value(); }));
    EXPECT_EQ (*outcome, "");
    EXPECT_TRUE (model->busyText.isEmpty());
    // The chosen file was called yt-dlp_linux; in the tool folder it gets the plain name under
    // which it is looked for.
    EXPECT_EQ (model->ytDlpPath(), tools().getChildFile ("yt-dlp").getFullPathName());

    // The package-manager step now finds it; an empty callback is simply skipped.
    EXPECT_EQ (outcomeOf ([this] (auto done) { model->installYtDlpWithWinget (done); }), "");
    model->installYtDlpWithWinget ({});
    ASSERT_TRUE (runUntil ([this] { return model->busyText.isEmpty(); }));
}

TEST_F (ToolJobs, shuttingDownEndsARunningUpdateAndWhatItStarted)
{
    // An updater that hangs with a child of its own, as a stalled "yt-dlp -U" would.
    const auto started = folder.child ("started");
    // Writes down the process id of its child and then waits for it. The child would sleep for ten
    // minutes, so within this test it ends only if it is killed too.
    writeScript (folder.child ("empty-bin/yt-dlp"),
                 "[ \"$1\" = --version ] && echo 1 && exit 0\n/bin/sleep 600 & echo $! > '" +
                     started.getFullPathName() + "'; wait");
    auto o = options();
    // Shorter than the child's sleep by far, so waiting for the update to finish by itself would
    // not be enough.
    o.jobShutdownWaitMs = 3000;
    makeModel (makeStore(), o);

    bool called = false;
    model->updateYtDlp ([&called] (juce::String) { called = true; });
    // The redirection creates the file before echo fills it, so the id is read only once there is
    // something in it.
    ASSERT_TRUE (runUntil ([&started] { return started.existsAsFile() && started.getSize() > 0; }, 20000));
    const auto grandchild = started.loadFileAsString().trim().getIntValue();
    // Without this check the test would also pass if the child had never started.
    ASSERT_TRUE (processIsAlive (grandchild));

    // The model waits for its jobs at shut-down; the update must end rather than outlast it.
    model->removeChangeListener (&observer);
    model->removeListener (&observer);
    model.reset();

    // Allows up to 200 times 10 ms, so two seconds, since a killed process can still be listed
    // until its parent has collected it.
    for (int i = 0; i < 200 && processIsAlive (grandchild); ++i)
        juce::Thread::sleep (10);
    EXPECT_FALSE (processIsAlive (grandchild));
    runMessageLoop (100);
    // The loop has run once more, so a callback still queued would have shown itself by now.
    EXPECT_FALSE (called);
}

//==============================================================================
class ProblemReports : public LinkImport
{
protected:
    // The same link with its query stands in both detail and output, so a report must be cleaned
    // in both places.
    YtDlpFailure failure() const
    {
        YtDlpFailure f;
        f.kind = YtDlpFailure::Other;
        f.message = "yt-dlp couldn't fetch that link.";
        f.detail = "[generic] boom at https://example.com/watch?v=secret";
        f.output = "[generic] Extracting URL: https://example.com/watch?v=secret\nERROR: boom";
        f.exitCode = 1;
        return f;
    }

    // Sends the sample failure and waits for the callback. The pair holds the outcome first, empty
    // on success, and then the report as readable text. The default note has spaces around it, so
    // that trimming can be checked.
    std::pair<juce::String, juce::String> send (const juce::String& email = "me@example.com",
                                                const juce::String& note = "  it broke  ")
    {
        std::optional<std::pair<juce::String, juce::String>> done;
        model->sendProblemReport (failure(), "link", email, note,
                                  [&done] (juce::String outcome, juce::String text) {
                                      done = {outcome, text};
                                  });
        EXPECT_TRUE (runUntil ([&done] { return done.has_value(); }, 60000));
        return done.value_or (std::pair<juce::String, juce::String>{});
    }

    // Replaces the answer for the report address, so one test can go through several replies.
    void answer (int status, const std::string& body, const juce::String& type = "application/json")
    {
        server.on ("/api/report.php",
                   [status, body, type] (const auto&) { return Response::make (status, body, type); });
    }
};

TEST_F (ProblemReports, postsCompactSortedJsonWithoutTheLinksQuery)
{
    ScopedEnvironment reportServer ("TARNWICK_REPORT_SERVER", server.url (""));
    debianTools();
    makeModel (makeStore(), options());
    // The link in the report comes from the open prompt. This one has a query and a fragment, and
    // both must be cut off.
    model->linkToolPrompt =
        PlayerModel::LinkToolPrompt{"https://example.com/watch?v=secret#t=1", failure(), false, 1};
    answer (200, "{\"ok\":true,\"message\":\"thanks\"}");

    const auto [outcome, text] = send();
    EXPECT_EQ (outcome, "");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].headers["Content-Type"], "application/json");
    const auto& body = requests[0].body;
    // The output has a line break of its own, but JSON writes it as an escape, so a compact body
    // has no real one.
    EXPECT_EQ (body.find ('\n'), std::string::npos);
    EXPECT_EQ (body.find ("secret"), std::string::npos);
    // rfind with position 0 matches only at the very start. The pattern also pins the order of the
    // keys: email before facts.
    EXPECT_EQ (body.rfind ("{\"email\":\"me@example.com\",\"facts\":{\"app\":", 0), 0u) << body;

    const auto json = nlohmann::json::parse (body);
    EXPECT_EQ (json["note"], "it broke");
    EXPECT_EQ (json["topic"], "link");
    EXPECT_EQ (json["facts"]["platform"], "linux");
    EXPECT_EQ (json["facts"]["link"], "https://example.com/watch");
    EXPECT_EQ (json["facts"]["exit code"], "1");
    EXPECT_EQ (json["facts"]["ffmpeg"], "found");
    // The fact names the source of the program as well as its version, here the distribution's
    // package.
    EXPECT_TRUE (juce::String (json["facts"]["yt-dlp"].get<std::string>()).endsWith ("(debian)"));
    EXPECT_TRUE (juce::String (json["facts"]["system"].get<std::string>()).contains ("Linux"));

    EXPECT_TRUE (
        text.startsWith ("Tarnwick report: link\n\nyt-dlp couldn't fetch that link.\n\nit broke\n\n"));
    EXPECT_TRUE (text.contains ("\n--- yt-dlp output ---\n"));
    // The address is sent in the JSON but kept out of the text, which the user may pass on
    // elsewhere.
    EXPECT_FALSE (text.contains ("me@example.com"));
}

TEST_F (ProblemReports, repliesOfTheServer)
{
    ScopedEnvironment reportServer ("TARNWICK_REPORT_SERVER", server.url (""));
    makeModel (makeStore(), options());

    answer (200, "{\"ok\":false,\"message\":\"Too many reports today.\"}");
    // When the server declines in the expected form, its own message is shown word for word.
    EXPECT_EQ (send().first, "Too many reports today.");

    answer (502, "<html>bad gateway</html>", "text/html");
    // A body that is not JSON has no message to show, so the host and the status are named
    // instead.
    EXPECT_EQ (send().first, "127.0.0.1 didn't take the report (502).");

    // Here ok is a text and not the boolean true, so the report does not count as taken, even with
    // status 200.
    answer (200, "{\"ok\":\"yes\"}");
    EXPECT_EQ (send().first, "127.0.0.1 didn't take the report (200).");

    // The redirect is not followed: the report goes to the configured address only, and 302 is
    // reported like any other refusal.
    server.on ("/api/report.php",
               [this] (const auto&) { return Response::redirect (server.url ("/elsewhere"), 302); });
    EXPECT_EQ (send().first, "127.0.0.1 didn't take the report (302).");

    // No yt-dlp, deno or ffmpeg anywhere.
    const auto [outcome, text] = send ("", "   ");
    // The text is complete although the server refused the report, so the user can still send it
    // another way.
    EXPECT_TRUE (text.contains ("yt-dlp: none found\ndeno: none\nffmpeg: none\n"));
    EXPECT_TRUE (text.contains ("link: \n"));
    // A note of spaces only is left out together with its paragraph, or three line breaks would
    // stand in a row.
    EXPECT_FALSE (text.contains ("\n\n\n"));
}

TEST_F (ProblemReports, closingTheModelGivesUpAReportStillBeingSent)
{
    ScopedEnvironment reportServer ("TARNWICK_REPORT_SERVER", server.url (""));
    // A server that takes the report but answers a byte a second, for longer than any shut-down.
    std::atomic<bool> answering{false};
    // The body is 11 bytes of JSON and 60 spaces; at one byte a second that takes over a minute,
    // against a shut-down wait of 3 seconds.
    server.on ("/api/report.php",
               [&answering] (const auto&)
               {
                   // Set by the server when it handles the request, while the test waits for it in
                   // the message loop, hence the atomic.
                   answering = true;
                   auto r = Response::make (200, "{\"ok\":true}" + std::string (60, ' '), "application/json");
                   r.trickleBytes = 1;
                   r.tricklePauseMs = 1000;
                   return r;
               });
    auto o = options();
    o.jobShutdownWaitMs = 3000;
    makeModel (makeStore(), o);

    bool called = false;
    model->sendProblemReport (failure(), "link", {}, {},
                              [&called] (juce::String, juce::String) { called = true; });
    // The model is closed only after the request has arrived, so the job is certain to be waiting
    // for the answer.
    ASSERT_TRUE (runUntil ([&answering] { return answering.load(); }, 30000));

    model->removeChangeListener (&observer);
    model->removeListener (&observer);
    model.reset();
    runMessageLoop (100);
    EXPECT_FALSE (called);
}

TEST_F (ProblemReports, noReportServerOrAnInsecureOneSendsNothing)
{
    ScopedEnvironment none ("TARNWICK_REPORT_SERVER", "");
    makeModel (makeStore(), options());
    EXPECT_EQ (send().first, "Tarnwick has no report server set up, so the report can't be sent from here.");

    // Overrides the same variable. The two objects are destroyed in reverse order, so the earlier
    // value comes back first.
    ScopedEnvironment insecure ("TARNWICK_REPORT_SERVER", "http://reports.example.com");
    // Plain http is refused for this host, whereas the other tests can use it for a server on
    // 127.0.0.1.
    EXPECT_TRUE (send().first.startsWith ("The report server's address isn't a secure (https) one"));
    // Neither attempt got as far as a request; both were turned down beforehand.
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (ProblemReports, canBeSeenWholeBeforeItIsSent)
{
    ScopedEnvironment reportServer ("TARNWICK_REPORT_SERVER", server.url (""));
    makeModel (makeStore(), options());
    answer (200, "{\"ok\":true}");

    std::optional<ProblemReport> prepared;
    model->prepareProblemReport (failure(), "link", "", "", [&prepared] (ProblemReport r) { prepared = r; });
    ASSERT_TRUE (runUntil ([&prepared] { return prepared.has_value(); }, 60000));
    // Preparing only builds the report. Nothing may leave the machine until the user has seen it.
    EXPECT_TRUE (server.requests().empty());

    std::optional<juce::String> outcome;
    model->sendPreparedProblemReport (*prepared, [&outcome] (juce::String o, juce::String) { outcome = o; });
    ASSERT_TRUE (runUntil ([&outcome] { return outcome.has_value(); }));
    EXPECT_EQ (*outcome, "");
    ASSERT_EQ (server.requests().size(), 1u);
    // The body is exactly the JSON of the prepared report, so what the user saw is what was sent,
    // with no facts gathered anew.
    EXPECT_EQ (juce::String (server.requests()[0].body), reportJson (*prepared));
}

TEST (ProblemReportJson, invalidTextBecomesReplacementCharacters)
{
    ProblemReport report;
    report.log = juce::String (juce::CharPointer_UTF8 ("ok \xc3\xa9"));
    // The key "a" comes twice and the later value, 3, wins. The facts are written in sorted order
    // and not in the order given.
    report.facts = {{"b", "2"}, {"a", "1"}, {"a", "3"}};
    EXPECT_EQ (reportJson (report),
               juce::String::fromUTF8 ("{\"email\":\"\",\"facts\":{\"a\":\"3\",\"b\":\"2\"},"
                                       "\"log\":\"ok \xc3\xa9\",\"note\":\"\",\"summary\":\"\","
                                       "\"topic\":\"\"}"));

    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. nlohmann::json by default throws when
    // it writes such a text, which would lose the whole report.
    std::string invalid = "bad \xff\xfe end";
    report.log = juce::String::fromUTF8 (invalid.data(), (int)invalid.size());
    EXPECT_NO_THROW (reportJson (report));
}
} // namespace
} // namespace tarnwick::test

namespace tarnwick::test
{
namespace
{
/** Every notice the model showed, in order, each once. */
struct NoticeLog : juce::ChangeListener
{
    // Listens from construction to destruction, so a log has to be destroyed before the model it
    // refers to.
    explicit NoticeLog (PlayerModel& m) : model (m) { model.addChangeListener (this); }
    ~NoticeLog() override { model.removeChangeListener (this); }

    // Reads the notice that stands when the change arrives, so one already replaced by then is not
    // recorded.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (const auto text = model.infoMessage.value_or (""); text.isNotEmpty() && !seen.contains (text))
            seen.add (text);
    }

    PlayerModel& model;
    juce::StringArray seen;
};
} // namespace

// A folder others may write to is not run from: the page goes through the yt-dlp on
// the PATH, and the user is told why once. A folder only we can write to is used
// silently, whether or not others may read it.
TEST_F (LinkImport, aToolsFolderOthersCanChangeIsRefusedAndSaidOnce)
{
    // A mode for the tools folder and whether the model should refuse a folder with it.
    struct Case
    {
        int mode;
        bool refused;
    };

    // 0775 lets the group write and 0757 everyone else, so both are refused. 0755 lets others read
    // but not write and is accepted like 0700.
    for (const auto c : {Case{0775, true}, Case{0757, true}, Case{0755, false}, Case{0700, false}})
    {
        // The trace shows the mode in hexadecimal, so 0775 appears as 1fd.
        SCOPED_TRACE (juce::String::toHexString (c.mode).toStdString());
        debianTools();
        ASSERT_TRUE (tools().createDirectory());
        // Set explicitly, because the mode of a newly created folder depends on the umask of the
        // process.
        ASSERT_EQ (::chmod (tools().getFullPathName().toRawUTF8(), (mode_t)c.mode), 0);
        const auto own = writeFakeYtDlp (tools().getChildFile ("yt-dlp"));
        makeModel (makeStore(), options());
        // The folder holds a working yt-dlp in every case, so only the permissions decide between
        // it and the one on the PATH.
        EXPECT_EQ (model->ytDlpPath(), c.refused ? juce::String ("/usr/bin/yt-dlp") : own.getFullPathName());

        if (c.refused)
        {
            // Lives only in this block, so it has stopped listening before the model is reset
            // below.
            NoticeLog log (*model);
            for (int run = 0; run < 2; ++run)
            {
                model->importLink (server.url ("/page.html"));
                ASSERT_TRUE (waitForReview());
                // Clears the review, or the next round's wait would be satisfied by the rows of
                // this one.
                model->cancelImport();
            }

            const auto refusal = "The tools folder " + tools().getFullPathName() +
                                 " can be changed by other users, so Tarnwick does not run programs from it.";
            // Index 0 means that the refusal is logged and that no other notice came before it.
            EXPECT_EQ (log.seen.indexOf (refusal), 0) << log.seen.joinIntoString ("\n");
            EXPECT_EQ (log.seen.size(), 1) << log.seen.joinIntoString ("\n");
        }
        else
        {
            EXPECT_EQ (toolsFolderRefusal (tools()), "");
        }

        // Each case needs a new model, so this one is closed here and the folder removed before
        // the next mode is set.
        model->removeChangeListener (&observer);
        model->removeListener (&observer);
        model.reset();
        tools().deleteRecursively();
    }
}
} // namespace tarnwick::test
