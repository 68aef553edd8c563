#pragma once

#include "model/PlayerModel.h"
#include "sidebar/SheetBase.h"
#include "webimport/ProblemReport.h"
#include "webimport/YtDlp.h"

#include <memory>
#include <optional>

namespace tarnwick
{
/** What the link-tool sheet asks of the web import: the pending link-tool
    prompt, the busy status, the tool jobs and the problem report, and of the
    system its clipboard. The sheet the prompt overlay makes reaches the player
    model's own operations through it; tests script the outcomes. Completions
    arrive on the message thread. */
class LinkToolActions
{
public:
    using ToolDoneCallback = PlayerModel::ToolDoneCallback;
    using ReportReadyCallback = PlayerModel::ReportReadyCallback;
    using ReportDoneCallback = PlayerModel::ReportDoneCallback;

    virtual ~LinkToolActions() = default;

    virtual std::optional<PlayerModel::LinkToolPrompt> linkToolPrompt() const = 0;
    virtual juce::String busyStatusText() const = 0;
    virtual double busyProgress() const = 0;
    /** Shows a status for work that sets none of its own. */
    virtual void setBusyStatus (const juce::String& text, double progress) = 0;
    virtual juce::String ytDlpPath() const = 0;
    /** Sends a change message whenever the prompt or the busy status changes. */
    virtual juce::ChangeBroadcaster& changeBroadcaster() = 0;

    virtual void recordLinkInstead (const juce::String& link) = 0;
    virtual void dismissLinkPrompt (bool neverAskAgain) = 0;
    /** Stops the running link import and any tool download. */
    virtual void cancelLinkImport() = 0;
    /** Stops a running tool download alone. */
    virtual void cancelToolDownload() = 0;
    virtual void startWebPageImport (const juce::String& link, bool clearPrompt, bool afterUpdate) = 0;
    /** Gets yt-dlp the system's way; on this platform it succeeds when one is found. */
    virtual void installYtDlpWithWinget (ToolDoneCallback onDone) = 0;
    virtual void updateYtDlp (ToolDoneCallback onDone) = 0;
    virtual void downloadYtDlp (ToolDoneCallback onDone) = 0;
    virtual void installYtDlpFromFile (const juce::String& path, ToolDoneCallback onDone) = 0;
    virtual void downloadDeno (ToolDoneCallback onDone) = 0;
    /** Gathers the report without sending anything. */
    virtual void prepareProblemReport (const YtDlpFailure& failure, const juce::String& topic,
                                       const juce::String& email, const juce::String& note,
                                       ReportReadyCallback onReady) = 0;
    /** Sends a report exactly as it was shown. */
    virtual void sendPreparedProblemReport (const ProblemReport& report, ReportDoneCallback onDone) = 0;
    /** The address a report that could not be sent may be mailed to by hand. */
    virtual juce::String reportContact() const = 0;
    /** Puts a report that could not be sent on the system clipboard. */
    virtual void copyToClipboard (const juce::String& text) = 0;
};

/** The sheet shown while the model has a link-tool prompt: a web page was
    pasted and yt-dlp is missing, or a yt-dlp run on a link failed. From it the
    user gets, updates or points to yt-dlp, fetches deno, records the page's
    playback instead, or sends a problem report; once a tool is in place the
    sheet retries the link itself.

    The sheet is one component with thirteen pages. A retry clears the prompt, so
    no later sheet is built from the failure or the missing tool it answered;
    the sheet stays on its "All done" page until that closes, and takes over a
    new failure of the retried link while it is open. One tool job runs at a
    time: a yt-dlp file dropped meanwhile is refused with a message. A problem
    report is gathered and shown whole before anything is sent.
    Message thread only; completions that arrive after the sheet has gone, or
    after it has left the page that waited for them, do nothing. */
class LinkToolSheet : public SheetBase,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer,
                      private juce::ChangeListener
{
public:
    enum Page
    {
        Intro = 0,
        Failure = 1,
        DownloadingYtDlp = 2,
        DownloadingDeno = 3,
        InstallingWithWinget = 4,
        Working = 5,
        Done = 6,
        SetupFailed = 7,
        ReportForm = 8,
        Sending = 9,
        ReportSent = 10,
        PreparingReport = 11,
        ReportPreview = 12
    };

    static constexpr int sheetWidth = 460;
    static constexpr int doneLingerMs = 3500;
    static constexpr int progressFrameMs = 33;
    static constexpr int reportViewHeight = 180;

    /** A sheet that works on the model's own web import. */
    explicit LinkToolSheet (PlayerModel& model);
    /** A sheet that works through the given actions, which must outlive it. */
    explicit LinkToolSheet (LinkToolActions& actions);
    ~LinkToolSheet() override;

    /** Shows a page with its texts, buttons and actions, and starts its work. */
    void setPage (int page);
    int getPage() const noexcept { return page; }

    /** Checks the file the user chose or dropped as yt-dlp and retries with it. */
    void installChosenFile (const juce::String& path);
    /** Opens the file chooser in the user's downloads folder. */
    void chooseYtDlpFile();

    const juce::String& getBodyText() const noexcept { return bodyText; }
    const juce::String& getDetailText() const noexcept { return detailText; }
    const juce::String& getTopic() const noexcept { return topic; }
    double getShownProgress() const noexcept { return shownProgress; }
    SmallButton& getRecordButton() noexcept { return recordButton; }
    SmallButton& getReportButton() noexcept { return reportButton; }
    TickRow& getAskAgainTick() noexcept { return askAgainTick; }
    LabelledField& getEmailField() noexcept { return emailField; }
    LabelledField& getNoteField() noexcept { return noteField; }
    /** The report as it will be sent, shown before sending. */
    juce::TextEditor& getReportView() noexcept { return reportView; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }
    juce::Rectangle<int> getProgressArea() const noexcept { return progressArea; }
    juce::Rectangle<int> getStatusArea() const noexcept { return statusArea; }

    /** True while the sheet shows "All done" for a retry that cleared the prompt. */
    bool outlivesItsPrompt() const override;

    void paint (juce::Graphics&) override;
    void layoutBody (juce::Rectangle<int> body) override;
    int bodyHeight() const override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The timer's and the change message's work, for tests that drive them. */
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    LinkToolSheet (std::unique_ptr<LinkToolActions> ownActions, LinkToolActions* actions);

    /** Shows a new failure of the prompt, if there is one; true when it did. */
    bool takeOverFailure();
    void showFailurePage();
    void showSetupFailure (const juce::String& message, const juce::String& newTopic);
    void showWorking (const juce::String& text);
    void retry (const juce::String& tool, bool afterUpdateRun);
    void defaultCancel();
    void dismiss();
    void prepareReport();
    void sendReport();
    void relayout();
    bool isToolPage() const noexcept;
    /** Runs a tool job, marking the sheet busy until its completion arrives. */
    void runToolJob (std::function<void (LinkToolActions::ToolDoneCallback)> start,
                     std::function<void (LinkToolSheet&, const juce::String&)> finish);
    juce::AttributedString bodyParagraph() const;

    std::unique_ptr<LinkToolActions> ownedActions;
    LinkToolActions& tools;
    juce::String link;
    juce::String bodyText;
    juce::String detailText;
    YtDlpFailure failure;
    bool afterUpdate = false;
    int seenFailureNumber = 0;
    juce::String topic{"link"};
    juce::String toolName{"yt-dlp"};
    int page = Intro;
    int pageBeforeReport = Failure;
    juce::Rectangle<int> textArea, progressArea, statusArea;
    SmallButton recordButton{"Record it instead"};
    SmallButton reportButton{"Send report"};
    TickRow askAgainTick{"Don't ask again, always record"};
    LabelledField emailField{"YOUR EMAIL, IF YOU'D LIKE A REPLY (OPTIONAL)"};
    LabelledField noteField{"ANYTHING TO ADD? (OPTIONAL)"};
    juce::TextEditor reportView;
    std::optional<ProblemReport> preparedReport;
    std::unique_ptr<juce::FileChooser> chooser;
    SmoothedProgress progressSmoothing;
    double shownProgress = -1.0;
    /** The text of the "Working" page, set before the page is laid out. */
    juce::String workingText;
    /** A tool job was started and its completion has not come back yet. */
    bool toolJobRunning = false;
    /** "All done" has been dismissed: the sheet no longer outlives its prompt. */
    bool dismissed = false;

    JUCE_DECLARE_NON_COPYABLE (LinkToolSheet)
};
} // namespace tarnwick
