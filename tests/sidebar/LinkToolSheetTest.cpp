/*
 * Takes the link-tool sheet through its pages with scripted tool jobs, so no process, download or
 * report leaves the test. A prompt in ScriptedTools decides the page a new sheet opens on; save(),
 * cancel(), drops and clicks then make the sheet call back into ScriptedTools, which logs the call
 * and keeps its completion. The test runs that completion when it wants the job to end, and reads
 * the next page from the sheet. Prompt, log and pending completions are shared by all sheets of
 * one test, so tests that open several clear or restore them in between.
 */
#include <gtest/gtest.h>

#include "sidebar/LinkToolSheet.h"
#include "support/TemporaryFolder.h"
#include "ui/Rendering.h"
#include "ui/TarnwickLookAndFeel.h"

namespace tarnwick::test
{
namespace
{
using Page = LinkToolSheet::Page;

// Builds the expected log as one array, so a single comparison catches a missing, extra or
// reordered call.
juce::StringArray callList (std::initializer_list<juce::String> calls)
{
    juce::StringArray list;
    for (const auto& call : calls)
        list.add (call);
    return list;
}

/** Tool jobs whose outcomes the test hands in: every call is logged and each
    completion waits until the test finishes it. */
struct ScriptedTools : LinkToolActions, juce::ChangeBroadcaster
{
    std::optional<PlayerModel::LinkToolPrompt> linkToolPrompt() const override { return prompt; }
    juce::String busyStatusText() const override { return status; }
    double busyProgress() const override { return progress; }
    // The status goes into the same log as the jobs, which lets a test check that it was set
    // before the job began. A fraction of -1.0 is logged as "-1".
    void setBusyStatus (const juce::String& text, double fraction) override
    {
        calls.add ("status " + text + " " + juce::String (fraction));
        status = text;
        progress = fraction;
    }
    juce::String ytDlpPath() const override { return path; }
    juce::ChangeBroadcaster& changeBroadcaster() override { return *this; }

    // Recording the link answers the prompt, so it is emptied here just as a dismissal empties it.
    void recordLinkInstead (const juce::String& link) override
    {
        calls.add ("record " + link);
        prompt.reset();
    }
    void dismissLinkPrompt (bool neverAskAgain) override
    {
        calls.add (neverAskAgain ? "dismiss for good" : "dismiss");
        prompt.reset();
    }
    void cancelLinkImport() override { calls.add ("cancel import"); }
    void cancelToolDownload() override { calls.add ("cancel download"); }
    // The two flags end up as words in the log: clearPrompt gives " clearing" or " keeping", and
    // afterUpdate adds " after update". The prompt goes only when clearPrompt is set, which is
    // what leaves the sheet on "All done" without one.
    void startWebPageImport (const juce::String& link, bool clearPrompt, bool afterUpdate) override
    {
        calls.add ("import " + link + (clearPrompt ? " clearing" : " keeping") +
                   (afterUpdate ? " after update" : ""));
        if (clearPrompt)
            prompt.reset();
    }
    // This and the other tool jobs go through start(), so they share one pending slot and a test
    // ends whichever is running with finish().
    void installYtDlpWithWinget (ToolDoneCallback onDone) override { start ("install", std::move (onDone)); }
    void updateYtDlp (ToolDoneCallback onDone) override { start ("update", std::move (onDone)); }
    void downloadYtDlp (ToolDoneCallback onDone) override { start ("download yt-dlp", std::move (onDone)); }
    void installYtDlpFromFile (const juce::String& file, ToolDoneCallback onDone) override
    {
        start ("install file " + file, std::move (onDone));
    }
    void downloadDeno (ToolDoneCallback onDone) override { start ("download deno", std::move (onDone)); }
    // Logs topic, address, note and failure message in one entry, with brackets that make empty or
    // untrimmed values visible. The completion has its own slot, apart from the tool jobs, and is
    // called directly by the test.
    void prepareProblemReport (const YtDlpFailure& failure, const juce::String& topic,
                               const juce::String& email, const juce::String& note,
                               ReportReadyCallback onReady) override
    {
        calls.add ("gather " + topic + " [" + email + "] [" + note + "] " + failure.message);
        reportReady = std::move (onReady);
    }
    // Logs the topic alone; the test later calls reportDone with an error text, empty for success,
    // and the report as plain text.
    void sendPreparedProblemReport (const ProblemReport& report, ReportDoneCallback onDone) override
    {
        calls.add ("send " + report.topic);
        reportDone = std::move (onDone);
    }
    juce::String reportContact() const override { return "reports@tarnwick.example"; }
    // Kept out of the log, so the tests compare the copied text by itself.
    void copyToClipboard (const juce::String& text) override { clipboard = text; }

    // There is room for one tool job. A second start before finish() fails the test and replaces
    // the waiting completion, so a sheet that lets jobs overlap is caught here.
    void start (const juce::String& call, ToolDoneCallback onDone)
    {
        calls.add (call);
        EXPECT_FALSE (done) << "a second tool job started while one ran: " << call;
        done = std::move (onDone);
    }

    /** Completes the running tool job with the outcome. */
    void finish (const juce::String& outcome)
    {
        ASSERT_TRUE (done) << "no tool job is running";
        // The slot is emptied before the callback runs, because the callback may start the next
        // job at once: a failed "install" starts "download yt-dlp" from inside this call, and
        // start() expects an empty slot.
        auto callback = std::exchange (done, {});
        callback (outcome);
    }

    /** A failed run on the link, as the model stores it. */
    void fail (YtDlpFailure::Kind kind, bool afterUpdate = false)
    {
        YtDlpFailure failure;
        failure.kind = kind;
        failure.message = "The site turned the download down.";
        failure.detail = "ERROR: [generic] HTTP Error 403: Forbidden";
        // Each failure gets the next number, 1 for the first, by which the sheet tells a new
        // failure from one it has already taken over.
        prompt = PlayerModel::LinkToolPrompt{link, failure, afterUpdate, ++failures};
    }

    // Declared before prompt, whose initialiser copies it: members are initialised in the order of
    // their declaration.
    juce::String link{"https://video.example/watch?v=42"};
    // The starting prompt holds a link but no failure, and its number 0 lies below that of every
    // stored failure.
    std::optional<PlayerModel::LinkToolPrompt> prompt{
        PlayerModel::LinkToolPrompt{link, std::nullopt, false, 0}};
    juce::String status;
    double progress = -1.0;
    // Empty until a test names a file, as on a computer without yt-dlp.
    juce::String path;
    juce::StringArray calls;
    ToolDoneCallback done;
    ReportReadyCallback reportReady;
    ReportDoneCallback reportDone;
    juce::String clipboard;
    int failures = 0;
};

class LinkToolSheetTest : public ::testing::Test
{
protected:
    // The page is chosen from the prompt when the sheet is built, and the preferred height depends
    // on the page. So the prompt must be set before this call, and a test that needs the layout of
    // a later page must size the sheet again.
    std::unique_ptr<LinkToolSheet> open()
    {
        auto sheet = std::make_unique<LinkToolSheet> (tools);
        sheet->setSize (LinkToolSheet::sheetWidth, sheet->preferredHeight());
        return sheet;
    }

    // The failure is stored first, so that the sheet finds it while it is being built.
    std::unique_ptr<LinkToolSheet> openOnFailure (YtDlpFailure::Kind kind, bool afterUpdate = false)
    {
        tools.fail (kind, afterUpdate);
        return open();
    }

    /** A new failure arrives while the sheet is open: the model's change message. */
    void failWhileOpen (LinkToolSheet& sheet, YtDlpFailure::Kind kind, bool afterUpdate = false)
    {
        tools.fail (kind, afterUpdate);
        // The callback is called directly, so the sheet has reacted by the time this returns and
        // no message loop is needed.
        sheet.changeListenerCallback (&tools);
    }

    ScriptedTools tools;
};
} // namespace

TEST_F (LinkToolSheetTest, aPromptWithoutAFailureOpensOnTheIntroduction)
{
    auto sheet = open();
    EXPECT_EQ (sheet->getPage(), Page::Intro);
    EXPECT_EQ (sheet->getSheetTitle(), "Import from web pages");
    EXPECT_TRUE (sheet->getBodyText().startsWith ("To import from a web page, Tarnwick needs yt-dlp"));
    EXPECT_EQ (sheet->getSaveButton().getText(), "Get yt-dlp");
    EXPECT_EQ (sheet->getCancelButton().getText(), "Not now");
    EXPECT_TRUE (sheet->getAskAgainTick().isVisible());
    EXPECT_TRUE (sheet->getRecordButton().isVisible());
    EXPECT_FALSE (sheet->getReportButton().isVisible());
    EXPECT_TRUE (sheet->getCancelButton().isVisible());
    // Opening the sheet starts nothing; the first job waits for the user's choice.
    EXPECT_TRUE (tools.calls.isEmpty());
}

TEST_F (LinkToolSheetTest, notNowWithTheTickDeclinesForGoodButRecordingIgnoresTheTick)
{
    auto sheet = open();
    click (sheet->getAskAgainTick(), {4.0f, 10.0f}, {4.0f, 10.0f});
    sheet->cancel();
    // Leaving the introduction first cancels a download that might be running, then dismisses the
    // prompt. The tick changes only the second call.
    EXPECT_EQ (tools.calls, callList ({"cancel download", "dismiss for good"}));

    tools.calls.clear();
    // The dismissal emptied the prompt, so the next sheet needs a fresh one to open on the
    // introduction.
    tools.prompt = PlayerModel::LinkToolPrompt{tools.link, std::nullopt, false, 0};
    auto again = open();
    click (again->getAskAgainTick(), {4.0f, 10.0f}, {4.0f, 10.0f});
    click (again->getRecordButton(), {4.0f, 4.0f}, {4.0f, 4.0f});
    // The log holds a single entry: recording neither dismisses for good, in spite of the tick,
    // nor cancels a download.
    EXPECT_EQ (tools.calls, callList ({"record " + tools.link}));

    tools.calls.clear();
    tools.prompt = PlayerModel::LinkToolPrompt{tools.link, std::nullopt, false, 0};
    // Without the tick the same button dismisses for this time only. The temporary sheet lives
    // until the end of the statement, long enough for cancel() to finish.
    open()->cancel();
    EXPECT_EQ (tools.calls, callList ({"cancel download", "dismiss"}));
}

TEST_F (LinkToolSheetTest, gettingYtDlpFallsBackToTheDownloadAndRetriesTheLink)
{
    auto sheet = open();
    sheet->save();
    EXPECT_EQ (sheet->getPage(), Page::InstallingWithWinget);
    EXPECT_EQ (sheet->getSheetTitle(), "Importing Packages");
    EXPECT_EQ (sheet->getSaveButton().getText(), "Please wait");
    EXPECT_FALSE (sheet->getProgressArea().isEmpty());

    // No yt-dlp from the system: the sheet downloads one, whatever the reason given.
    tools.finish ("Install yt-dlp with your package manager, then try the link again.");
    EXPECT_EQ (sheet->getPage(), Page::DownloadingYtDlp);
    EXPECT_TRUE (sheet->getBodyText().startsWith ("Downloading yt-dlp."));

    // With 0.5 reported, one tick moves the bar off zero but not all the way, so the sheet eases
    // its progress too.
    tools.status = "Downloading yt-dlp";
    tools.progress = 0.5;
    sheet->timerCallback();
    EXPECT_GT (sheet->getShownProgress(), 0.0);
    EXPECT_LT (sheet->getShownProgress(), 0.5);

    tools.finish ("");
    // The whole route in order: the failed install, the download that replaces it, and the retry
    // of the prompt's link, which clears the prompt.
    EXPECT_EQ (tools.calls, callList ({"install", "download yt-dlp", "import " + tools.link + " clearing"}));
    EXPECT_EQ (sheet->getPage(), Page::Done);
    EXPECT_EQ (sheet->getSheetTitle(), "All done");
    EXPECT_TRUE (sheet->getBodyText().startsWith ("yt-dlp is installed. Your link is importing now"));
    EXPECT_FALSE (sheet->getCancelButton().isVisible());
    EXPECT_FALSE (sheet->getRecordButton().isVisible());

    // The retry cleared the prompt; the sheet stays on "All done" until that closes.
    EXPECT_FALSE (tools.prompt.has_value());
    EXPECT_TRUE (sheet->outlivesItsPrompt());
    // A timer tick on "All done" dismisses the prompt, so the page closes without a click. Until
    // then outlivesItsPrompt() is what tells an owner to keep the sheet although the prompt has
    // gone.
    sheet->timerCallback();
    EXPECT_EQ (tools.calls[tools.calls.size() - 1], "dismiss");
    EXPECT_FALSE (sheet->outlivesItsPrompt());
}

TEST_F (LinkToolSheetTest, aYtDlpTheSystemAlreadyHasIsUsedAtOnce)
{
    TemporaryFolder folder;
    // A real file stands behind the path, so what the system's yt-dlp is said to be does exist on
    // disk.
    const auto ytDlp = folder.child ("yt-dlp");
    ASSERT_TRUE (ytDlp.replaceWithText ("#!/bin/sh\n"));
    tools.path = ytDlp.getFullPathName();

    auto sheet = open();
    sheet->save();
    tools.finish ("");
    EXPECT_EQ (sheet->getPage(), Page::Done);
    // No "download yt-dlp" comes between the two calls, unlike after an install that failed.
    EXPECT_EQ (tools.calls, callList ({"install", "import " + tools.link + " clearing"}));

    // "OK" closes it at once.
    sheet->save();
    EXPECT_EQ (tools.calls[tools.calls.size() - 1], "dismiss");
}

TEST_F (LinkToolSheetTest, eachFailureKindOffersItsRemedy)
{
    // One row for each failure and whether it followed an update. NeedsUpdate and BotCheck appear
    // twice: the first time Save starts "update", after an update it only dismisses, which keeps
    // the user from updating in circles.
    struct Case
    {
        YtDlpFailure::Kind kind;
        bool afterUpdate;
        const char* title;
        const char* save;
        bool canCancel;
        const char* firstCall; // what Save starts
    };
    const Case cases[] = {
        {YtDlpFailure::WontStart, false, "yt-dlp won't start", "Get a fresh copy", true, "download yt-dlp"},
        {YtDlpFailure::NeedsUpdate, false, "yt-dlp needs updating", "Update yt-dlp", true, "update"},
        {YtDlpFailure::BotCheck, false, "That link didn't import", "Update yt-dlp", true, "update"},
        {YtDlpFailure::UnsupportedSite, false, "That link didn't import", "Update yt-dlp", true, "update"},
        {YtDlpFailure::NeedsDeno, false, "That link didn't import", "Get deno", true, "download deno"},
        {YtDlpFailure::NeedsUpdate, true, "That link didn't import", "OK", false, "dismiss"},
        {YtDlpFailure::BotCheck, true, "That link didn't import", "OK", false, "dismiss"},
        {YtDlpFailure::NotAvailable, false, "That link didn't import", "OK", false, "dismiss"},
        {YtDlpFailure::Network, false, "That link didn't import", "OK", false, "dismiss"},
        {YtDlpFailure::Other, false, "That link didn't import", "OK", false, "dismiss"},
    };

    for (const auto& c : cases)
    {
        // Saving in the previous row may have left a job pending in the shared tools. Without this
        // reset the next start() would report two jobs at once, and calls[0] would still be the
        // earlier row's call.
        tools.calls.clear();
        tools.done = nullptr;
        auto sheet = openOnFailure (c.kind, c.afterUpdate);
        EXPECT_EQ (sheet->getPage(), Page::Failure);
        EXPECT_EQ (sheet->getSheetTitle(), c.title) << c.kind;
        EXPECT_EQ (sheet->getSaveButton().getText(), c.save) << c.kind;
        EXPECT_EQ (sheet->getCancelButton().isVisible(), c.canCancel) << c.kind;
        EXPECT_TRUE (sheet->getReportButton().isVisible());
        EXPECT_TRUE (sheet->getRecordButton().isVisible());
        EXPECT_EQ (sheet->getDetailText(), "ERROR: [generic] HTTP Error 403: Forbidden");
        // Both sides are booleans, so the sentence must be present after an update and absent in
        // the other rows.
        EXPECT_EQ (
            sheet->getBodyText().endsWith ("yt-dlp is already up to date, so updating again won't help."),
            c.afterUpdate)
            << c.kind;

        sheet->save();
        ASSERT_FALSE (tools.calls.isEmpty()) << c.kind;
        EXPECT_EQ (tools.calls[0], c.firstCall) << c.kind;
    }
}

TEST_F (LinkToolSheetTest, anUpdateRetriesAfterUpdateAndASecondFailureOffersNoMoreUpdates)
{
    auto sheet = openOnFailure (YtDlpFailure::NeedsUpdate);
    sheet->save();
    EXPECT_EQ (sheet->getPage(), Page::Working);
    EXPECT_EQ (sheet->getBodyText(), "Updating yt-dlp.");

    tools.finish ("");
    // The suffix shows that the sheet passes on that an update came first. A failure of this retry
    // can then be marked as after an update.
    EXPECT_EQ (tools.calls, callList ({"update", "import " + tools.link + " clearing after update"}));
    EXPECT_EQ (sheet->getPage(), Page::Done);

    // The retried run fails the same way while "All done" still shows.
    failWhileOpen (*sheet, YtDlpFailure::NeedsUpdate, true);
    EXPECT_EQ (sheet->getPage(), Page::Failure);
    EXPECT_EQ (sheet->getSheetTitle(), "That link didn't import");
    EXPECT_EQ (sheet->getSaveButton().getText(), "OK");
    EXPECT_FALSE (sheet->getCancelButton().isVisible());
    // The failure brought a prompt of its own, so the sheet no longer has to stay open without
    // one.
    EXPECT_FALSE (sheet->outlivesItsPrompt());

    // The same failure number is not taken over twice.
    sheet->setPage (Page::ReportForm);
    sheet->changeListenerCallback (&tools);
    EXPECT_EQ (sheet->getPage(), Page::ReportForm);
}

TEST_F (LinkToolSheetTest, setupFailuresOfferAFileForYtDlpAndOnlyOkForDeno)
{
    auto sheet = openOnFailure (YtDlpFailure::WontStart);
    sheet->save();
    // The fresh copy was the remedy for this failure, so when its download fails too the sheet has
    // no further job to offer and asks for a file instead.
    tools.finish ("The download of yt-dlp stopped halfway.");
    EXPECT_EQ (sheet->getPage(), Page::SetupFailed);
    EXPECT_EQ (sheet->getSheetTitle(), "That didn't work");
    EXPECT_EQ (sheet->getBodyText(),
               "The download of yt-dlp stopped halfway.\n\nIf you already have yt-dlp, drop "
               "the file here or choose it.");
    EXPECT_EQ (sheet->getSaveButton().getText(), juce::String::fromUTF8 ("Choose file\xe2\x80\xa6"));
    EXPECT_EQ (sheet->getCancelButton().getText(), "Not now");
    EXPECT_EQ (sheet->getTopic(), "yt-dlp setup");
    EXPECT_TRUE (sheet->getReportButton().isVisible());

    // The failed job is remembered along with its message: a deno failure gets no hint about a
    // file, and the report topic names deno.
    auto deno = openOnFailure (YtDlpFailure::NeedsDeno);
    deno->save();
    tools.finish ("deno's download did not match its checksum.");
    EXPECT_EQ (deno->getPage(), Page::SetupFailed);
    EXPECT_EQ (deno->getBodyText(), "deno's download did not match its checksum.");
    EXPECT_EQ (deno->getSaveButton().getText(), "OK");
    EXPECT_FALSE (deno->getCancelButton().isVisible());
    EXPECT_EQ (deno->getTopic(), "deno setup");

    auto denoDone = openOnFailure (YtDlpFailure::NeedsDeno);
    denoDone->save();
    tools.finish ("");
    EXPECT_EQ (denoDone->getPage(), Page::Done);
    // The text on "All done" follows the job that ran, here deno and not yt-dlp.
    EXPECT_TRUE (denoDone->getBodyText().startsWith ("deno is installed."));
}

TEST_F (LinkToolSheetTest, onlyOneFileNamedYtDlpIsTakenFromADrop)
{
    auto sheet = open();
    // The file name decides, in upper or lower case and with a suffix such as "_linux". A folder
    // called "yt-dlp-files" does not make the ffmpeg inside it acceptable, and two files are
    // refused even if both names fit.
    EXPECT_TRUE (sheet->isInterestedInFileDrag ({"/home/me/Downloads/yt-dlp"}));
    EXPECT_TRUE (sheet->isInterestedInFileDrag ({"/home/me/Downloads/YT-DLP_linux"}));
    EXPECT_FALSE (
        sheet->isInterestedInFileDrag ({"/home/me/Downloads/yt-dlp", "/home/me/Downloads/yt-dlp.1"}));
    EXPECT_FALSE (sheet->isInterestedInFileDrag ({"/home/me/yt-dlp-files/ffmpeg"}));
    EXPECT_FALSE (sheet->isInterestedInFileDrag ({}));

    // The drop checks the name again for itself, so an unsuitable file starts no job even when
    // filesDropped() is called without the drag check.
    sheet->filesDropped ({"/home/me/Downloads/ffmpeg"}, 10, 10);
    EXPECT_TRUE (tools.calls.isEmpty());

    sheet->filesDropped ({"/home/me/Downloads/yt-dlp_linux"}, 10, 10);
    EXPECT_EQ (sheet->getPage(), Page::Working);
    EXPECT_EQ (sheet->getBodyText(), "Checking yt-dlp.");
    // The status is set before the job starts, with -1 because checking a file has no measurable
    // fraction.
    EXPECT_EQ (tools.calls,
               callList ({"status Checking yt-dlp -1", "install file /home/me/Downloads/yt-dlp_linux"}));

    tools.finish ("");
    EXPECT_EQ (sheet->getPage(), Page::Done);
    EXPECT_EQ (tools.calls[tools.calls.size() - 1], "import " + tools.link + " clearing");
}

TEST_F (LinkToolSheetTest, aFileDroppedWhileAToolJobRunsIsRefusedWithAMessage)
{
    auto sheet = openOnFailure (YtDlpFailure::WontStart);
    sheet->save();
    ASSERT_EQ (sheet->getPage(), Page::DownloadingYtDlp);
    // Taken before the drop, since the refusal adds a line of detail and the body has to grow to
    // hold it.
    const auto heightBefore = sheet->bodyHeight();

    sheet->filesDropped ({"/home/me/Downloads/yt-dlp"}, 10, 10);
    EXPECT_EQ (sheet->getPage(), Page::DownloadingYtDlp);
    // The log still holds the first job alone. Taking the drop here would have started a second
    // job and lost the completion of the download.
    EXPECT_EQ (tools.calls, callList ({"download yt-dlp"}));
    EXPECT_TRUE (sheet->getDetailText().contains ("Drop the file again"));
    EXPECT_GT (sheet->bodyHeight(), heightBefore);

    // Once the job has ended, the same drop is taken.
    tools.finish ("The download of yt-dlp stopped halfway.");
    // The download failed and its slot is free again, so the sheet moves from the setup failure to
    // checking the file.
    sheet->filesDropped ({"/home/me/Downloads/yt-dlp"}, 10, 10);
    EXPECT_EQ (sheet->getPage(), Page::Working);
    EXPECT_EQ (tools.calls[tools.calls.size() - 1], "install file /home/me/Downloads/yt-dlp");
}

TEST_F (LinkToolSheetTest, theWorkingPageIsMeasuredWithItsOwnText)
{
    auto sheet = openOnFailure (YtDlpFailure::NeedsUpdate);
    sheet->save();
    ASSERT_EQ (sheet->getPage(), Page::Working);

    // The expected height is laid out here with the same wrapping, font and width. 424 is the
    // sheet's 460 less 18 on each side, and 36 + 36 is the fixed space around the text. A height
    // still measured from the longer failure message would not match.
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.append ("Updating yt-dlp.", Theme::font (11.0f, 0));
    juce::TextLayout layout;
    layout.createLayout (text, 424.0f);
    EXPECT_EQ (sheet->bodyHeight(), 36 + 36 + (int)std::ceil (layout.getHeight()));
}

TEST_F (LinkToolSheetTest, escapeOnAllDoneCancelsTheImportItStarted)
{
    auto sheet = openOnFailure (YtDlpFailure::NeedsDeno);
    sheet->save();
    tools.finish ("");
    ASSERT_EQ (sheet->getPage(), Page::Done);
    // Cleared so that the log shows what Escape alone does.
    tools.calls.clear();

    EXPECT_TRUE (sheet->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The retry is already running on this page, so Escape stops it before the prompt is
    // dismissed.
    EXPECT_EQ (tools.calls, callList ({"cancel import", "dismiss"}));
    EXPECT_FALSE (sheet->outlivesItsPrompt());
}

TEST_F (LinkToolSheetTest, theReportFormChecksTheAddressAndBackReturnsWhereItCameFrom)
{
    auto sheet = openOnFailure (YtDlpFailure::Other);
    click (sheet->getReportButton(), {4.0f, 4.0f}, {4.0f, 4.0f});
    EXPECT_EQ (sheet->getPage(), Page::ReportForm);
    EXPECT_EQ (sheet->getSheetTitle(), "Send a report to Tarnwick");
    EXPECT_EQ (sheet->getSaveButton().getText(), "Review report");
    EXPECT_EQ (sheet->getCancelButton().getText(), "Back");
    EXPECT_TRUE (sheet->getEmailField().isVisible());
    EXPECT_TRUE (sheet->getNoteField().isVisible());
    EXPECT_FALSE (sheet->getRecordButton().isVisible());

    struct Case
    {
        const char* email;
        bool accepted;
    };
    // An address needs a dot after the @: "a.b@host" has one only before it and is refused. Spaces
    // at the ends are trimmed before the check, and an empty address passes because giving one is
    // optional.
    const Case cases[] = {{"me@example", false},         {"no address", false},
                          {"me@mail.example.org", true}, {"", true},
                          {"  me@x.io ", true},          {"a.b@host", false}};
    for (const auto& c : cases)
    {
        tools.calls.clear();
        // An accepted row has moved the sheet on to PreparingReport, so each row goes back to the
        // form first.
        sheet->setPage (Page::ReportForm);
        sheet->getEmailField().editor.setText (c.email, false);
        sheet->getNoteField().editor.setText (" It played in the browser. ", false);
        sheet->save();
        EXPECT_EQ (sheet->getPage(), c.accepted ? Page::PreparingReport : Page::ReportForm) << c.email;
        // The address is logged trimmed but the note keeps its outer spaces, as it is handed over
        // the way it was typed.
        if (c.accepted)
            EXPECT_EQ (tools.calls[0],
                       "gather link [" + juce::String (c.email).trim() +
                           "] [ It played in the browser. ] The site turned the download down.");
        else
            EXPECT_EQ (sheet->getDetailText(),
                       "That email address doesn't look right. Leave it empty if you'd rather not say.");
    }

    // The form is entered from another page this time. Back must return to SetupFailed, not to the
    // failure on which the sheet was opened.
    sheet->setPage (Page::SetupFailed);
    sheet->setPage (Page::ReportForm);
    sheet->cancel();
    EXPECT_EQ (sheet->getPage(), Page::SetupFailed);
    EXPECT_EQ (sheet->getSheetTitle(), "That didn't work");
    EXPECT_TRUE (sheet->getReportButton().isVisible());
}

TEST_F (LinkToolSheetTest, theReportIsShownWholeBeforeItIsSent)
{
    auto sheet = openOnFailure (YtDlpFailure::Network);
    sheet->setPage (Page::ReportForm);
    sheet->getEmailField().editor.setText ("me@mail.example.org", false);
    sheet->save();
    ASSERT_EQ (sheet->getPage(), Page::PreparingReport);
    EXPECT_EQ (sheet->getSaveButton().getText(), "Please wait");
    EXPECT_EQ (sheet->getCancelButton().getText(), "Back");

    ProblemReport report;
    report.topic = "link";
    report.summary = "The site was out of reach.";
    report.email = "me@mail.example.org";
    report.facts = {{"app", "0.1.0"}, {"link", "https://video.example/watch"}};
    report.log = "ERROR: unable to connect";
    // Stands for the end of the gathering. The preview appears only now, because until this call
    // the sheet has no report to show.
    tools.reportReady (report);

    EXPECT_EQ (sheet->getPage(), Page::ReportPreview);
    EXPECT_EQ (sheet->getSaveButton().getText(), "Send report");
    EXPECT_TRUE (sheet->getReportView().isVisible());
    EXPECT_TRUE (sheet->getReportView().isReadOnly());
    // The view holds the same text that reportClipboardText() gives for the report, so the user
    // reads all of it before agreeing.
    EXPECT_EQ (sheet->getReportView().getText(), reportClipboardText (report));
    EXPECT_TRUE (sheet->getBodyText().endsWith ("so that Tarnwick can reply: me@mail.example.org."));
    EXPECT_FALSE (sheet->getRecordButton().isVisible());
    EXPECT_FALSE (sheet->getEmailField().isVisible());
    // Gathering is the only call so far: nothing is sent until the user saves the preview.
    EXPECT_EQ (tools.calls,
               callList ({"gather link [me@mail.example.org] [] The site turned the download down."}));

    // The read-only report passes Escape on to the sheet: Back, keeping what was typed.
    EXPECT_FALSE (sheet->getReportView().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (sheet->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (sheet->getPage(), Page::ReportForm);
    EXPECT_EQ (sheet->getEmailField().editor.getText(), "me@mail.example.org");
    // Going back gave up the first report, so saving the form gathers again and stores a new
    // completion, which the next line calls. The second save then confirms the preview.
    sheet->save();
    tools.reportReady (report);
    sheet->save();
    EXPECT_EQ (sheet->getPage(), Page::Sending);
    // Once the report is on its way there is no going back, so the button is hidden.
    EXPECT_FALSE (sheet->getCancelButton().isVisible());
    EXPECT_EQ (tools.calls[tools.calls.size() - 1], "send link");

    // The empty first argument reports success; the plain text is needed only when sending fails.
    tools.reportDone ("", "plain text");
    EXPECT_EQ (sheet->getSheetTitle(), "Report sent");
    EXPECT_EQ (sheet->getBodyText(), "Thank you. The report is with Tarnwick now.");
    sheet->save();
    EXPECT_EQ (tools.calls[tools.calls.size() - 1], "dismiss");
}

TEST_F (LinkToolSheetTest, aReportGatheredAfterGoingBackIsDropped)
{
    auto sheet = openOnFailure (YtDlpFailure::Network);
    sheet->setPage (Page::ReportForm);
    sheet->save();
    sheet->cancel();
    ASSERT_EQ (sheet->getPage(), Page::ReportForm);

    // The sheet has left PreparingReport, so the late report must not throw the user into a
    // preview they backed out of.
    tools.reportReady (ProblemReport());
    EXPECT_EQ (sheet->getPage(), Page::ReportForm);
    // Returning from PreparingReport did not change where the form came from: a second Back still
    // leads to the failure page and not to the preparing page.
    sheet->cancel();
    EXPECT_EQ (sheet->getPage(), Page::Failure);
}

TEST_F (LinkToolSheetTest, aReportThatCouldNotBeSentGoesToTheClipboard)
{
    auto sheet = openOnFailure (YtDlpFailure::Network);
    sheet->setPage (Page::ReportForm);
    sheet->save();
    tools.reportReady (ProblemReport());
    sheet->save();
    ASSERT_EQ (sheet->getPage(), Page::Sending);

    // The first argument is the reason and the second the text to keep. The page is the same as
    // after a success, while the title and body tell the two apart.
    tools.reportDone ("Couldn't reach reports.example. Check your connection.",
                      "Tarnwick report: link\n\n...");
    EXPECT_EQ (sheet->getPage(), Page::ReportSent);
    EXPECT_EQ (sheet->getSheetTitle(), "Couldn't send the report");
    EXPECT_EQ (
        sheet->getBodyText(),
        "Couldn't reach reports.example. Check your connection.\n\nThe report is copied to your clipboard. "
        "Paste it into an email to reports@tarnwick.example and it will reach the same place.");
    // The sheet copies the text it was handed with the outcome, here different from what an empty
    // ProblemReport would hold, so the check shows which one was used.
    EXPECT_EQ (tools.clipboard, "Tarnwick report: link\n\n...");
}

TEST_F (LinkToolSheetTest, completionsAfterTheSheetHasGoneDoNothing)
{
    {
        // The inner block destroys the sheet while its download is still pending.
        auto sheet = openOnFailure (YtDlpFailure::WontStart);
        sheet->save();
    }
    // The completion outlives its sheet and still runs. It has to notice that the sheet has gone;
    // otherwise it would touch a destroyed object and, as after any successful download, start an
    // import.
    tools.finish ("");
    EXPECT_EQ (tools.calls, callList ({"download yt-dlp"}));
}

TEST_F (LinkToolSheetTest, bodyStacksTextProgressAndButtonsFromTheBottom)
{
    auto sheet = open();
    // The body starts at (18, 44). Positions are checked from its bottom, because the text on top
    // takes whatever height is left.
    const auto body = juce::Rectangle<int> (18, 44, 424, sheet->bodyHeight());
    EXPECT_EQ (sheet->getRecordButton().getBottom(), body.getBottom());
    EXPECT_EQ (sheet->getRecordButton().getX(), 18);
    // The tick is 20 high and ends 32 above the bottom, clear of the button row. The text ends 8
    // above the tick, 52 + 8 = 60.
    EXPECT_EQ (sheet->getAskAgainTick().getBounds(),
               juce::Rectangle<int> (18, body.getBottom() - 52, 424, 20));
    EXPECT_EQ (sheet->getTextArea().getY(), 44);
    EXPECT_EQ (sheet->getTextArea().getBottom(), body.getBottom() - 60);
    EXPECT_TRUE (sheet->getProgressArea().isEmpty());

    auto failed = openOnFailure (YtDlpFailure::WontStart);
    EXPECT_EQ (failed->getReportButton().getX(), failed->getRecordButton().getRight() + 8);

    failed->save();
    // Saving changed the page and with it the preferred height, so the sheet is sized again before
    // its areas are compared.
    failed->setSize (LinkToolSheet::sheetWidth, failed->preferredHeight());
    const auto bottom = 44 + failed->bodyHeight();
    // The status line fills the 14 above the button row, from 46 to 32 above the bottom. The bar
    // is 6 high and ends at 50, which leaves a gap of 4 between them.
    EXPECT_EQ (failed->getStatusArea(), juce::Rectangle<int> (18, bottom - 32 - 14, 424, 14));
    EXPECT_EQ (failed->getProgressArea(), juce::Rectangle<int> (18, bottom - 32 - 18 - 6, 424, 6));
}

TEST_F (LinkToolSheetTest, pagesAreDrawnWithTheirTextProgressAndStatus)
{
    SchemeRestorer restorer;
    TarnwickLookAndFeel lookAndFeel;

    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        lookAndFeel.applyThemeColours();

        const auto draw = [&lookAndFeel] (LinkToolSheet& sheet, const juce::String& name)
        {
            // The look is attached just for the drawing and taken off again, so the sheet keeps no
            // tie to it afterwards.
            sheet.setLookAndFeel (&lookAndFeel);
            auto image = render (sheet, LinkToolSheet::sheetWidth, sheet.preferredHeight());
            sheet.setLookAndFeel (nullptr);
            saveArtefact (image, name);
            return image;
        };

        // Each pass starts from a prompt without a failure, as the dark pass would otherwise open
        // on the failure stored by the light one.
        tools.prompt = PlayerModel::LinkToolPrompt{tools.link, std::nullopt, false, 0};
        tools.done = nullptr;
        auto intro = open();
        draw (*intro, "link-tool-intro");

        intro->save();
        tools.finish ("no package manager");
        tools.status = "Downloading yt-dlp 40%";
        tools.progress = 0.4;
        // The bar eases towards 0.4, so it needs many ticks to come near it. At 0.4 the fill is
        // about 170 of 424 wide, and the 150 examined below lie inside it.
        for (int i = 0; i < 40; ++i)
            intro->timerCallback();
        auto image = draw (*intro, "link-tool-downloading");
        // The filled part of the bar, somewhere outside its moving sheen.
        EXPECT_LE (closestDistance (image, intro->getProgressArea().withWidth (150), Theme::fillInk()), 10)
            << dark;
        EXPECT_LE (closestDistance (image, intro->getStatusArea().withWidth (120), Theme::mutedInk()), 40)
            << dark;

        // The download is abandoned unfinished, which leaves the slot empty for the sheets that
        // follow.
        tools.done = nullptr;
        auto failure = openOnFailure (YtDlpFailure::BotCheck);
        auto failed = draw (*failure, "link-tool-failure");
        // The detail under the message is drawn in muted ink.
        EXPECT_LE (closestDistance (failed, failure->getTextArea().withTrimmedTop (20), Theme::mutedInk()),
                   40)
            << dark;

        failure->setPage (Page::ReportForm);
        draw (*failure, "link-tool-report-form");

        ProblemReport report;
        report.topic = "link";
        report.summary = "The site asked whether a person is there.";
        report.facts = {{"app", "0.1.0"},
                        {"platform", "linux"},
                        {"link", "https://video.example/watch"},
                        {"yt-dlp", "2023.03.04 (path)"},
                        {"deno", "none"},
                        {"ffmpeg", "found"}};
        report.log = "[generic] Extracting URL\nERROR: Sign in to confirm you're not a bot";
        // The address was left empty, which the form accepts, so this goes straight on to
        // gathering and sets the completion called next.
        failure->save();
        tools.reportReady (report);
        draw (*failure, "link-tool-report-preview");
    }
}
} // namespace tarnwick::test
