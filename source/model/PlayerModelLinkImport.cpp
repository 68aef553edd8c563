/*
 * Turns a link given as text into a track. importLink sorts it by kind: a media file is downloaded
 * on the pool, a web page goes to yt-dlp through importWebPage and startWebPageImport, and a
 * streaming link is opened while the app records. Each job writes to its own new folder and posts
 * its result to the model, where a finish function clears linkImportBusy before acting on it. Both
 * download routes share that flag, so one import runs at a time.
 */
#include "model/PlayerModel.h"

#include "library/MediaImport.h"
#include "model/PostToModel.h"
#include "platform/DesktopLaunch.h"
#include "webimport/LinkClassifier.h"
#include "webimport/LinkDownload.h"
#include "webimport/ToolLocations.h"

namespace tarnwick
{
namespace
{
using model::postToModel;

const juce::String stillBusyNotice =
    juce::String::fromUTF8 ("Still bringing in the last link \xe2\x80\x94 wait for it, or cancel it with the "
                            "\xc3\x97 in the link box.");

/** A fresh "link-" folder in the excerpts folder; made by the download itself. */
juce::File newWorkingFolder()
{
    const auto id = juce::Uuid();
    // The group size of 0 leaves out the spaces between bytes, so the name is "link-" followed by
    // 32 hex digits.
    return PlayerModel::excerptsFolder().getChildFile ("link-" +
                                                       juce::String::toHexString (id.getRawData(), 16, 0));
}

bool isExistingFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}

// On an error the folder is deleted with whatever was written to it; on success it stays, because
// savedPath is handed on to importFiles.
void finishLinkDownload (PlayerModel& model, const juce::String& url, const juce::File& folder,
                         const juce::String& savedPath, const juce::String& error)
{
    // First, so that the fallback to the web page is not refused as busy.
    model.linkImportBusy = false;
    model.setBusyStatus ({}, -1.0);

    if (error.isNotEmpty())
    {
        folder.deleteRecursively();

        // The choice rests on the wording of downloadMediaLink's error: if "web page" vanished
        // from that text, the user would see the message and yt-dlp would not be tried.
        if (error.contains ("web page"))
            model.importWebPage (url);
        else
            model.showInfoMessage (error);

        return;
    }

    model.importFiles ({savedPath},
                       isVideoFile (savedPath) ? "Name Downloaded Video" : "Name Downloaded Audio", {});
}

/** The HTTP status the server answered yt-dlp's plain-link reader with
    ("[generic] … HTTP Error 404: …") when the link names a media file, or 0:
    for a link to a file rather than a page, the server's answer is what the
    user needs to hear, as for a direct download. */
int fileLinkHttpStatus (const juce::String& url, const YtDlpFailure& failure)
{
    // The fragment and query go first, as either may hold dots and slashes: a path
    // /a/song.mp3?v=1.2#t leaves the name song.mp3. A bare host has no slash after "://", so its
    // name is empty and a dot in the host is not taken for a file extension.
    const auto address = url.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
    const auto name = address.fromFirstOccurrenceOf ("://", false, false).fromFirstOccurrenceOf ("/", false, false)
                          .fromLastOccurrenceOf ("/", false, false);
    if (!name.containsChar ('.') ||
        !isDownloadedMediaExtension (name.fromLastOccurrenceOf (".", false, false).toLowerCase()))
        return 0;

    const auto at = failure.detail.indexOf ("HTTP Error ");
    if (!failure.detail.startsWith ("[generic]") || at < 0)
        return 0;

    // "HTTP Error " is 11 characters long, so "HTTP Error 404: Not Found" yields "404". Text that
    // ends early gives fewer than three characters and is refused.
    const auto digits = failure.detail.substring (at + 11, at + 14);
    if (digits.length() != 3 || !digits.containsOnly ("0123456789"))
        return 0;

    const auto status = digits.getIntValue();
    // A status below 300 is no refusal, so it counts as 0 and the caller goes on to the tool
    // prompt.
    return status >= 300 ? status : 0;
}

// An empty failure means success. The order of the failure checks matters: a cancel is only
// acknowledged, a refused file link reports the server's answer, and what remains raises the tool
// prompt.
void finishWebPageImport (PlayerModel& model, const juce::String& url, const juce::File& folder,
                          DownloadedFiles files, const std::optional<YtDlpFailure>& failure, bool afterUpdate)
{
    model.linkImportBusy = false;
    model.setBusyStatus ({}, -1.0);

    if (failure)
    {
        folder.deleteRecursively();

        if (failure->kind == YtDlpFailure::Cancelled)
        {
            model.showInfoMessage ("Cancelled.");
            return;
        }

        // As for a direct download: the server's refusal, not a sheet about yt-dlp.
        if (const auto status = fileLinkHttpStatus (url, *failure); status != 0)
        {
            model.showInfoMessage (serverAnswerText (status));
            return;
        }

        if (model.playing)
            model.pause();

        // Counted up before it is stored, so two failures of the same link still give prompts with
        // different numbers. The prompt for a missing tool carries 0.
        ++model.linkFailureCount;
        model.linkToolPrompt = PlayerModel::LinkToolPrompt{url, failure, afterUpdate, model.linkFailureCount};
        model.sendChangeMessage();
        return;
    }

    auto& [main, video] = files;

    // A second file that is only sound adds nothing to the track.
    if (isExistingFile (video) && !isVideoFile (video))
    {
        juce::File (video).deleteFile();
        // Cleared along with the file, or importFiles would be given the path of a file that no
        // longer exists.
        video = {};
    }

    // Either file can make it a video: a sound-only main file with a separate picture file is
    // still named as one.
    const auto title =
        isExistingFile (video) || isVideoFile (main) ? "Name Downloaded Video" : "Name Downloaded Audio";
    model.importFiles ({main}, title, video);
}
} // namespace

//==============================================================================
void PlayerModel::importLink (const juce::String& text)
{
    const auto link = classifyLink (text);

    switch (link.kind)
    {
        case LinkKind::NotALink:
            showInfoMessage ("That doesn't look like a link.");
            return;
        case LinkKind::WebPage:
            importWebPage (link.url);
            return;
        case LinkKind::StreamingService:
            recordLinkInstead (link.url);
            return;
        case LinkKind::MediaFile:
            break;
    }

    // Reached by media files only. Web pages meet the same check in startWebPageImport, and a
    // streaming link is not held up by a running download.
    if (linkImportBusy)
    {
        showInfoMessage (stillBusyNotice);
        return;
    }

    // Set before the job is queued, so a second link is refused even while the first still waits
    // for a thread.
    linkImportBusy = true;
    linkImportCancelled = false;
    setBusyStatus ("Contacting the site", -1.0);

    // The job holds copies and a weak reference rather than this, since it may outlast the model.
    // Results reach the model only through postToModel.
    pool.addJob (
        [weak = weakReference(), context = jobContext, url = link.url, folder = newWorkingFolder(),
         progress = makeProgressCallback ("Downloading")]
        {
            if (context->shuttingDown)
                return;

            juce::String savedPath;
            const auto error = downloadMediaLink (url, folder, savedPath, progress);

            postToModel (weak, [url, folder, savedPath, error] (PlayerModel& m)
                         { finishLinkDownload (m, url, folder, savedPath, error); });
        });
}

void PlayerModel::importWebPage (const juce::String& url)
{
    // Said once a run: otherwise the yt-dlp on the PATH would stand in silently.
    if (!toolsFolderRefusalShown)
        if (const auto refusal = toolsFolderRefusal (toolsFolder()); refusal.isNotEmpty())
        {
            toolsFolderRefusalShown = true;
            showInfoMessage (refusal);
        }

    // An installed tool wins over an earlier "never ask": linkToolDeclined is looked at only when
    // yt-dlp is not found.
    if (isExistingFile (ytDlpPath()))
    {
        startWebPageImport (url, true, false);
        return;
    }

    if (store->document().linkToolDeclined)
    {
        recordLinkInstead (url);
        return;
    }

    if (playing)
        pause();

    // No failure in the prompt tells a missing tool apart from a run that went wrong.
    linkToolPrompt = LinkToolPrompt{url, std::nullopt, false, 0};
    sendChangeMessage();
}

void PlayerModel::startWebPageImport (const juce::String& url, bool clearPrompt, bool afterUpdate)
{
    const auto ytDlp = ytDlpPath();

    // The tool may have gone since the caller looked. importWebPage then records or prompts, and
    // comes back here only if it finds the tool after all.
    if (!isExistingFile (ytDlp))
    {
        importWebPage (url);
        return;
    }

    if (linkImportBusy)
    {
        showInfoMessage (stillBusyNotice);
        return;
    }

    // Comes after the busy check, so a refused attempt leaves the prompt standing.
    if (clearPrompt)
        linkToolPrompt.reset();

    linkImportBusy = true;
    linkImportCancelled = false;
    setBusyStatus ("Contacting the site", -1.0);

    // Each child gets the tool folders first on its own PATH, so yt-dlp finds deno and ffmpeg.
    const auto tools = toolsFolder();
    const auto ffmpeg = findTool (toolNames::ffmpeg, tools);

    pool.addJob (
        [weak = weakReference(), context = jobContext, url, folder = newWorkingFolder(), ytDlp, ffmpeg,
         searchPath = toolSearchPath (tools), afterUpdate,
         progress = makeStatusProgressCallback ("Downloading", ytDlpPhaseForLine)]
        {
            if (context->shuttingDown)
                return;

            DownloadedFiles files;
            auto failure = runYtDlp (ytDlp, url, folder, ffmpeg, files, progress, searchPath);

            postToModel (weak, [url, folder, files, failure, afterUpdate] (PlayerModel& m)
                         { finishWebPageImport (m, url, folder, files, failure, afterUpdate); });
        });
}

// Recording starts before the link is opened. If startRecording returns a message, the link stays
// closed, as nothing would capture its sound.
void PlayerModel::recordLinkInstead (const juce::String& url)
{
    linkToolPrompt.reset();

    // The recording's own message is shown by startRecording.
    if (startRecording().isNotEmpty())
    {
        sendChangeMessage();
        return;
    }

    // Only a link that classifies as one reaches the browser, as a single argument.
    if (const auto link = classifyLink (url); link.kind != LinkKind::NotALink)
        platform::openWithDefaultApplication (link.url);

    sendChangeMessage();
}

void PlayerModel::dismissLinkPrompt (bool neverAskAgain)
{
    linkToolPrompt.reset();

    // Kept in the library document, so later web pages go straight to recording while yt-dlp is
    // missing.
    if (neverAskAgain)
        store->updateDocument ([] (LibraryDocument& document) { document.linkToolDeclined = true; });

    sendChangeMessage();
}

// Only raises the flags. linkImportBusy stays set until the job ends and its finish function runs,
// so a new link can still be refused for a moment after a cancel.
void PlayerModel::cancelLinkImport()
{
    linkImportCancelled.exchange (true);
    toolDownloadCancelled.exchange (true);
}

// Leaves linkImportCancelled alone, so a link import under way carries on.
void PlayerModel::cancelToolDownload()
{
    toolDownloadCancelled.exchange (true);
}

juce::String PlayerModel::ytDlpPath() const
{
    return findTool (toolNames::ytDlp, toolsFolder());
}
} // namespace tarnwick
