/*
 * Gathers and sends problem reports about failed downloads as jobs on the pool. A report can be
 * prepared and sent in two steps, so the caller can have it in hand before it goes out, or
 * gathered and sent in one. Each job copies what it needs from the model before it starts and
 * comes back through postToModel with a weak reference, so it does not keep the model alive.
 */
#include "model/PlayerModel.h"

#include "model/PostToModel.h"
#include "webimport/ProblemReport.h"
#include "webimport/ToolLocations.h"
#include "webimport/WebSettings.h"

namespace tarnwick
{
using model::postToModel;

namespace
{
/** Shut-down waits for the pool's jobs: a version probe or a request still under
    way then is given up rather than keeping the application from closing. */
ToolStopCheck stopAtShutdown (const std::shared_ptr<PlayerModel::JobContext>& context)
{
    // The shared pointer is captured by value, so the flag can still be read by a job that
    // outlives the model.
    return [context] { return context->shuttingDown.load(); };
}
} // namespace

// Only gathers; nothing is sent until the caller passes the report to sendPreparedProblemReport.
// Link, tool path and tools folder are read while the job is being created, so later changes to
// the model do not reach a report under way. Without an open link prompt the link is empty.
void PlayerModel::prepareProblemReport (const YtDlpFailure& failure, const juce::String& topic,
                                        const juce::String& email, const juce::String& note,
                                        ReportReadyCallback onReady)
{
    // The report job runs to its end even when the model goes meanwhile.
    pool.addJob (
        [weak = weakReference(), failure, topic, email, note,
         link = linkToolPrompt ? linkToolPrompt->link : juce::String(), ytDlp = ytDlpPath(),
         tools = toolsFolder(), context = jobContext, onReady = std::move (onReady)]
        {
            auto report = gatherProblemReport (failure, topic, email, note, link, ytDlp, tools,
                                               stopAtShutdown (context));

            postToModel (weak,
                         [report, onReady] (PlayerModel&)
                         {
                             if (onReady)
                                 onReady (report);
                         });
        });
}

// Sends the report as it was given and gathers nothing anew. The server is read from the settings
// at the time of the call.
void PlayerModel::sendPreparedProblemReport (const ProblemReport& report, ReportDoneCallback onDone)
{
    pool.addJob (
        [weak = weakReference(), report, server = webSettings().reportServer, context = jobContext,
         onDone = std::move (onDone)]
        {
            const auto outcome = sendReport (report, server, stopAtShutdown (context));
            // Made whatever the outcome, so the callback also has the report as text when sending
            // failed.
            const auto text = reportClipboardText (report);

            postToModel (weak,
                         [outcome, text, onDone] (PlayerModel&)
                         {
                             if (onDone)
                                 onDone (outcome, text);
                         });
        });
}

// Gathering and sending share one job, so they run in order and the callback comes once, after
// both.
void PlayerModel::sendProblemReport (const YtDlpFailure& failure, const juce::String& topic,
                                     const juce::String& email, const juce::String& note,
                                     ReportDoneCallback onDone)
{
    pool.addJob (
        [weak = weakReference(), failure, topic, email, note,
         link = linkToolPrompt ? linkToolPrompt->link : juce::String(), ytDlp = ytDlpPath(),
         tools = toolsFolder(), server = webSettings().reportServer, context = jobContext,
         onDone = std::move (onDone)]
        {
            const auto report = gatherProblemReport (failure, topic, email, note, link, ytDlp, tools,
                                                     stopAtShutdown (context));
            const auto outcome = sendReport (report, server, stopAtShutdown (context));
            const auto text = reportClipboardText (report);

            postToModel (weak,
                         [outcome, text, onDone] (PlayerModel&)
                         {
                             if (onDone)
                                 onDone (outcome, text);
                         });
        });
}
} // namespace tarnwick
