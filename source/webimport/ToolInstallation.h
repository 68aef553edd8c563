#pragma once

#include "library/Progress.h"
#include "webimport/ToolRunner.h"

#include <juce_core/juce_core.h>

namespace tarnwick
{
/** Getting, checking and updating the outside tools.

    Everything Tarnwick installs goes into the private tool folder (see
    ToolLocations.h) as "yt-dlp" and "deno". A downloaded program comes from a
    pinned release over https and must match the release's SHA-256 sums before it
    is made runnable or run. A new program is written beside its final name
    ("….download", "….new"), checked, asked for its version and only then renamed
    over the old one in one step, so a broken download never replaces a working
    tool and a failed move never loses it.

    Every function answers with an empty text for success, else one sentence for
    the user. They block their pool thread while a download or a child process runs;
    a child process ends as soon as the stop check (when given) answers true. */
struct ToolRelease
{
    juce::String assetUrl;
    juce::String sumsUrl;
    juce::String assetName;
    /** The asset's SHA-256 as the build knows it: when given, the download must
        match it whatever the release's sums say, and those are not fetched. */
    juce::String pinnedSum = {};
};

/** yt-dlp's Linux program of the pinned release; its sum is pinned too while
    neither the release server nor the release is set otherwise. */
ToolRelease ytDlpRelease();
/** deno's x86-64 Linux archive of the pinned release. */
ToolRelease denoRelease();

/** There is no package manager we may drive ourselves: succeeds when a yt-dlp is
    already found, else names the command that installs it. */
juce::String installYtDlpWithPackageManager (const juce::File& tools);

/** Updates the yt-dlp at the path the way it was installed: our own copy is
    downloaded again, a pip install is upgraded with its own Python, Debian's
    package is left to apt (the answer names the command), anything else runs
    "yt-dlp -U". The answer begins "Update failed" or "yt-dlp isn't" on failure;
    any other answer (the updater's last line) is a success. */
juce::String updateYtDlp (const juce::String& path, const juce::File& tools,
                          const ProgressCallback& progress = {}, const ToolStopCheck& stop = {});

/** Downloads the pinned yt-dlp into the tool folder. */
juce::String downloadYtDlp (const juce::File& tools, juce::String* installedPath,
                            const ProgressCallback& progress, const ToolRelease& release = ytDlpRelease(),
                            const ToolStopCheck& stop = {});

/** Copies the chosen file into the tool folder as yt-dlp once it has passed the
    file check and answered its version. The user's own file is never moved or
    deleted; a download lying in the tool folder is removed once it is installed. */
juce::String installYtDlpFromFile (const juce::File& source, const juce::File& tools,
                                   juce::String* installedPath, const ToolStopCheck& stop = {});

/** Empty when the file may be a yt-dlp that runs here: an x86-64 Linux program, or
    a script whose interpreter is there. Otherwise why not, naming the Windows and
    Mac builds as such. */
juce::String checkYtDlpFile (const juce::File& file, const juce::String& searchPath = {});

/** checkYtDlpFile for any tool, its sentences naming that tool. */
juce::String checkToolFile (const juce::File& file, const juce::String& toolName,
                            const juce::String& searchPath);

/** The version yt-dlp answers to "--version"; empty on failure, with the reason. */
juce::String ytDlpVersion (const juce::File& file, juce::String* reason, const juce::String& searchPath = {},
                           const ToolStopCheck& stop = {});

/** Downloads the pinned deno into the tool folder. */
juce::String downloadDeno (const juce::File& tools, juce::String* installedPath,
                           const ProgressCallback& progress, const ToolRelease& release = denoRelease(),
                           const ToolStopCheck& stop = {});

/** The file's SHA-256 is the one the sums text gives for the asset's name. */
bool sumMatches (const juce::File& file, const juce::String& sums, const juce::String& assetName);
} // namespace tarnwick
