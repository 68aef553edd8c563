/*
 * Drives a sheet that gets yt-dlp or deno in place, retries the waiting link and can send a report
 * when that fails. It is a state machine: setPage sets the texts, buttons and timer of a page,
 * lays the sheet out and, for three pages, starts the page's job. Jobs go through runToolJob,
 * whose finish step either calls retry, which starts the import and shows Done, or leads to
 * another page. Failures of the import itself arrive through the prompt and are picked up by
 * takeOverFailure. Work goes through the LinkToolActions interface, so the sheet doesn't depend on
 * who carries it out.
 */
#include "sidebar/LinkToolSheet.h"

#include "ui/Theme.h"
#include "webimport/WebSettings.h"

#include <cmath>

namespace tarnwick
{
namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const char* const introText =
    "To import from a web page, Tarnwick needs yt-dlp, a free tool. It downloads once and takes about a "
    "minute.\n\nOr play the page in your browser and record it.\n\nOnly import material you're entitled to "
    "use. How you use yt-dlp is your responsibility.";

const char* const busyDropText =
    "Tarnwick is still busy with the last step. Drop the file again once it has finished.";

/** The player model's own web import. */
class ModelLinkToolActions : public LinkToolActions
{
public:
    explicit ModelLinkToolActions (PlayerModel& playerModel) : model (playerModel) {}

    // Returns a copy, so a caller can go on reading the prompt it got even if a later call makes
    // the model clear its own.
    std::optional<PlayerModel::LinkToolPrompt> linkToolPrompt() const override
    {
        return model.linkToolPrompt;
    }
    juce::String busyStatusText() const override { return model.busyStatusText(); }
    double busyProgress() const override { return model.busyProgress; }
    void setBusyStatus (const juce::String& text, double progress) override
    {
        model.setBusyStatus (text, progress);
    }
    juce::String ytDlpPath() const override { return model.ytDlpPath(); }
    juce::ChangeBroadcaster& changeBroadcaster() override { return model; }

    void recordLinkInstead (const juce::String& link) override { model.recordLinkInstead (link); }
    void dismissLinkPrompt (bool neverAskAgain) override { model.dismissLinkPrompt (neverAskAgain); }
    void cancelLinkImport() override { model.cancelLinkImport(); }
    void cancelToolDownload() override { model.cancelToolDownload(); }
    void startWebPageImport (const juce::String& link, bool clearPrompt, bool afterUpdate) override
    {
        model.startWebPageImport (link, clearPrompt, afterUpdate);
    }
    void installYtDlpWithWinget (ToolDoneCallback onDone) override
    {
        model.installYtDlpWithWinget (std::move (onDone));
    }
    void updateYtDlp (ToolDoneCallback onDone) override { model.updateYtDlp (std::move (onDone)); }
    void downloadYtDlp (ToolDoneCallback onDone) override { model.downloadYtDlp (std::move (onDone)); }
    void installYtDlpFromFile (const juce::String& path, ToolDoneCallback onDone) override
    {
        model.installYtDlpFromFile (path, std::move (onDone));
    }
    void downloadDeno (ToolDoneCallback onDone) override { model.downloadDeno (std::move (onDone)); }
    void prepareProblemReport (const YtDlpFailure& failure, const juce::String& topic,
                               const juce::String& email, const juce::String& note,
                               ReportReadyCallback onReady) override
    {
        model.prepareProblemReport (failure, topic, email, note, std::move (onReady));
    }
    void sendPreparedProblemReport (const ProblemReport& report, ReportDoneCallback onDone) override
    {
        model.sendPreparedProblemReport (report, std::move (onDone));
    }
    juce::String reportContact() const override { return webSettings().reportContact; }
    void copyToClipboard (const juce::String& text) override
    {
        juce::SystemClipboard::copyTextToClipboard (text);
    }

private:
    PlayerModel& model;
};

// The pages from which Cancel means Back. Sending and ReportSent are left out: once the report is
// on its way there is no step to go back to.
bool isReportPage (int page)
{
    return page == LinkToolSheet::ReportForm || page == LinkToolSheet::PreparingReport ||
           page == LinkToolSheet::ReportPreview;
}
} // namespace

LinkToolSheet::LinkToolSheet (PlayerModel& model)
    : LinkToolSheet (std::make_unique<ModelLinkToolActions> (model), nullptr)
{
}

LinkToolSheet::LinkToolSheet (LinkToolActions& actions) : LinkToolSheet (nullptr, &actions)
{
}

// Exactly one of the two arguments is given: actions made for this sheet, which it then owns, or
// the caller's, which must outlive it. The reference is taken from the member ownedActions, since
// the parameter is empty after the move; ownedActions must therefore be initialised before tools.
LinkToolSheet::LinkToolSheet (std::unique_ptr<LinkToolActions> ownActions, LinkToolActions* actions)
    : SheetBase ("Import from web pages", sheetWidth), ownedActions (std::move (ownActions)),
      tools (actions != nullptr ? *actions : *ownedActions)
{
    // The sheet keeps its own copy of the link because retry has the prompt cleared, while
    // recording and further retries still need the link.
    if (const auto prompt = tools.linkToolPrompt())
        link = prompt->link;

    addAndMakeVisible (recordButton);
    addChildComponent (reportButton);
    addChildComponent (askAgainTick);
    addChildComponent (emailField);
    addChildComponent (noteField);
    wireTextField (emailField.editor);
    wireTextField (noteField.editor);

    reportView.setMultiLine (true, true);
    reportView.setReadOnly (true);
    reportView.setCaretVisible (false);
    reportView.setScrollbarsShown (true);
    reportView.setFont (Theme::font (10.0f, 0));
    reportView.setIndents (6, 4);
    reportView.setTitle ("The report");
    addChildComponent (reportView);

    recordButton.onClick = [this] { tools.recordLinkInstead (link); };
    reportButton.onClick = [this] { setPage (ReportForm); };

    tools.changeBroadcaster().addChangeListener (this);

    // A prompt that already carries a failure opens on that failure; the introduction is for a
    // link that has not failed yet. Either way setPage runs, which gives the children and buttons
    // their first state.
    if (!takeOverFailure())
        setPage (Intro);
}

LinkToolSheet::~LinkToolSheet()
{
    // The listener goes first, so no change message can reach a sheet that is being taken apart.
    // Job callbacks need no such step, as they hold a SafePointer.
    tools.changeBroadcaster().removeChangeListener (this);
    stopTimer();
    chooser.reset();
}

//==============================================================================
bool LinkToolSheet::takeOverFailure()
{
    const auto prompt = tools.linkToolPrompt();
    if (!prompt || !prompt->failure || prompt->failureNumber == seenFailureNumber)
        return false;

    seenFailureNumber = prompt->failureNumber;
    failure = *prompt->failure;
    afterUpdate = prompt->afterUpdate;
    topic = "link";
    dismissed = false;
    setPage (Failure);
    return true;
}

// The pages that wait for a tool job. They share the status line, the progress bar and the
// animation timer, so a new page of this sort must be listed here to get all three.
bool LinkToolSheet::isToolPage() const noexcept
{
    return page == DownloadingYtDlp || page == DownloadingDeno || page == InstallingWithWinget ||
           page == Working;
}

// The one way to change pages. It can be called again from the callbacks it sets up, and its steps
// are ordered: visibility before layout, since bodyHeight reads it, and the page's job at the very
// end.
void LinkToolSheet::setPage (int newPage)
{
    // Remembered on entry from outside the report pages alone. Going Failure, form, preview and
    // Back to the form leaves Failure in place, so a second Back returns there and not to the
    // preview.
    if (newPage == ReportForm && !isReportPage (page))
        pageBeforeReport = page;
    page = newPage;

    // One timer serves both the animation and the closing of Done, so the old page's run has to
    // end before the new page starts its own.
    stopTimer();
    detailText.clear();

    askAgainTick.setVisible (page == Intro);
    recordButton.setVisible (page != Done && page != Sending && page != ReportSent && !isReportPage (page));
    reportButton.setVisible (page == Failure || page == SetupFailed);
    emailField.setVisible (page == ReportForm);
    noteField.setVisible (page == ReportForm);
    reportView.setVisible (page == ReportPreview);

    // These defaults suit the waiting pages: Save does nothing there but is still a callable
    // function. An empty cancelText hides the Cancel button.
    juce::String title = "Importing Packages", saveText = "Please wait", cancelText = "Cancel";
    std::function<void()> saveAction = [] {};

    switch (page)
    {
        case Intro:
            title = "Import from web pages";
            bodyText = utf8 (introText);
            saveText = "Get yt-dlp";
            cancelText = "Not now";
            saveAction = [this] { setPage (InstallingWithWinget); };
            break;

        case Failure:
            // The failure page sets its own title, buttons and layout, so the shared steps below
            // are skipped. It needs no timer, and the old one is already stopped.
            showFailurePage();
            return;

        case DownloadingYtDlp:
            bodyText =
                "Downloading yt-dlp. This takes about a minute, and your link will import as soon as it's "
                "ready.";
            break;

        case DownloadingDeno:
            bodyText =
                "Downloading deno. This takes about a minute, and your link will try again as soon as it's "
                "ready.";
            break;

        case InstallingWithWinget:
            bodyText =
                "Looking for a yt-dlp installed on this computer. Your link will import as soon as it's "
                "ready.";
            break;

        case Working:
            bodyText = workingText;
            break;

        case Done:
            title = "All done";
            bodyText = toolName +
                       " is installed. Your link is importing now; the box under the recorder shows its "
                       "progress, and the naming sheet will appear when it's in.";
            saveText = "OK";
            cancelText = {};
            saveAction = [this] { dismiss(); };
            break;

        case SetupFailed:
            title = "That didn't work";
            // The topic decides what can be offered: a chosen file can stand in for a failed
            // yt-dlp download, but there is no such way for deno, which leaves just OK.
            if (topic == "deno setup")
            {
                bodyText = failure.message;
                saveText = "OK";
                cancelText = {};
                saveAction = [this] { dismiss(); };
            }
            else
            {
                bodyText =
                    failure.message + "\n\nIf you already have yt-dlp, drop the file here or choose it.";
                saveText = utf8 ("Choose file\xe2\x80\xa6");
                cancelText = "Not now";
                saveAction = [this] { chooseYtDlpFile(); };
            }
            break;

        case ReportForm:
            title = "Send a report to Tarnwick";
            bodyText =
                "This sends Tarnwick the link, what went wrong, what yt-dlp printed, and the versions of "
                "Tarnwick, yt-dlp and your system. Nothing from your library.";
            saveText = "Review report";
            cancelText = "Back";
            saveAction = [this] { prepareReport(); };
            break;

        case PreparingReport:
            title = "Send a report to Tarnwick";
            bodyText = utf8 ("Gathering the report\xe2\x80\xa6");
            cancelText = "Back";
            break;

        case ReportPreview:
            title = "Send a report to Tarnwick";
            bodyText = "This is everything the report holds. Nothing is sent until you press Send report.";
            if (preparedReport && preparedReport->email.trim().isNotEmpty())
                bodyText << " Your email address goes with it, so that Tarnwick can reply: "
                         << preparedReport->email.trim() << ".";
            saveText = "Send report";
            cancelText = "Back";
            saveAction = [this] { sendReport(); };
            reportView.setColour (juce::TextEditor::backgroundColourId,
                                  Theme::window().withAlpha ((juce::uint8)128));
            // Set before the text, because a TextEditor gives text its colour as it is inserted;
            // this also picks up the current theme at each preview.
            reportView.setColour (juce::TextEditor::textColourId, Theme::ink());
            reportView.setText (preparedReport ? reportClipboardText (*preparedReport) : juce::String(),
                                false);
            reportView.moveCaretToTop (false);
            break;

        case Sending:
            title = "Send a report to Tarnwick";
            bodyText = utf8 ("Sending\xe2\x80\xa6");
            cancelText = {};
            break;

        case ReportSent:
            title = "Report sent";
            bodyText = "Thank you. The report is with Tarnwick now.";
            saveText = "OK";
            cancelText = {};
            saveAction = [this] { dismiss(); };
            break;

        default:
            break;
    }

    setSheetTitle (title);
    setButtonTexts (cancelText, saveText);
    getCancelButton().setVisible (cancelText.isNotEmpty());
    onSave = std::move (saveAction);

    // Back goes one step at a time: from the form to the page it was opened from, and from the
    // gathering or preview page to the form. Other pages treat Cancel as giving up the prompt.
    if (page == ReportForm)
        onCancel = [this] { setPage (pageBeforeReport); };
    else if (isReportPage (page))
        onCancel = [this] { setPage (ReportForm); };
    else
        onCancel = [this] { defaultCancel(); };

    if (isToolPage())
    {
        // The download and search pages start with fresh smoothing, while Working carries on from
        // the state it finds. No page shows a bar until its first timer step, as -1 stands for
        // none.
        if (page != Working)
            progressSmoothing = {};
        shownProgress = -1.0;
        startTimer (progressFrameMs);
    }
    else if (page == Done)
    {
        // Done closes by itself: when this timer fires, timerCallback calls dismiss, just as OK
        // would.
        startTimer (doneLingerMs);
    }

    relayout();

    if (page == ReportForm)
        noteField.editor.grabKeyboardFocus();

    // Entering these pages starts their work, once the page shows.
    if (page == DownloadingYtDlp)
        runToolJob ([this] (auto done) { tools.downloadYtDlp (std::move (done)); },
                    [] (LinkToolSheet& sheet, const juce::String& outcome)
                    {
                        if (outcome.isEmpty())
                            sheet.retry ("yt-dlp", false);
                        else
                            sheet.showSetupFailure (outcome, "yt-dlp setup");
                    });
    else if (page == DownloadingDeno)
        runToolJob ([this] (auto done) { tools.downloadDeno (std::move (done)); },
                    [] (LinkToolSheet& sheet, const juce::String& outcome)
                    {
                        if (outcome.isEmpty())
                            sheet.retry ("deno", false);
                        else
                            sheet.showSetupFailure (outcome, "deno setup");
                    });
    else if (page == InstallingWithWinget)
        runToolJob ([this] (auto done) { tools.installYtDlpWithWinget (std::move (done)); },
                    [] (LinkToolSheet& sheet, const juce::String& outcome)
                    {
                        // An empty outcome alone is not enough here; the tool must also be found
                        // at its path. Otherwise the sheet goes on to the download without showing
                        // an error, since a missing installed copy is an ordinary case.
                        const auto path = sheet.tools.ytDlpPath();
                        if (outcome.isEmpty() && path.isNotEmpty() && juce::File (path).existsAsFile())
                            sheet.retry ("yt-dlp", false);
                        else
                            sheet.setPage (DownloadingYtDlp);
                    });
}

// Chooses the remedy to offer for the current failure. The order of the branches matters: the
// updatable kinds are tested twice, first for an offer to update and last for the case where an
// update has already been tried.
void LinkToolSheet::showFailurePage()
{
    const auto kind = failure.kind;
    const auto updatable = kind == YtDlpFailure::NeedsUpdate || kind == YtDlpFailure::BotCheck ||
                           kind == YtDlpFailure::UnsupportedSite;

    juce::String title = "That link didn't import", saveText = "OK", cancelText;
    std::function<void()> saveAction = [this] { dismiss(); };
    // Built anew from the failure each time, so the sentence added below isn't doubled when the
    // user comes Back from the report form.
    bodyText = failure.message;
    detailText = failure.detail;

    if (kind == YtDlpFailure::WontStart)
    {
        title = "yt-dlp won't start";
        saveText = "Get a fresh copy";
        cancelText = "Not now";
        saveAction = [this] { setPage (DownloadingYtDlp); };
    }
    else if (updatable && !afterUpdate)
    {
        if (kind == YtDlpFailure::NeedsUpdate)
            title = "yt-dlp needs updating";
        saveText = "Update yt-dlp";
        cancelText = "Not now";
        saveAction = [this]
        {
            showWorking ("Updating yt-dlp.");
            runToolJob ([this] (auto done) { tools.updateYtDlp (std::move (done)); },
                        [] (LinkToolSheet& sheet, const juce::String& outcome)
                        {
                            if (outcome.isEmpty())
                                sheet.retry ("yt-dlp", true);
                            else
                                sheet.showSetupFailure (outcome, "yt-dlp setup");
                        });
        };
    }
    else if (kind == YtDlpFailure::NeedsDeno)
    {
        saveText = "Get deno";
        cancelText = "Not now";
        saveAction = [this] { setPage (DownloadingDeno); };
    }
    else if (updatable)
    {
        bodyText << " yt-dlp is already up to date, so updating again won't help.";
    }

    setSheetTitle (title);
    setButtonTexts (cancelText, saveText);
    getCancelButton().setVisible (cancelText.isNotEmpty());
    onSave = std::move (saveAction);
    onCancel = [this] { defaultCancel(); };
    relayout();
}

// Puts a tool's error text into the same failure field that link failures use, so the SetupFailed
// page and the report need a single source. The topic must be set before setPage, which reads it
// to choose the buttons.
void LinkToolSheet::showSetupFailure (const juce::String& message, const juce::String& newTopic)
{
    failure = YtDlpFailure();
    failure.kind = YtDlpFailure::Other;
    failure.message = message;
    topic = newTopic;
    setPage (SetupFailed);
}

void LinkToolSheet::showWorking (const juce::String& text)
{
    // The text is in place before the page is laid out, so its height is measured from it.
    workingText = text;
    setPage (Working);
}

// Starts one job and passes its outcome to finish, where an empty string means success. The finish
// step receives the sheet as an argument instead of capturing it, and is dropped if the sheet has
// been deleted.
void LinkToolSheet::runToolJob (std::function<void (LinkToolActions::ToolDoneCallback)> start,
                                std::function<void (LinkToolSheet&, const juce::String&)> finish)
{
    // Set before start, so a job that reports back at once still leaves the flag false. It is
    // cleared before finish, which may show another page that starts the next job and sets it
    // again.
    toolJobRunning = true;
    start (
        [safeThis = juce::Component::SafePointer<LinkToolSheet> (this), finish] (juce::String outcome)
        {
            if (auto* sheet = safeThis.getComponent())
            {
                sheet->toolJobRunning = false;
                finish (*sheet, outcome);
            }
        });
}

// Starts the waiting import again and moves to Done. The tool's name must be set before setPage,
// which builds the text of Done from it. The second argument tells a later failure page whether an
// update came first.
void LinkToolSheet::retry (const juce::String& tool, bool afterUpdateRun)
{
    toolName = tool;
    // The retry clears the prompt: a sheet opened later never shows the failure
    // or the missing tool that this one has just answered.
    tools.startWebPageImport (link, true, afterUpdateRun);
    dismissed = false;
    setPage (Done);
}

void LinkToolSheet::defaultCancel()
{
    // On "All done" the import the sheet started is what runs; elsewhere only
    // the sheet's own tool download, never a link import started elsewhere.
    if (page == Done)
        tools.cancelLinkImport();
    else
        tools.cancelToolDownload();

    // Set before the prompt is dismissed, so that outlivesItsPrompt already answers false for a
    // sheet on Done.
    dismissed = true;
    // The tick counts just while it can be seen, which is on Intro. Ticking it there, going on to
    // the download and cancelling that doesn't turn the question off.
    tools.dismissLinkPrompt (askAgainTick.isVisible() && askAgainTick.isTicked());
}

// Closes the sheet without stopping any work: on Done the import goes on after OK or after the
// timer. Stopping the timer keeps the linger from firing a second time.
void LinkToolSheet::dismiss()
{
    dismissed = true;
    stopTimer();
    tools.dismissLinkPrompt (false);
}

// On Done the prompt has already been cleared by retry, so its absence doesn't mean the sheet
// should close. This holds until the user or the timer dismisses it.
bool LinkToolSheet::outlivesItsPrompt() const
{
    return page == Done && !dismissed;
}

//==============================================================================
void LinkToolSheet::installChosenFile (const juce::String& path)
{
    // A second job would compete with the first for the page and the running flag, and a file
    // dropped during the report steps would pull the page away from under them. The notice stays
    // until the next setPage clears it.
    if (toolJobRunning || page == Sending || page == PreparingReport)
    {
        detailText = busyDropText;
        relayout();
        return;
    }

    showWorking ("Checking yt-dlp.");
    // The status line reads the model's busy text, so it is set here for the check; the progress
    // of -1 means no bar, as its length isn't known.
    tools.setBusyStatus ("Checking yt-dlp", -1.0);
    runToolJob ([this, path] (auto done) { tools.installYtDlpFromFile (path, std::move (done)); },
                [] (LinkToolSheet& sheet, const juce::String& outcome)
                {
                    if (outcome.isEmpty())
                        sheet.retry ("yt-dlp", false);
                    else
                        sheet.showSetupFailure (outcome, "yt-dlp setup");
                });
}

void LinkToolSheet::chooseYtDlpFile()
{
    auto downloads =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    if (!downloads.isDirectory())
        downloads = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Kept in a member because an asynchronous FileChooser must stay alive until its callback has
    // run; a local one would be destroyed on return.
    chooser = std::make_unique<juce::FileChooser> ("Choose the yt-dlp you downloaded", downloads, "", true);
    chooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safeThis = juce::Component::SafePointer<LinkToolSheet> (this)] (const juce::FileChooser& fc)
        {
            const auto chosen = fc.getResult();
            // A cancelled chooser gives an empty path and is ignored. The file's name is not
            // tested here, so a renamed copy can still be chosen this way though not dropped.
            if (safeThis != nullptr && chosen.getFullPathName().isNotEmpty() && chosen.existsAsFile())
                safeThis->installChosenFile (chosen.getFullPathName());
        });
}

// Accepts a single file whose name begins with yt-dlp in any case: YT-DLP_new.exe is taken,
// my-yt-dlp.exe and a drop of two files are not.
bool LinkToolSheet::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).getFileName().startsWithIgnoreCase ("yt-dlp");
}

void LinkToolSheet::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        installChosenFile (files[0]);
}

//==============================================================================
void LinkToolSheet::prepareReport()
{
    const auto email = emailField.editor.getText().trim();
    const auto at = email.lastIndexOfChar ('@');

    if (email.isNotEmpty() && (at < 0 || !email.substring (at + 1).containsChar ('.')))
    {
        detailText = "That email address doesn't look right. Leave it empty if you'd rather not say.";
        relayout();
        return;
    }

    // The earlier report is cleared before gathering, so the preview can't show one made from
    // fields the user has since changed.
    preparedReport.reset();
    setPage (PreparingReport);
    tools.prepareProblemReport (
        failure, topic, email, noteField.editor.getText(),
        [safeThis = juce::Component::SafePointer<LinkToolSheet> (this)] (ProblemReport report)
        {
            // Dropped when the user went back meanwhile.
            auto* sheet = safeThis.getComponent();
            if (sheet == nullptr || sheet->page != PreparingReport)
                return;

            sheet->preparedReport = std::move (report);
            sheet->setPage (ReportPreview);
        });
}

void LinkToolSheet::sendReport()
{
    if (!preparedReport)
        return;

    const auto report = *preparedReport;
    setPage (Sending);
    tools.sendPreparedProblemReport (report,
                                     [safeThis = juce::Component::SafePointer<LinkToolSheet> (this)] (
                                         juce::String error, juce::String text)
                                     {
                                         auto* sheet = safeThis.getComponent();
                                         if (sheet == nullptr)
                                             return;

                                         // Set for success and failure alike, to get the OK button
                                         // and its action. On an error the title and body are
                                         // replaced afterwards; in the other order setPage would
                                         // overwrite them.
                                         sheet->setPage (ReportSent);
                                         if (error.isEmpty())
                                             return;

                                         sheet->tools.copyToClipboard (text);
                                         sheet->setSheetTitle ("Couldn't send the report");

                                         auto body = error + "\n\nThe report is copied to your clipboard.";
                                         const auto contact = sheet->tools.reportContact();
                                         if (contact.isNotEmpty())
                                             body << " Paste it into an email to " << contact
                                                  << " and it will reach the same place.";
                                         sheet->bodyText = body;
                                         // The error text differs in length from the thanks it
                                         // replaces, so the sheet's height has to be worked out
                                         // again.
                                         sheet->relayout();
                                     });
}

//==============================================================================
void LinkToolSheet::timerCallback()
{
    // Tested before Done is closed: an import that fails while the sheet lingers brings up its
    // failure page instead of vanishing with the sheet.
    if (takeOverFailure())
        return;

    if (page == Done)
    {
        dismiss();
        return;
    }

    if (isToolPage())
    {
        shownProgress = smoothProgress (progressSmoothing, tools.busyProgress());
        repaint();
    }
}

void LinkToolSheet::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (takeOverFailure())
        return;

    // The status text may change between timer steps, so it is redrawn with the model's message
    // too.
    if (isToolPage())
        repaint();
}

//==============================================================================
void LinkToolSheet::relayout()
{
    if (auto* overlay = getParentComponent())
        overlay->resized();
    // JUCE calls resized by itself just when the size changes. Two pages of equal height would
    // otherwise leave the new page's children where they were.
    resized();
    repaint();
}

juce::AttributedString LinkToolSheet::bodyParagraph() const
{
    juce::AttributedString paragraph;
    paragraph.setWordWrap (juce::AttributedString::byWord);
    paragraph.setJustification (juce::Justification::topLeft);
    paragraph.append (bodyText, Theme::font (11.0f, 0), Theme::ink());
    if (detailText.isNotEmpty())
        paragraph.append ("\n\n" + detailText, Theme::font (10.0f, 0), Theme::mutedInk());
    return paragraph;
}

// Must agree with layoutBody, which takes the same amounts from the bottom. With 100 of text,
// Intro needs 100 + 36 for the button row + 28 for the tick = 164; layoutBody then removes 32 and
// 28, which leaves 104 for the text. A control added in one place must be added in the other.
int LinkToolSheet::bodyHeight() const
{
    juce::TextLayout layout;
    layout.createLayout (bodyParagraph(), (float)(sheetWidth - 36));

    // Rounded up, as a fraction cut off here could clip the last line.
    auto height = (int)std::ceil (layout.getHeight());
    height += recordButton.isVisible() || reportButton.isVisible() ? 36 : 4;
    if (page == ReportForm)
        height += 88;
    if (askAgainTick.isVisible())
        height += 28;
    if (isToolPage())
        height += 36;
    if (page == ReportPreview)
        height += reportViewHeight + 8;
    return height;
}

// Works upwards from the bottom edge, so the controls keep their fixed heights and the text gets
// what is left. The order of the blocks is therefore their order on the sheet from bottom to top.
void LinkToolSheet::layoutBody (juce::Rectangle<int> body)
{
    auto area = body;

    if (recordButton.isVisible() || reportButton.isVisible())
    {
        auto row = area.removeFromBottom (22);
        if (recordButton.isVisible())
            recordButton.setBounds (
                row.removeFromLeft (juce::jmin (recordButton.getIdealWidth(), row.getWidth())));
        if (reportButton.isVisible())
        {
            if (recordButton.isVisible())
                row.removeFromLeft (8);
            reportButton.setBounds (
                row.removeFromLeft (juce::jmin (reportButton.getIdealWidth(), row.getWidth())));
        }
        area.removeFromBottom (10);
    }

    if (askAgainTick.isVisible())
    {
        askAgainTick.setBounds (area.removeFromBottom (20));
        area.removeFromBottom (8);
    }

    if (page == ReportPreview)
    {
        reportView.setBounds (area.removeFromBottom (reportViewHeight));
        area.removeFromBottom (8);
    }

    if (page == ReportForm)
    {
        noteField.setBounds (area.removeFromBottom (36));
        area.removeFromBottom (8);
        emailField.setBounds (area.removeFromBottom (36));
        area.removeFromBottom (8);
    }

    if (isToolPage())
    {
        // The status line, a gap of 4, the bar and a gap of 12 make up the 36 that bodyHeight adds
        // for a tool page.
        statusArea = area.removeFromBottom (14);
        area.removeFromBottom (4);
        progressArea = area.removeFromBottom (6);
        area.removeFromBottom (12);
    }
    else
    {
        statusArea = {};
        // An empty area tells paint to leave out both the bar and the status text, so leaving a
        // tool page has to reset it.
        progressArea = {};
    }

    textArea = area;
}

void LinkToolSheet::paint (juce::Graphics& g)
{
    SheetBase::paint (g);

    juce::TextLayout layout;
    // The width is held to at least 1, since the sheet may have no size before its first layout.
    layout.createLayout (bodyParagraph(), (float)juce::jmax (1, textArea.getWidth()));
    layout.draw (
        g, textArea.toFloat().withHeight (juce::jmax ((float)textArea.getHeight(), layout.getHeight())));

    if (!progressArea.isEmpty())
    {
        if (shownProgress >= 0.0)
            drawProgressBar (g, progressArea.toFloat(), shownProgress, 3.0f);

        g.setColour (Theme::mutedInk());
        g.setFont (Theme::font (10.0f, 0));
        g.drawText (tools.busyStatusText(), statusArea, juce::Justification::centredLeft, true);
    }
}
} // namespace tarnwick
