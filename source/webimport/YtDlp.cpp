/*
 * Downloads one link with yt-dlp into a folder and hands back the media files or a classified
 * failure. runYtDlp drives the process: bytes from its pipe collect in a buffer, RunProgress cuts
 * them into lines, and each line goes to KeptOutput and, as a fraction or text, to the caller's
 * callback, which can cancel the run. Afterwards the files are sorted into sound and picture by a
 * marker that ytDlpArguments put into their names, and the marker is taken off. When no usable
 * file came, classifyYtDlpFailure judges the kept lines.
 */
#include "webimport/YtDlp.h"

#include "platform/RegularFiles.h"
#include "platform/Subprocess.h"
#include "webimport/ToolInstallation.h"
#include "webimport/ToolRunner.h"

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

namespace tarnwick
{
namespace
{
// The longest wait for output. After a quiet wait the callback is asked again, so a silent yt-dlp
// can still be cancelled.
constexpr int quietPauseMs = 50;
// One picture and one sound download, as the format choice in ytDlpArguments asks for; each fills
// half of the progress.
constexpr int expectedFiles = 2;
constexpr int failureOutputLimit = 16000;
constexpr double drainAfterEndMs = 2000.0;
constexpr int terminateGraceMs = 1500;
// Must match the "-o" template in ytDlpArguments letter for letter: codecOf and stripStreamMarker
// find the codec and the title by it.
const juce::String streamMarker (" [tw-stream ");

bool containsAnyIgnoringCase (const juce::String& text, std::initializer_list<const char*> needles)
{
    for (const auto* needle : needles)
        if (text.containsIgnoreCase (needle))
            return true;

    return false;
}

/** The text after the last "." of the name, when that lies in the name. */
juce::String extensionOf (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (dot + 1) : juce::String();
}

juce::String nameWithoutExtension (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

juce::String codecOf (const juce::File& file)
{
    // "Clip [tw-stream avc1.4d401f].mp4" gives "avc1.4d401f": only the last dot starts the
    // extension, so the one in the codec does no harm. The last marker counts, so a title holding
    // the same text doesn't mislead.
    const auto stem = nameWithoutExtension (file);
    const auto marker = stem.lastIndexOf (streamMarker);

    if (marker < 0)
        return {};

    const auto afterMarker = stem.substring (marker + streamMarker.length());
    const auto close = afterMarker.lastIndexOfChar (']');
    return close >= 0 ? afterMarker.substring (0, close) : afterMarker;
}

bool isVideoPath (const juce::File& file)
{
    const auto extension = extensionOf (file).toLowerCase();
    return extension == "mp4" || extension == "mov" || extension == "m4v" || extension == "wmv";
}

juce::String homeFolderPath()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
}

/** The signs rules 10 and 11 look for in the whole output: a line holding one is
    kept for the classification however much follows it. */
const std::initializer_list<const char*> denoSigns{"No supported JavaScript runtime"};
// KeptOutput::add saves lines by these signs and the last classification rule searches for them.
// Both must use the same list, or a line the rule needs could be lost once it falls out of the
// tail.
const std::initializer_list<const char*> updateSigns{
    "Unable to extract",        "Sign in to confirm",        "HTTP Error 403",
    "nsig extraction failed",   "Requested format is not available", "Please report this issue",
    "Unsupported URL",          "Precondition check failed", "HTTP Error 429"};

/** What a run keeps of yt-dlp's output, in time linear in its length: the last
    lines other than progress, about as many characters as the failure record
    holds, and, when they fell out of those, the last error line and the first line
    with each sign the classification searches the whole output for. */
class KeptOutput
{
public:
    void add (const juce::String& line)
    {
        printedAnything = printedAnything || line.trim().isNotEmpty();

        if (parseDownloadPercent (line))
            return;

        // Gives the lines their order; text() sorts by it and uses it to leave out doubles.
        const auto number = nextLine++;

        if (line.startsWith ("ERROR:"))
            lastError = {number, line};

        // The limit keeps a sign repeated in thousands of lines from filling the memory.
        if (signLines.size() < maxSignLines &&
            (containsAnyIgnoringCase (line, denoSigns) || containsAnyIgnoringCase (line, updateSigns)))
            signLines.push_back ({number, line});

        tail.push_back ({number, line});
        tailChars += (size_t)line.length() + 1;

        // The first line goes only while the rest still reaches keptChars. With 16,500 counted and
        // a first line of 400, 16,100 would remain, so it goes; if the next counts 200, 15,900
        // would remain, so it stays. The newest line is kept however long it is.
        while (tail.size() > 1 && tailChars - ((size_t)tail.front().second.length() + 1) >= keptChars)
        {
            tailChars -= (size_t)tail.front().second.length() + 1;
            tail.pop_front();
        }
    }

    /** The kept lines in their order, as one text for the classification. */
    juce::String text() const
    {
        const auto tailStart = tail.empty() ? nextLine : tail.front().first;
        std::vector<std::pair<std::size_t, juce::String>> before (signLines.begin(), signLines.end());

        if (lastError.second.isNotEmpty())
            before.push_back (lastError);

        std::sort (before.begin(), before.end(),
                   [] (const auto& a, const auto& b) { return a.first < b.first; });

        juce::StringArray lines;
        std::size_t previous = (std::size_t)-1;

        // Lines from tailStart on are in the tail already. The comparison with previous drops a
        // line saved both as the last error and for a sign, since sorting has put the two copies
        // side by side.
        for (const auto& [number, line] : before)
            if (number < tailStart && number != previous)
            {
                lines.add (line);
                previous = number;
            }

        for (const auto& entry : tail)
            lines.add (entry.second);

        return lines.joinIntoString ("\n");
    }

    // Progress lines count too. runYtDlp uses this to tell a program that failed in silence from
    // one that gave a reason.
    bool printedAnything = false;

private:
    static constexpr size_t keptChars = (size_t)failureOutputLimit;
    static constexpr size_t maxSignLines = 16;

    std::deque<std::pair<std::size_t, juce::String>> tail;
    size_t tailChars = 0;
    std::pair<std::size_t, juce::String> lastError;
    std::vector<std::pair<std::size_t, juce::String>> signLines;
    std::size_t nextLine = 0;
};

/** Follows one run's lines: the output, the fraction over both downloads and the
    answer of the progress callback. */
struct RunProgress
{
    explicit RunProgress (const StatusProgressCallback& callback) : progress (callback) {}

    void handleLine (const juce::String& line)
    {
        output.add (line);

        if (const auto p = parseDownloadPercent (line))
        {
            // A fall of more than 0.05 means that the next file has begun; smaller steps back
            // leave the index alone.
            if (lastPercent >= 0.0 && *p < lastPercent - 0.05)
                ++fileIndex;

            lastPercent = *p;
            // Halfway through the first file gives 0.97 * 0.5 / 2 = 0.2425, halfway through the
            // second 0.97 * 1.5 / 2 = 0.7275. A third file makes the divisor 3, which would lower
            // the value, so the outer maximum holds it where it was. The last 0.03 is never
            // reported here.
            overall = std::max (
                overall, std::min (0.97, 0.97 * (fileIndex + *p) / std::max (expectedFiles, fileIndex + 1)));
            report (overall, line);
        }
        else if (const auto trimmed = line.trim(); trimmed.isNotEmpty())
        {
            report (-1.0, trimmed);
        }
    }

    /** Takes the complete lines out of the pending bytes; a line longer than any
        yt-dlp prints is cut, so that neither the search for its end nor its text grows without bound. */
    void takeLines (std::string& pending)
    {
        size_t start = 0;

        for (;;)
        {
            // Bytes before scanned were searched on an earlier call and hold no line feed.
            // Skipping them keeps a long line that arrives in small pieces from being searched
            // from its start each time.
            const auto end = pending.find ('\n', std::max (start, scanned));

            if (end == std::string::npos)
            {
                if (pending.size() - start < maxLineBytes)
                    break;

                handleLine (lineText (std::string_view (pending).substr (start, maxLineBytes)));
                start += maxLineBytes;
                continue;
            }

            handleLine (lineText (std::string_view (pending).substr (start, end - start)));
            start = end + 1;
        }

        // Moves the unfinished line to the front. The next search may start at its end only
        // because the caller does nothing but append to pending between calls.
        pending.erase (0, start);
        scanned = pending.size();
    }

    static juce::String lineText (std::string_view bytes) { return decodeOutput (bytes); }

    void report (double fraction, const juce::String& text)
    {
        // A negative fraction means that the text carries no progress. A false answer is only
        // noted here, and a later true doesn't take it back; the loop in runYtDlp acts on it once
        // the lines at hand are handled.
        if (progress && !progress (fraction, text))
            cancelled = true;
    }

    static constexpr size_t maxLineBytes = 65536;

    const StatusProgressCallback& progress;
    KeptOutput output;
    size_t scanned = 0;
    bool cancelled = false;
    int fileIndex = 0;
    double lastPercent = -1.0;
    double overall = -1.0;
};

YtDlpFailure cancelledRun()
{
    YtDlpFailure failure;
    failure.kind = YtDlpFailure::Cancelled;
    failure.message = "Cancelled.";
    return failure;
}

/** Regular files directly in the folder with a media extension (never a FIFO
    or a device): only what a run
    of ours can have written there as its result, never a link planted in it. */
juce::Array<juce::File> downloadedMediaIn (const juce::File& folder)
{
    juce::Array<juce::File> media;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (!file.isSymbolicLink() && platform::isRegularFile (file) &&
            isDownloadedMediaExtension (extensionOf (file).toLowerCase()))
            media.add (file);
    }

    return media;
}
} // namespace

//==============================================================================
juce::StringArray ytDlpArguments (const juce::String& ytDlpPath, const juce::String& link,
                                  const juce::File& folder, const juce::String& ffmpegPath)
{
    // The parsing depends on these: "--ignore-config" keeps the user's own options from changing
    // names or output, "--newline" ends each progress report with the line feed takeLines looks
    // for, and "--no-colors" keeps codes out of the line beginnings. "--no-part" writes straight
    // to the final name, so a broken download looks like a whole file and only the exit code tells
    // them apart.
    juce::StringArray arguments{ytDlpPath,    "--ignore-config", "--no-playlist", "--newline",
                                "--progress", "--no-colors",     "--no-mtime",    "--no-part"};
    arguments.addArray ({"-P", folder.getFullPathName()});
    // The codec is "none" for a stream without picture, which is how pickDownloadedFiles knows the
    // sound. It also keeps the names of the two streams apart when title and extension agree.
    arguments.addArray ({"-o", "%(title).120B [tw-stream %(vcodec)s].%(ext)s"});
    // The comma asks for two separate downloads, and "/" separates fallbacks within each. The
    // picture is H.264 up to 720 lines and 30 frames if there is one, then looser choices down to
    // "b", a file with both sound and picture. The sound is m4a, else another stream without
    // picture.
    arguments.addArray ({"-f", "bv*[vcodec^=avc1][height<=720][fps<=30]/bv*[vcodec^=avc1][height<=720]/"
                               "bv*[vcodec^=avc1]/bv*[ext=mp4]/bv*/b,ba[ext=m4a]/ba[vcodec=none]"});

    if (ffmpegPath.isNotEmpty())
        arguments.addArray ({"--ffmpeg-location", ffmpegPath});

    // After "--" a link that begins with "-" can't be taken for an option.
    arguments.addArray ({"--", link});
    return arguments;
}

std::optional<double> parseDownloadPercent (const juce::String& line)
{
    const auto trimmed = line.trim();

    if (!trimmed.startsWith ("[download]"))
        return std::nullopt;

    const auto rest = trimmed.fromFirstOccurrenceOf ("[download]", false, false).trim();

    if (!rest.containsChar ('%'))
        return std::nullopt;

    // "[download]  42.3% of 10MiB" leaves "42.3" and gives 0.423. In "[download] Destination: 100%
    // fun.mp4" the part before the sign is "Destination: 100", which the check for digits and dots
    // turns away, so a file name can't pass for progress.
    const auto number = rest.upToFirstOccurrenceOf ("%", false, false).trim();

    if (number.isEmpty() || !number.containsOnly ("0123456789."))
        return std::nullopt;

    return juce::jlimit (0.0, 1.0, number.getDoubleValue() / 100.0);
}

juce::String ytDlpPhaseForLine (const juce::String& line)
{
    // The order of the tests matters. "[download] Destination" comes before the plain "[download]"
    // test, which in turn keeps "[download] Downloading item 1" from reaching the general
    // "Downloading" test. "Downloading webpage" holds that word as well, so it is asked for
    // earlier. An empty answer means the line names no phase.
    const auto text = line.trim();

    if (text.startsWith ("[Merger]") || text.contains ("Merging formats"))
        return "Combining sound and picture";

    if (text.startsWith ("[ExtractAudio]") || text.startsWith ("[Fixup") || text.startsWith ("[MoveFiles]"))
        return "Finishing up";

    if (text.startsWith ("[download] Destination"))
        return "Downloading";

    if (text.startsWith ("[download]"))
        return {};

    if (text.startsWith ("[info]"))
        return "Locating the video";

    if (text.startsWith ("[") && containsAnyIgnoringCase (text, {"Downloading webpage", "Extracting URL"}))
        return "Reading the page";

    if (text.startsWith ("[") && containsAnyIgnoringCase (text, {"Downloading", "Solving", "Resolving"}))
        return "Locating the video";

    return {};
}

YtDlpFailure classifyYtDlpFailure (const juce::String& output, int exitCode)
{
    YtDlpFailure failure;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("ERROR:"))
            failure.detail = line.substring (6).trim();

    failure.output = cleanToolOutput (output, failureOutputLimit);
    failure.exitCode = exitCode;

    struct Rule
    {
        // When false, only the last "ERROR:" line is searched, so a mere warning can't trigger the
        // rule. When true, the whole output is, because the telling line may be a warning above
        // the error.
        bool searchesOutput;
        std::initializer_list<const char*> signs;
        YtDlpFailure::Kind kind;
        const char* message;
    };

    // The first match wins, so narrow rules stand above broad ones. "Sign in to confirm you're not
    // a bot" also holds the update sign "Sign in to confirm", and only the order makes it a bot
    // check. Likewise a missing deno has to be found before "Requested format is not available",
    // which can follow from it.
    static const Rule rules[] = {
        {false,
         {"not a bot"},
         YtDlpFailure::BotCheck,
         "YouTube asked this computer to prove it isn't a bot, so it wouldn't hand the video over. This "
         "usually "
         "clears after a while. Until then, you can record it as it plays."},
        {false,
         {"Private video"},
         YtDlpFailure::NotAvailable,
         "That video is private, so only its owner can play it."},
        {false,
         {"confirm your age", "age-restricted", "inappropriate for some users"},
         YtDlpFailure::NotAvailable,
         "That video is age-restricted, and YouTube only plays it to a signed-in account. You can record it "
         "as it "
         "plays instead."},
        {false,
         {"members-only", "Join this channel", "members on level"},
         YtDlpFailure::NotAvailable,
         "That video is only for the channel's members. You can record it as it plays instead."},
        {false,
         {"not available in your country", "geo restrict", "geo-restrict"},
         YtDlpFailure::NotAvailable,
         "That video isn't available in your country."},
        {false,
         {"live event will begin", "Premieres in", "This live event"},
         YtDlpFailure::NotAvailable,
         "That's a live stream or premiere that hasn't started yet."},
        {false,
         {"Video unavailable", "This video is unavailable", "has been removed", "does not exist",
          "HTTP Error 404"},
         YtDlpFailure::NotAvailable,
         "That video isn't available. It may have been removed, or the link may be cut short."},
        {false,
         {"urlopen error", "Failed to resolve", "nodename nor servname", "getaddrinfo", "timed out",
          "Connection refused", "Connection reset", "Network is unreachable", "No route to host",
          "name resolution", "Remote end closed", "CERTIFICATE_VERIFY_FAILED", "SSL:"},
         YtDlpFailure::Network,
         "yt-dlp couldn't reach the site. Check your internet connection, then try again."},
        {false,
         {"Unsupported URL"},
         YtDlpFailure::UnsupportedSite,
         "yt-dlp doesn't know how to read pages from that site."},
        {true,
         denoSigns,
         YtDlpFailure::NeedsDeno,
         "YouTube now expects yt-dlp to have a helper program called deno, and this computer doesn't have "
         "one, so "
         "the video came back with nothing to download. Tarnwick can fetch deno for you (about 40 MB), then "
         "try the "
         "link again."},
        {true,
         updateSigns,
         YtDlpFailure::NeedsUpdate,
         "yt-dlp couldn't read that page. This usually means it needs updating."},
    };

    for (const auto& rule : rules)
    {
        if (containsAnyIgnoringCase (rule.searchesOutput ? output : failure.detail, rule.signs))
        {
            failure.kind = rule.kind;
            failure.message = rule.message;
            return failure;
        }
    }

    // The message depends on what is known: an error line, only an exit code, or neither. runYtDlp
    // replaces it when a signal ended yt-dlp.
    failure.kind = YtDlpFailure::Other;

    if (failure.detail.isNotEmpty())
        failure.message = "yt-dlp couldn't fetch that link.";
    else if (exitCode != 0)
        failure.message = "yt-dlp stopped without saying why (exit code " + juce::String (exitCode) + ").";
    else
        failure.message = "yt-dlp finished, but nothing came down.";

    return failure;
}

YtDlpFailure ytDlpStartFailure (const juce::String& reason)
{
    YtDlpFailure failure;
    failure.kind = YtDlpFailure::WontStart;
    failure.message = "Tarnwick couldn't start yt-dlp.";
    failure.detail = reason;
    return failure;
}

juce::String cleanToolOutput (const juce::String& text, int maxChars)
{
    const auto home = homeFolderPath();
    juce::StringArray kept;

    for (auto line : juce::StringArray::fromLines (text))
    {
        if (parseDownloadPercent (line))
            continue;

        // A home of "/" would turn each slash into "~", hence the length check. This comes before
        // the cut below, which could otherwise split the path and leave part of it standing.
        if (home.length() > 1)
            line = line.replace (home, "~");

        kept.add (line);
    }

    auto cleaned = kept.joinIntoString ("\n").trim();

    if (cleaned.length() > maxChars)
    {
        cleaned = cleaned.getLastCharacters (maxChars);

        // The cut usually lands inside a line, so the text up to the first line feed goes. A
        // single long line has none and stays as cut.
        if (const auto lineBreak = cleaned.indexOfChar ('\n'); lineBreak >= 0)
            cleaned = cleaned.substring (lineBreak + 1);
    }

    return cleaned;
}

DownloadedFiles pickDownloadedFiles (const juce::Array<juce::File>& files)
{
    juce::File audio, picture;

    for (const auto& file : files)
    {
        if (codecOf (file) == "none")
        {
            audio = file;
            continue;
        }

        if (picture == juce::File())
        {
            picture = file;
            continue;
        }

        const auto laterIsVideo = isVideoPath (file);
        const auto takenIsVideo = isVideoPath (picture);

        // A file with one of the isVideoPath extensions beats one without, whatever their sizes;
        // between equals the larger wins, and on a tie the earlier one stays.
        if ((laterIsVideo == takenIsVideo && file.getSize() > picture.getSize()) ||
            (laterIsVideo && !takenIsVideo))
            picture = file;
    }

    const auto pathOf = [] (const juce::File& f)
    { return f == juce::File() ? juce::String() : f.getFullPathName(); };

    // The sound comes first when it has a file of its own: "Clip [tw-stream none].m4a" and "Clip
    // [tw-stream avc1.4d401f].mp4" give the m4a, then the mp4. A lone file with picture takes the
    // first place and leaves the second empty.
    if (audio != juce::File())
        return {pathOf (audio), pathOf (picture)};

    return {pathOf (picture), {}};
}

juce::File stripStreamMarker (const juce::File& file)
{
    const auto stem = nameWithoutExtension (file);
    const auto marker = stem.lastIndexOf (streamMarker);

    if (marker < 0)
        return file;

    // "Clip [tw-stream none].m4a" becomes "Clip.m4a"; if that exists, a number is added. Nothing
    // is renamed here, only a free name is found.
    auto base = stem.substring (0, marker).trimEnd();
    if (base.isEmpty())
        base = "download";

    const auto extension = file.getFileName().containsChar ('.') ? "." + extensionOf (file) : juce::String();
    return file.getParentDirectory().getNonexistentChildFile (base, extension, false);
}

bool isDownloadedMediaExtension (const juce::String& extension)
{
    static const std::set<juce::String> extensions{"mp3", "m4a", "aac",  "wav", "aif", "aiff", "flac", "caf",
                                                   "ogg", "oga", "opus", "mp4", "mov", "m4v",  "webm", "mkv"};
    return extensions.count (extension) > 0;
}

//==============================================================================
std::optional<YtDlpFailure> runYtDlp (const juce::String& ytDlpPath, const juce::String& link,
                                      const juce::File& folder, const juce::String& ffmpegPath,
                                      DownloadedFiles& files, const StatusProgressCallback& progress,
                                      const juce::String& searchPath)
{
    // The folder should belong to this run alone: cancelling deletes it with its contents, and a
    // success deletes the media files that weren't picked. The files argument is written only on
    // success.
    if (const auto problem = checkYtDlpFile (juce::File (ytDlpPath), searchPath); problem.isNotEmpty())
        return ytDlpStartFailure (problem);

    folder.createDirectory();

    platform::Subprocess::Options options;
    options.arguments = ytDlpArguments (ytDlpPath, link, folder, ffmpegPath);
    if (searchPath.isNotEmpty())
        options.environment.emplace_back ("PATH", searchPath);

    int error = 0;
    auto process = platform::Subprocess::start (options, error);

    if (process == nullptr)
        return ytDlpStartFailure (launchErrorText (error));

    RunProgress run (progress);
    std::string pending;
    bool pipeOpen = true;
    double endedAt = -1.0;

    while (!run.cancelled)
    {
        const auto before = pending.size();
        // The read stands first so that it happens on each pass; pipeOpen, once false, stays
        // false.
        pipeOpen = process->read (pending, quietPauseMs) && pipeOpen;

        // The end is looked for only when a read brought nothing, so output still in the pipe is
        // taken in before the loop can stop.
        if (pending.size() == before)
        {
            const auto running = process->isRunning();

            if (!running && !pipeOpen)
                break;

            if (!running)
            {
                const auto now = juce::Time::getMillisecondCounterHiRes();
                endedAt = endedAt < 0.0 ? now : endedAt;

                // Something it left behind holds the pipe open: what it printed is in.
                if (now - endedAt > drainAfterEndMs)
                    break;
            }

            run.report (-1.0, {});
            continue;
        }

        run.takeLines (pending);
    }

    if (run.cancelled)
    {
        // The group has to be gone before the folder is deleted, or a process still writing could
        // put files back.
        process->endGroup (terminateGraceMs);
        process->wait();
        folder.deleteRecursively();
        return cancelledRun();
    }

    if (!pending.empty())
    {
        // A last line without a line feed is still in the buffer, and it may be the error itself.
        run.handleLine (RunProgress::lineText (pending));
        pending.clear();
    }

    const auto exit = process->wait();

    // A yt-dlp that something else killed may have left half a file: never a success.
    if (!exit.exited)
    {
        // There is no exit code after a signal, so 0 stands in. The message it could lead to is
        // replaced below.
        auto failure = classifyYtDlpFailure (run.output.text(), 0);

        if (failure.kind == YtDlpFailure::Other)
            failure.message = "yt-dlp was stopped before it finished (signal SIG" +
                              platform::signalName (exit.signal) + ").";

        return failure;
    }

    const auto exitCode = exit.exitCode;
    const auto listed = downloadedMediaIn (folder);
    const auto picked = pickDownloadedFiles (listed);

    if (exitCode == 0 && picked.first.isNotEmpty() && juce::File (picked.first).existsAsFile())
    {
        // Has to run before the renaming, because the picked paths still carry the marker.
        for (const auto& file : listed)
        {
            const auto path = file.getFullPathName();
            if (!path.equalsIgnoreCase (picked.first) && !path.equalsIgnoreCase (picked.second))
                file.deleteFile();
        }

        DownloadedFiles result;

        for (auto* slot : {&result.first, &result.second})
        {
            // The marked path stays in the slot if the renaming fails. The second file's free name
            // is looked for after the first has moved, so two files with the same title and
            // extension can't collide.
            const auto& path = slot == &result.first ? picked.first : picked.second;
            *slot = path;

            if (path.isEmpty() || !juce::File (path).existsAsFile())
                continue;

            const juce::File current (path);
            const auto renamed = stripStreamMarker (current);

            if (!renamed.getFullPathName().equalsIgnoreCase (path) && current.moveFileTo (renamed))
                *slot = renamed.getFullPathName();
        }

        files = result;
        return std::nullopt;
    }

    // Failing without a word points to a program that couldn't run rather than to a bad link, so
    // it counts as a failed start. An exit code of 0 without files goes to the classification
    // below.
    if (exitCode != 0 && !run.output.printedAnything)
    {
        auto failure = ytDlpStartFailure ("It stopped straight away without printing anything (exit code " +
                                          juce::String ((juce::uint32)exitCode) + ").");
        failure.exitCode = exitCode;
        return failure;
    }

    return classifyYtDlpFailure (run.output.text(), exitCode);
}
} // namespace tarnwick
