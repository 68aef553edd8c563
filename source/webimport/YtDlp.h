#pragma once

#include "library/Progress.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

namespace tarnwick
{
/** The failure of one yt-dlp run: what went wrong, the sentence for the user, the
    error line yt-dlp printed and a cleaned copy of its output. Carried by the
    pending link-tool prompt, the link-tool sheet and the problem report. */
struct YtDlpFailure
{
    enum Kind : int
    {
        Cancelled = 0,
        WontStart = 1,
        NeedsUpdate = 2,
        NeedsDeno = 3,
        BotCheck = 4,
        NotAvailable = 5,
        Network = 6,
        UnsupportedSite = 7,
        Other = 8
    };

    Kind kind = Other;
    juce::String message;
    /** The text after "ERROR:" of the last error line, or why the start failed. */
    juce::String detail;
    /** The output, cleaned and cut to 16000 characters; empty for Cancelled and WontStart. */
    juce::String output;
    /** yt-dlp's exit code; 0 when it did not run to its end. */
    int exitCode = 0;
};

/** The main media file (the audio when yt-dlp delivered it apart) and the video
    file, or an empty text for none. */
using DownloadedFiles = std::pair<juce::String, juce::String>;

/** Runs yt-dlp once on one web page into the target folder (created when missing),
    following its output line by line. The progress callback gets (overall
    fraction, line) for progress lines, (−1, trimmed line) for other lines and
    (−1, "") after every quiet 50 ms; false cancels the run, which then ends
    yt-dlp's process group, deletes the folder and answers Cancelled.

    Empty on success, with files filled and the names freed of their stream marker;
    the caller owns the folder and what is in it. searchPath, when given, is the
    PATH that yt-dlp runs with (so it finds deno and ffmpeg).

    Pool threads only; blocks until yt-dlp ends. */
std::optional<YtDlpFailure> runYtDlp (const juce::String& ytDlpPath, const juce::String& link,
                                      const juce::File& folder, const juce::String& ffmpegPath,
                                      DownloadedFiles& files, const StatusProgressCallback& progress,
                                      const juce::String& searchPath = {});

/** The command line: no configuration file is read and the link comes after "--",
    so neither can add options of its own. */
juce::StringArray ytDlpArguments (const juce::String& ytDlpPath, const juce::String& link,
                                  const juce::File& folder, const juce::String& ffmpegPath);

/** The fraction (0 to 1) of a "[download]  45.2% of …" line; none for any other line. */
std::optional<double> parseDownloadPercent (const juce::String& line);

/** What the busy status says while this line is the latest: "Reading the page",
    "Locating the video", "Downloading", "Combining sound and picture", "Finishing
    up", or empty for a line that changes nothing. */
juce::String ytDlpPhaseForLine (const juce::String& line);

/** The kind and sentence for a run that printed this output and ended with this code. */
YtDlpFailure classifyYtDlpFailure (const juce::String& output, int exitCode);

/** A WontStart failure with the reason as its detail. */
YtDlpFailure ytDlpStartFailure (const juce::String& reason);

/** The tail of a tool's output without progress lines and with the home folder
    written as "~", at most maxChars long and starting with a whole line. */
juce::String cleanToolOutput (const juce::String& text, int maxChars);

/** Picks the main file and the video file from what a run left, by the codec in
    each name's stream marker and by size. */
DownloadedFiles pickDownloadedFiles (const juce::Array<juce::File>& files);

/** The file's name without the stream marker, made unique in its folder; the file
    itself when its name has no marker. */
juce::File stripStreamMarker (const juce::File& file);

/** The extensions of the media files a run may leave (lower case, no dot). */
bool isDownloadedMediaExtension (const juce::String& extension);
} // namespace tarnwick
