/*
 * Tests driving yt-dlp from the command line to the files it leaves. The first tests call the
 * argument, parsing, classifying and file-picking functions directly, mostly with tables of cases.
 * The YtDlpRun tests then go through runYtDlp with shell scripts in place of yt-dlp, where a
 * recorder collects the progress calls and can cancel by answering false. A run returns an empty
 * optional on success and fills in the file paths; otherwise it returns a failure with its kind,
 * message, detail and exit code. The last tests use Debian's yt-dlp against a local server.
 */
#include "webimport/YtDlp.h"

#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"
#include "webimport/FakeTools.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick
{
namespace
{
// One progress call. A negative fraction means the call carries no progress, and with empty text
// as well it marks a quiet pause.
struct Call
{
    double fraction;
    juce::String text;
};

/** Records the callback's calls; answers false once cancelAfter quiet pauses went by. */
struct Recorder
{
    // The returned function keeps a pointer to this recorder, so the recorder must stay in place
    // until the run is over.
    StatusProgressCallback callback()
    {
        return [this] (double fraction, const juce::String& text)
        {
            calls.push_back ({fraction, text});
            // The counter sits last in the condition, so it counts quiet calls alone. With a limit
            // of 3, the first two quiet calls answer true and the third answers false.
            if (text.isEmpty() && fraction < 0.0 && ++quietPauses >= cancelAfterQuietPauses)
                return false;
            return true;
        };
    }

    // Leaves out the calls without progress and keeps the order, so a test can match entry n to
    // the n-th progress line its script printed.
    std::vector<double> fractions() const
    {
        std::vector<double> result;
        for (const auto& c : calls)
            if (c.fraction >= 0.0)
                result.push_back (c.fraction);
        return result;
    }

    // Compares the whole text, so a line that arrived cut, joined to another or with leftover
    // codes doesn't count as seen.
    bool sawLine (const juce::String& text) const
    {
        for (const auto& c : calls)
            if (c.text == text)
                return true;
        return false;
    }

    std::vector<Call> calls;
    int quietPauses = 0;
    // High enough that a test which doesn't set it isn't cancelled by its pauses.
    int cancelAfterQuietPauses = 1000000;
};

class YtDlpRun : public testing::Test
{
protected:
    /** A fake yt-dlp: --version answers, anything else runs the body in the folder given after -P. */
    juce::String fakeYtDlp (const juce::String& body)
    {
        // The loop drops arguments until -P comes first, which makes the folder $2. After the cd,
        // relative names in the body land in the download folder. The counter keeps two fakes in
        // one test apart.
        return test::writeScript (folder.child ("bin/yt-dlp-" + juce::String (++count)),
                                  "if [ \"$1\" = --version ]; then echo 2024.01.01; exit 0; fi\n"
                                  "while [ \"$1\" != -P ]; do shift; done; cd \"$2\"\n" +
                                      body)
            .getFullPathName();
    }

    // Neither the recorder nor the files are reset here, and the target folder is the same for
    // each call, so a test that runs twice sees the calls of both runs in the recorder.
    std::optional<YtDlpFailure> run (const juce::String& ytDlp,
                                     const juce::String& link = "https://example.com/v")
    {
        return runYtDlp (ytDlp, link, target(), {}, files, recorder.callback());
    }

    juce::File target() const { return folder.child ("link-1"); }

    test::TemporaryFolder folder;
    Recorder recorder;
    DownloadedFiles files;
    int count = 0;
};

TEST (YtDlpArguments, readNoConfigurationAndEndWithTheLinkAfterADoubleDash)
{
    const juce::File folder ("/tmp/link-x");
    // The link looks like an option on purpose. It must come through unchanged as the last
    // argument, right after the double dash, which stops yt-dlp from reading it as an option.
    const auto plain = ytDlpArguments ("/usr/bin/yt-dlp", "--exec=rm -rf ~", folder, {});

    EXPECT_EQ (plain[0], "/usr/bin/yt-dlp");
    EXPECT_TRUE (plain.contains ("--ignore-config"));
    EXPECT_EQ (plain[plain.size() - 2], "--");
    EXPECT_EQ (plain[plain.size() - 1], "--exec=rm -rf ~");
    EXPECT_FALSE (plain.contains ("--ffmpeg-location"));
    EXPECT_EQ (plain[plain.indexOf ("-P") + 1], "/tmp/link-x");
    // The marker puts the video codec into the file name, with "none" for sound alone. Picking the
    // files depends on it later, so this template and the code that reads the marker must change
    // together. The B in the title part makes yt-dlp count bytes, not characters.
    EXPECT_EQ (plain[plain.indexOf ("-o") + 1], "%(title).120B [tw-stream %(vcodec)s].%(ext)s");

    const auto withFfmpeg = ytDlpArguments ("/usr/bin/yt-dlp", "https://a.b/c", folder, "/usr/bin/ffmpeg");
    EXPECT_EQ (withFfmpeg[withFfmpeg.indexOf ("--ffmpeg-location") + 1], "/usr/bin/ffmpeg");
    EXPECT_EQ (withFfmpeg[withFfmpeg.size() - 1], "https://a.b/c");
}

TEST (YtDlpOutput, progressLinesAndPhases)
{
    const struct
    {
        const char* line;
        // Despite the name this is a fraction, so 45.2% is expected as 0.452. Spaces before the
        // tag and a carriage return at the end are accepted, while a decimal comma or a capital D
        // in the tag gives no value.
        std::optional<double> percent;
        // Empty when the line tells nothing about the phase, as with plain percentages and lines
        // without a known tag.
        const char* phase;
    } cases[] = {
        {"[download]  45.2% of   3.20MiB at  1.00MiB/s ETA 00:02", 0.452, ""},
        {"  [download] 100% of 3.20MiB in 00:00:02\r", 1.0, ""},
        {"[download] Destination: /tmp/x/Song [tw-stream none].m4a", std::nullopt, "Downloading"},
        {"[download] 1,5% of 2MiB", std::nullopt, ""},
        {"[Download] 10% of 2MiB", std::nullopt, ""},
        {"[Merger] Merging formats into \"x.mp4\"", std::nullopt, "Combining sound and picture"},
        {"[FixupM3u8] Fixing", std::nullopt, "Finishing up"},
        {"[info] abc: Downloading 1 format(s): 22", std::nullopt, "Locating the video"},
        {"[youtube] Extracting URL: https://x", std::nullopt, "Reading the page"},
        {"[youtube] abc: Downloading WEBPAGE", std::nullopt, "Reading the page"},
        {"[youtube] abc: Downloading android player API JSON", std::nullopt, "Locating the video"},
        {"[youtube] abc: Solving JS challenges", std::nullopt, "Locating the video"},
        {"Deleting original file", std::nullopt, ""},
    };

    for (const auto& c : cases)
    {
        const auto percent = parseDownloadPercent (c.line);
        // Has to be an assertion that ends the test, because the comparison below reads both
        // optionals.
        ASSERT_EQ (percent.has_value(), c.percent.has_value()) << c.line;
        if (percent)
        {
            EXPECT_DOUBLE_EQ (*percent, *c.percent) << c.line;
        }
        EXPECT_EQ (ytDlpPhaseForLine (c.line), c.phase) << c.line;
    }
}

TEST (YtDlpOutput, classification)
{
    // Several outputs carry more than one sign, and the expected kind shows which one wins. The
    // bot question beats the HTTP 403 beside it, and "Private video" beats the "Sign in" after it.
    // "Unsupported URL" in a warning, with a different error line, gives NeedsUpdate and not
    // UnsupportedSite.
    const struct
    {
        const char* output;
        int exitCode;
        YtDlpFailure::Kind kind;
        const char* messageStart;
    } cases[] = {
        {"ERROR: [youtube] x: Sign in to confirm you're not a bot. HTTP Error 403", 1, YtDlpFailure::BotCheck,
         "YouTube asked"},
        {"ERROR: Unsupported URL: https://a.b/", 1, YtDlpFailure::UnsupportedSite, "yt-dlp doesn't know"},
        {"WARNING: Unsupported URL somewhere\nERROR: odd", 1, YtDlpFailure::NeedsUpdate,
         "yt-dlp couldn't read"},
        {"ERROR: [youtube] x: Private video. Sign in", 1, YtDlpFailure::NotAvailable,
         "That video is private"},
        {"[generic] x: Downloading webpage\nERROR: [generic] None: Unable to download webpage: HTTP Error "
         "404: File "
         "not found",
         1, YtDlpFailure::NotAvailable, "That video isn't available."},
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection refused>",
         1, YtDlpFailure::Network, "yt-dlp couldn't reach the site."},
        {"WARNING: No supported JavaScript runtime could be found\nERROR: x: Requested format is not "
         "available",
         1, YtDlpFailure::NeedsDeno, "YouTube now expects"},
        {"ERROR: something else", 1, YtDlpFailure::Other, "yt-dlp couldn't fetch that link."},
        {"[info] nothing", -2, YtDlpFailure::Other, "yt-dlp stopped without saying why (exit code -2)."},
        {"", 0, YtDlpFailure::Other, "yt-dlp finished, but nothing came down."},
    };

    for (const auto& c : cases)
    {
        const auto failure = classifyYtDlpFailure (c.output, c.exitCode);
        EXPECT_EQ (failure.kind, c.kind) << c.output;
        EXPECT_TRUE (failure.message.startsWith (c.messageStart)) << failure.message;
        EXPECT_EQ (failure.exitCode, c.exitCode);
    }

    // The last error line supplies the detail, without its prefix and the spaces around it.
    EXPECT_EQ (classifyYtDlpFailure ("ERROR: first\nERROR:  last one \n", 1).detail, "last one");
}

TEST (YtDlpOutput, cleaningKeepsWholeLinesWithoutProgressOrTheHomeFolder)
{
    // The home folder of the running process, since that is the path the cleaning shortens to ~.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    juce::String text;
    for (int i = 0; i < 400; ++i)
        text << "[info] line " << juce::String (i).paddedLeft ('0', 4) << " at " << home
             << "/Music\n[download]  50.0% of 1MiB\n";

    const auto cleaned = cleanToolOutput (text, 16000);

    EXPECT_LE (cleaned.length(), 16000);
    EXPECT_TRUE (cleaned.startsWith ("[info] line "));
    EXPECT_TRUE (cleaned.endsWith ("[info] line 0399 at ~/Music"));
    EXPECT_FALSE (cleaned.contains ("[download]"));
    EXPECT_FALSE (cleaned.contains (home + "/"));
}

TEST (YtDlpFiles, pickingAndRenaming)
{
    test::TemporaryFolder folder;
    // Creates a file of exactly the given size, so that the cases below can set size against file
    // type.
    const auto write = [&folder] (const juce::String& name, int bytes)
    {
        const auto file = folder.child (name);
        file.replaceWithText (juce::String::repeatedString ("x", bytes), false, false, "\n");
        return file;
    };

    const auto audio = write ("Song [tw-stream none].m4a", 10);
    const auto picture = write ("Song [tw-stream avc1.4d401e].mp4", 20);
    // The picture is passed first, yet the sound must come out first. Picking has to happen before
    // the markers are stripped, because the marker is what tells the two apart.
    auto picked = pickDownloadedFiles ({picture, audio});
    EXPECT_EQ (picked.first, audio.getFullPathName());
    EXPECT_EQ (picked.second, picture.getFullPathName());
    EXPECT_EQ (stripStreamMarker (audio).getFileName(), "Song.m4a");
    EXPECT_EQ (stripStreamMarker (picture).getFileName(), "Song.mp4");

    const auto single = write ("Clip [tw-stream vp9].webm", 5);
    picked = pickDownloadedFiles ({single});
    // A lone file always takes the first place, even when its marker names a video codec, and the
    // second stays empty.
    EXPECT_EQ (picked.first, single.getFullPathName());
    EXPECT_EQ (picked.second, "");

    // Only one is a video file: it wins whatever the sizes.
    const auto big = write ("A [tw-stream vp9].webm", 500);
    const auto small = write ("A [tw-stream avc1].mp4", 5);
    // Both orders are tried, so the order in which a folder lists its files can't decide the
    // result.
    EXPECT_EQ (pickDownloadedFiles ({small, big}).first, small.getFullPathName());
    EXPECT_EQ (pickDownloadedFiles ({big, small}).first, small.getFullPathName());

    // Takes the plain name beforehand, so stripping the marker from the next file has to move on
    // to B2.mp3 and leave this one alone. A name that is nothing but a marker becomes "download".
    write ("B.mp3", 1);
    EXPECT_EQ (stripStreamMarker (write ("B [tw-stream none].mp3", 1)).getFileName(), "B2.mp3");
    EXPECT_EQ (stripStreamMarker (write (" [tw-stream none].mp3", 1)).getFileName(), "download.mp3");
}

TEST_F (YtDlpRun, followsProgressOverBothFilesAndTakesWhatItWrote)
{
    const auto ytDlp =
        fakeYtDlp ("echo '[info] x: Downloading 2 format(s)'\n"
                   "for p in 10.0 90.0 5.0 100.0; do echo \"[download]  $p% of 1.00MiB\"; done\n"
                   "printf v > 'Song [tw-stream avc1].mp4'; printf a > 'Song [tw-stream none].m4a'\n"
                   "printf p > 'Song.part'; printf d > 'notes.txt'; ln -s /etc/passwd 'x.mp3'");

    ASSERT_EQ (run (ytDlp), std::nullopt);

    const auto fractions = recorder.fractions();
    ASSERT_EQ (fractions.size(), 4u);
    // Progress ends at 0.97, split into 0.485 for each of two files. So 10% gives 0.0485 and 90%
    // gives 0.4365. The fall to 5% starts the second file, giving 0.485 + 0.05 x 0.485 = 0.50925,
    // and 100% gives 0.97.
    EXPECT_NEAR (fractions[0], 0.0485, 1e-12);
    EXPECT_NEAR (fractions[1], 0.4365, 1e-12);
    EXPECT_NEAR (fractions[2], 0.50925, 1e-12);
    EXPECT_NEAR (fractions[3], 0.97, 1e-12);
    EXPECT_TRUE (recorder.sawLine ("[info] x: Downloading 2 format(s)"));

    EXPECT_EQ (files.first, target().getChildFile ("Song.m4a").getFullPathName());
    EXPECT_EQ (files.second, target().getChildFile ("Song.mp4").getFullPathName());
    EXPECT_TRUE (juce::File (files.first).existsAsFile());
    // Not media, or not written by the run itself: never taken, and left for the caller to clear.
    EXPECT_TRUE (target().getChildFile ("notes.txt").existsAsFile());
}

TEST_F (YtDlpRun, aThirdFileNeverTakesTheFractionBack)
{
    // No line announces how many formats there are. The percentage falls twice, which looks like
    // three files: the second one's 100% reaches 0.97, and the third one's 10% and 60% must stay
    // there.
    const auto ytDlp = fakeYtDlp ("for p in 50 100 10 100 10 60; do echo \"[download] $p% of 1MiB\"; done\n"
                                  "printf a > 'S [tw-stream none].m4a'");
    ASSERT_EQ (run (ytDlp), std::nullopt);
    const auto fractions = recorder.fractions();
    ASSERT_EQ (fractions.size(), 6u);
    EXPECT_NEAR (fractions[3], 0.97, 1e-12);
    EXPECT_NEAR (fractions[4], 0.97, 1e-12);
    EXPECT_NEAR (fractions[5], 0.97, 1e-12);
}

TEST_F (YtDlpRun, cancellingDuringSilenceEndsTheRunAndRemovesTheFolder)
{
    // The script prints nothing after writing its file, so the cancel can come through no output
    // line, just through the calls made during silence.
    const auto ytDlp = fakeYtDlp ("printf half > 'S [tw-stream none].m4a'; sleep 60");
    recorder.cancelAfterQuietPauses = 3;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    const auto failure = run (ytDlp);

    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, YtDlpFailure::Cancelled);
    EXPECT_EQ (failure->message, "Cancelled.");
    // Cancelling also removes the half-written file, together with the folder it was in.
    EXPECT_FALSE (target().exists());
    // A guard against a hang, not a measure of speed.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 30000.0);
}

TEST_F (YtDlpRun, outputLinesAndTheirEnds)
{
    // Standard error only, a long print, a character split across two writes.
    const auto ytDlp =
        fakeYtDlp ("i=0; while [ $i -lt 3000 ]; do echo \"[debug] line $i of the long print\"; "
                   "i=$((i+1)); done\nprintf '[info] Caf\\303'; sleep 0.2; printf '\\251\\n'\n"
                   "echo 'ERROR: the site said no' >&2; exit 1");
    const auto failure = run (ytDlp);

    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, YtDlpFailure::Other);
    EXPECT_EQ (failure->detail, "the site said no");
    EXPECT_EQ (failure->exitCode, 1);
    EXPECT_TRUE (recorder.sawLine (juce::String::fromUTF8 ("[info] Caf\xc3\xa9")));
    // The long print is over 100000 characters. The callback still gets its last line whole, while
    // the output kept in the failure is held to 16000 characters and has to end with the error.
    EXPECT_TRUE (recorder.sawLine ("[debug] line 2999 of the long print"));
    EXPECT_LE (failure->output.length(), 16000);
    EXPECT_TRUE (failure->output.endsWith ("ERROR: the site said no"));
}

TEST_F (YtDlpRun, megabytesOfOutputAreCollectedInLinearTimeAndOnlyTheTailIsKept)
{
    // 3 MB of output: with each line copying all before it, this took minutes.
    const auto ytDlp = fakeYtDlp (
        "echo 'WARNING: [youtube] No supported JavaScript runtime could be found'\n"
        "echo 'ERROR: [youtube] abc: Private video'\n"
        "awk 'BEGIN { for (i = 0; i < 60000; ++i) { printf \"[debug] line %d of a chatty run, padded out to fifty\\n\", i; "
        "printf \"[download]  %d.0%% of 3MiB\\n\", i % 100 } }'\n"
        "exit 1");
    // Two signs come first, the missing JavaScript runtime and the private video, and then 120000
    // lines follow. The private video decides the kind.
    const auto failure = run (ytDlp);

    ASSERT_TRUE (failure.has_value());
    // The error line and the whole-output sign are kept although far more followed them.
    EXPECT_EQ (failure->detail, "[youtube] abc: Private video");
    EXPECT_EQ (failure->kind, YtDlpFailure::NotAvailable);
    EXPECT_LE (failure->output.length(), 16000);
    // Together with the limit above this shows that the tail is filled nearly to the full: the
    // lines are under 60 characters, so cutting at a line start loses little.
    EXPECT_GT (failure->output.length(), 15000);
    EXPECT_TRUE (failure->output.endsWith ("[debug] line 59999 of a chatty run, padded out to fifty"));
    EXPECT_FALSE (failure->output.contains ("[download]"));
    // A line from the middle is long gone from the kept tail, but the callback did receive it.
    EXPECT_TRUE (recorder.sawLine ("[debug] line 30000 of a chatty run, padded out to fifty"));

    // Here the warning stands without an error line, and over 200000 characters follow it. It
    // can't be in the kept tail any more, so the kind has to come from what was noticed while
    // reading.
    const auto deno = run (fakeYtDlp (
        "echo 'WARNING: No supported JavaScript runtime could be found'\n"
        "awk 'BEGIN { for (i = 0; i < 5000; ++i) print \"[debug] more and more output after the warning\" }'\n"
        "exit 1"));
    ASSERT_TRUE (deno.has_value());
    EXPECT_EQ (deno->kind, YtDlpFailure::NeedsDeno);
}

TEST_F (YtDlpRun, aLineWithoutEndIsCutAndControlCharactersNeverReachTheCallback)
{
    // 300000 characters come without a line end, and then an error line whose prefix is wrapped in
    // colour codes. The prefix can be recognised only after the codes are gone.
    const auto failure = run (fakeYtDlp ("awk 'BEGIN { for (i = 0; i < 300000; ++i) printf \"x\" }'\n"
                                         "printf '\\n\\033[31mERROR:\\033[0m bad\\001 \\313\\n'; exit 1"));

    ASSERT_TRUE (failure.has_value());
    // The byte 001 is dropped, and the lone byte 313 (octal), which begins a character that never
    // ends, becomes the replacement character.
    EXPECT_EQ (failure->detail, juce::String::fromUTF8 ("bad \xef\xbf\xbd"));
    // Tab is the one character below 0x20 that may reach the callback.
    for (const auto& call : recorder.calls)
        for (auto c : call.text)
            EXPECT_FALSE (c < 0x20 && c != '\t') << call.text.substring (0, 40);
}

TEST_F (YtDlpRun, exitCodesWithoutFiles)
{
    // The script did start, but failing without a word of output is reported as WontStart. Exit
    // code 0 without a file, as in the next run, is a different failure with its own message.
    auto failure = run (fakeYtDlp ("exit 1"));
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, YtDlpFailure::WontStart);
    EXPECT_EQ (failure->detail, "It stopped straight away without printing anything (exit code 1).");
    EXPECT_EQ (failure->exitCode, 1);

    failure = run (fakeYtDlp ("echo '[generic] nothing here'; exit 0"));
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->message, "yt-dlp finished, but nothing came down.");
}

TEST_F (YtDlpRun, aFifoIsNeverTakenAsTheDownload)
{
    // The name and marker fit a download and the progress line says 100%, so the file's type is
    // all that rules it out. Opening a FIFO for reading would wait until something writes to it.
    const auto failure = run (fakeYtDlp ("mkfifo 'S [tw-stream none].m4a'; echo '[download] 100% of 1MiB'"));
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->message, "yt-dlp finished, but nothing came down.");
}

TEST_F (YtDlpRun, aYtDlpKilledMidDownloadIsNoSuccess)
{
    // Leaves a file that would be picked after a normal end, so the signal alone has to turn the
    // run into a failure.
    const auto failure = run (fakeYtDlp ("printf half > 'S [tw-stream none].m4a'; kill -9 $$"));
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, YtDlpFailure::Other);
    EXPECT_EQ (failure->message, "yt-dlp was stopped before it finished (signal SIGKILL).");
    // A killed process has no exit code of its own and 0 is reported, so callers must not take 0
    // here as success.
    EXPECT_EQ (failure->exitCode, 0);
}

TEST_F (YtDlpRun, anUnusableFileDoesNotStart)
{
    const auto windows = folder.child ("yt-dlp.exe");
    // MZ is how Windows programs begin. The message stays general, and the detail carries the
    // specific reason why the file can't be started.
    windows.replaceWithText ("MZ\x90", false, false, "\n");
    const auto failure = run (windows.getFullPathName());
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, YtDlpFailure::WontStart);
    EXPECT_EQ (failure->message, "Tarnwick couldn't start yt-dlp.");
    EXPECT_TRUE (failure->detail.startsWith ("That's the Windows version of yt-dlp."));
}

//==============================================================================
/** Debian's own yt-dlp against a server of the test's own, with the real command line. */
class DebianYtDlp : public YtDlpRun
{
protected:
    // An assertion that fails here keeps GoogleTest from running the test body, so the tests can
    // rely on the program and the media being there.
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (ytDlp).existsAsFile()) << "scripts/install-deps installs Debian's yt-dlp";
        const auto& media = test::TestMedia::get();
        ASSERT_TRUE (media.video.existsAsFile());
        // The pages below name their media by relative links, which resolve to these two paths on
        // the same server.
        server.serve ("/clip.mp4", test::TestMedia::bytesOf (media.video), "video/mp4");
        server.serve ("/song.m4a", test::TestMedia::bytesOf (media.audio), "audio/mp4");
        server.serve (
            "/page.html",
            "<html><head><title>Test Page</title></head><body><video src=\"clip.mp4\"></video></body></html>",
            "text/html");
        server.serve ("/both.html",
                      "<html><head><title>Both</title></head><body><video src=\"clip.mp4\"></video>"
                      "<audio src=\"song.m4a\"></audio></body></html>",
                      "text/html");
    }

    std::optional<YtDlpFailure> fetch (const juce::String& link) { return run (ytDlp, link); }

    const juce::String ytDlp{"/usr/bin/yt-dlp"};
    test::TestHttpServer server;
};

TEST_F (DebianYtDlp, downloadsADirectMediaLink)
{
    ASSERT_EQ (fetch (server.url ("/clip.mp4")), std::nullopt);
    EXPECT_EQ (juce::File (files.first).getFileName(), "clip.mp4");
    EXPECT_EQ (files.second, "");
    EXPECT_FALSE (recorder.fractions().empty());
    // A single finished file fills just the first of the two shares of 0.485, so the last reported
    // fraction is that and not 0.97.
    EXPECT_NEAR (recorder.fractions().back(), 0.485, 1e-9);
}

TEST_F (DebianYtDlp, takesTheVideoOfAPage)
{
    ASSERT_EQ (fetch (server.url ("/page.html")), std::nullopt);
    EXPECT_TRUE (juce::File (files.first).getFileName().startsWith ("Test Page"));
    EXPECT_EQ (juce::File (files.first).getFileExtension(), ".mp4");
    EXPECT_FALSE (files.first.contains ("tw-stream"));
    EXPECT_EQ (files.second, "");
}

TEST_F (DebianYtDlp, takesSoundAndPictureOfAPageWithBoth)
{
    ASSERT_EQ (fetch (server.url ("/both.html")), std::nullopt);
    // The sound comes first and the picture second, the same order as with the fake runs,
    // whichever of the two yt-dlp fetched first.
    EXPECT_EQ (juce::File (files.first).getFileExtension(), ".m4a");
    EXPECT_EQ (juce::File (files.second).getFileExtension(), ".mp4");
    EXPECT_TRUE (juce::File (files.second).existsAsFile());
    // Accepts either the exact line or any line that maps to the same phase, so a different
    // wording in the installed yt-dlp doesn't fail the test.
    EXPECT_TRUE (recorder.sawLine ("[generic] both: Downloading webpage") ||
                 std::any_of (recorder.calls.begin(), recorder.calls.end(),
                              [] (const Call& c)
                              { return ytDlpPhaseForLine (c.text) == "Reading the page"; }));
}

TEST_F (DebianYtDlp, classifiesAMissingPageAndAClosedPort)
{
    auto failure = fetch (server.url ("/missing.html"));
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, YtDlpFailure::NotAvailable);
    EXPECT_EQ (failure->exitCode, 1);

    juce::StreamingSocket closed;
    // Port 0 lets the system choose a free port. Its number has to be read before the socket is
    // closed; after that nothing listens there, and the connection is refused.
    ASSERT_TRUE (closed.createListener (0, "127.0.0.1"));
    const auto port = closed.getBoundPort();
    closed.close();

    failure = fetch ("http://127.0.0.1:" + juce::String (port) + "/page.html");
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, YtDlpFailure::Network);
    EXPECT_EQ (failure->message,
               "yt-dlp couldn't reach the site. Check your internet connection, then try again.");
}
} // namespace
} // namespace tarnwick
