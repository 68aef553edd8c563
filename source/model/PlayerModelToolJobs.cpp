#include "model/PlayerModel.h"

#include "model/PostToModel.h"
#include "webimport/ToolInstallation.h"
#include "webimport/ToolLocations.h"

namespace tarnwick
{
namespace
{
using model::postToModel;

/** Runs a tool function on the pool and hands its outcome, filtered, to onDone. A
    tool run that has started is finished even when the model goes meanwhile; only
    its outcome is then dropped. */
template <typename Work, typename Filter>
void runToolJob (PlayerModel& model, Work work, Filter filter, PlayerModel::ToolDoneCallback onDone)
{
    model.pool.addJob (
        [weak = model.weakReference(), work = std::move (work), filter = std::move (filter),
         onDone = std::move (onDone)]() mutable
        {
            const juce::String outcome = work();

            postToModel (weak,
                         [outcome, filter, onDone] (PlayerModel& m)
                         {
                             m.setBusyStatus ({}, -1.0);
                             if (onDone)
                                 onDone (filter (outcome));
                         });
        });
}

juce::String unchanged (const juce::String& outcome)
{
    return outcome;
}

/** Shut-down waits for the pool's jobs: a tool still running then is ended, with
    whatever it started, rather than keeping the application from closing. */
ToolStopCheck stopAtShutdown (const std::shared_ptr<PlayerModel::JobContext>& context)
{
    return [context] { return context->shuttingDown.load(); };
}
} // namespace

void PlayerModel::installYtDlpWithWinget (ToolDoneCallback onDone)
{
    setBusyStatus ("Installing yt-dlp", -1.0);
    runToolJob (
        *this, [tools = toolsFolder()] { return installYtDlpWithPackageManager (tools); }, unchanged,
        std::move (onDone));
}

void PlayerModel::updateYtDlp (ToolDoneCallback onDone)
{
    setBusyStatus ("Updating yt-dlp", -1.0);
    toolDownloadCancelled = false;

    runToolJob (
        *this,
        [path = ytDlpPath(), tools = toolsFolder(),
         progress = makeProgressCallback ("Updating yt-dlp", &JobContext::toolDownloadCancelled),
         stop = stopAtShutdown (jobContext)] { return tarnwick::updateYtDlp (path, tools, progress, stop); },
        // Whatever the updater says when it did not fail (its last line, "up to date") is a success.
        [] (const juce::String& outcome)
        {
            return outcome.startsWith ("Update failed") || outcome.startsWith ("yt-dlp isn't")
                       ? outcome
                       : juce::String();
        },
        std::move (onDone));
}

void PlayerModel::downloadYtDlp (ToolDoneCallback onDone)
{
    setBusyStatus ("Downloading yt-dlp", 0.0);
    toolDownloadCancelled = false;

    runToolJob (
        *this,
        [tools = toolsFolder(),
         progress = makeProgressCallback ("Downloading yt-dlp", &JobContext::toolDownloadCancelled),
         stop = stopAtShutdown (jobContext)]
        {
            juce::String installed;
            return tarnwick::downloadYtDlp (tools, &installed, progress, ytDlpRelease(), stop);
        },
        unchanged, std::move (onDone));
}

void PlayerModel::installYtDlpFromFile (const juce::String& path, ToolDoneCallback onDone)
{
    runToolJob (
        *this,
        [path, tools = toolsFolder(), stop = stopAtShutdown (jobContext)]
        {
            juce::String installed;
            return tarnwick::installYtDlpFromFile (juce::File (path), tools, &installed, stop);
        },
        unchanged, std::move (onDone));
}

void PlayerModel::downloadDeno (ToolDoneCallback onDone)
{
    setBusyStatus ("Downloading deno", 0.0);
    toolDownloadCancelled = false;

    // A new deno is on the PATH of every yt-dlp started from now on: each child's
    // PATH is built afresh from the tool folder.
    runToolJob (
        *this,
        [tools = toolsFolder(),
         progress = makeProgressCallback ("Downloading deno", &JobContext::toolDownloadCancelled),
         stop = stopAtShutdown (jobContext)]
        {
            juce::String installed;
            return tarnwick::downloadDeno (tools, &installed, progress, denoRelease(), stop);
        },
        unchanged, std::move (onDone));
}
} // namespace tarnwick
