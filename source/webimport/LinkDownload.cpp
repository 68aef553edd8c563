/*
 * Fetches a link over HTTP into a file or into memory and turns what goes wrong into one sentence
 * for the user, an empty text meaning success. Both file downloads pass through fetchInto, which
 * hands a FileReceiver to platform::httpFetch; the receiver checks the answer, asks a chooser for
 * the target, writes the chunks and polls the progress callback. Its finish must run after the
 * fetch, because that closes the file, settles the outcome and deletes what isn't whole. The text
 * download collects bytes in a small receiver of its own. The name helpers turn header values and
 * link segments into file names.
 */
#include "webimport/LinkDownload.h"

#include "platform/HttpFetch.h"
#include "platform/PrivateFiles.h"
#include "platform/Utf8Text.h"

#include <functional>
#include <map>

namespace tarnwick
{
namespace
{
constexpr size_t maxNameBytes = 200;
constexpr int outputBufferBytes = 32768;
/** Room the download leaves on the disk for everything else. */
constexpr juce::int64 freeSpaceReserve = (juce::int64)200 << 20;
/** How often the free space is looked at again while the length is unknown. */
constexpr juce::int64 freeSpaceCheckInterval = (juce::int64)64 << 20;
constexpr double cancelCheckIntervalMs = 100.0;

// From 1 GB up this shows one decimal (4 << 30 gives "4.0 GB"); below that whole megabytes, and
// never less than 1, so 200 KB reads "1 MB" and not "0 MB".
juce::String sizeText (juce::int64 bytes)
{
    if (bytes >= ((juce::int64)1 << 30))
        return juce::String ((double)bytes / (double)((juce::int64)1 << 30), 1) + " GB";

    return juce::String (juce::jmax (1, juce::roundToInt ((double)bytes / (double)(1 << 20)))) + " MB";
}

/** Takes one response into a file, checking everything a download can go wrong with. */
class FileReceiver : public platform::HttpReceiver
{
public:
    /** Chooses the file once the answer is known; an empty file with a message in
        the text refuses the answer. */
    using TargetChooser = std::function<juce::File (const platform::HttpResponse&, juce::String& error)>;

    FileReceiver (TargetChooser chooser, const ProgressCallback& callback, juce::int64 cap)
        : chooseTarget (std::move (chooser)), progress (callback), maxBytes (cap)
    {
    }

    // The checks run from cheap to costly, and nothing touches the disk before the status and the
    // announced length have passed. False ends the transfer, with the reason left in error.
    bool responseStarted (const platform::HttpResponse& response) override
    {
        const auto status = response.status;

        if (status == 204)
            return refuse ("That link had nothing in it.");

        if (status < 200 || status > 299)
            return refuse (serverAnswerText (status));

        total = response.contentLength;

        if (total > maxBytes)
            return refuse ("That file is too big to download (over " + sizeText (maxBytes) + ").");

        // The target has to be known before the space check, which looks at the volume of its
        // folder. An empty target needs no refuse here, as the chooser has already filled in
        // error.
        target = chooseTarget (response, error);

        if (target == juce::File())
            return false;

        // An unknown length counts as 0, so just the reserve is asked for. With 300 MB announced,
        // 500 MB must be free.
        if (!hasRoomFor (total > 0 ? total : 0))
            return false;

        stream = std::make_unique<juce::FileOutputStream> (target, outputBufferBytes);

        if (!stream->openedOk())
            return refuse ("Couldn't write the download.");

        return true;
    }

    bool bodyReceived (const char* data, size_t size) override
    {
        if (!stream->write (data, size))
            return refuse ("Couldn't write the download.");

        // Counted after the write, so the file can pass the cap by part of one chunk before the
        // refusal; finish then deletes it.
        received += (juce::int64)size;

        if (received > maxBytes)
            return refuse ("That file is too big to download (over " + sizeText (maxBytes) + ").");

        // A known length was checked in full at the start. Without one, each further 64 MB
        // received asks for room for another 64 MB plus the reserve, which is 264 MB free.
        if (total <= 0 && received - lastSpaceCheck >= freeSpaceCheckInterval)
        {
            lastSpaceCheck = received;

            if (!hasRoomFor (freeSpaceCheckInterval))
                return false;
        }

        return askToGoOn();
    }

    bool keepGoing() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // This may be called far more often than the user's callback should be, so calls less than
        // 100 ms after the last check go on without asking.
        if (now - lastCancelCheck < cancelCheckIntervalMs)
            return true;

        lastCancelCheck = now;
        return stream == nullptr || askToGoOn();
    }

    /** Closes the file; answers the transfer's outcome, deleting the file unless
        the download is whole. */
    juce::String finish (const platform::HttpResult& result)
    {
        // Taken before the stream is closed, because outcomeText reads a null stream as a download
        // that never began.
        auto outcome = outcomeText (result);

        if (stream != nullptr)
        {
            // Up to outputBufferBytes may still wait in memory, so a full disk can show itself as
            // late as this flush. The status is therefore read after it.
            stream->flush();

            if (outcome.isEmpty() && stream->getStatus().failed())
                outcome = "Couldn't write the download.";

            // Closed before the deletion below, so the file is no longer held open when it is
            // removed.
            stream.reset();
        }

        if (outcome.isNotEmpty() && target != juce::File())
            target.deleteFile();

        return outcome;
    }

    juce::File target;

private:
    // Weighs the causes from the most to the least specific. A refusal by this class reaches
    // httpFetch as a plain false, so its own message in error has to win over the transfer's
    // outcome.
    juce::String outcomeText (const platform::HttpResult& result) const
    {
        using platform::HttpOutcome;

        if (error.isNotEmpty())
            return error;

        switch (result.outcome)
        {
            case HttpOutcome::Completed:
                break;
            case HttpOutcome::Stopped:
                return cancelled ? "Cancelled." : "Couldn't write the download.";
            case HttpOutcome::Refused:
                return "That link leads somewhere Tarnwick won't follow.";
            case HttpOutcome::TooManyRedirects:
                return "That link redirects too many times.";
            case HttpOutcome::Incomplete:
                return "The download broke off before the end. Try again.";
            case HttpOutcome::CouldNotConnect:
            case HttpOutcome::Failed:
                return "Couldn't reach that link.";
        }

        if (!result.responseSeen || stream == nullptr)
            return "Couldn't reach that link.";

        // Tested before the length comparison: with 500 bytes announced and none received the user
        // reads that the link was empty, not that the download broke off.
        if (received == 0)
            return "That link had nothing in it.";

        if (total > 0 && received != total)
            return "The download broke off before the end. Try again.";

        return {};
    }

    // Keeps the first message, since that is the cause and later ones would be consequences. It
    // answers false so that a callback can refuse and stop the transfer in one statement.
    bool refuse (const juce::String& message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    bool hasRoomFor (juce::int64 bytes)
    {
        // The folder is asked rather than the target, which need not exist yet.
        const auto folder = target.getParentDirectory();
        const auto freeBytes = folder.getBytesFreeOnVolume();

        // JUCE also answers 0 when it can't find out the free space, so 0 doesn't refuse the
        // download; the checks on each write still apply then.
        if (freeBytes > 0 && freeBytes < bytes + freeSpaceReserve)
            return refuse ("There isn't enough free disk space for that download.");

        return true;
    }

    bool askToGoOn()
    {
        // The length is -1 or 0 when unknown, so the division waits for at least 1. The limit
        // keeps the fraction at 1.0 if more arrives than was announced.
        const auto fraction = total >= 1 ? juce::jlimit (0.0, 1.0, (double)received / (double)total) : 0.0;

        if (progress && !progress (fraction))
        {
            // Remembered so that outcomeText can tell the user's cancel from another stop; both
            // end the transfer with the same false.
            cancelled = true;
            return false;
        }

        return true;
    }

    TargetChooser chooseTarget;
    // Held by reference: the callback must outlive the receiver, which it does in fetchInto, where
    // the receiver lives for one call.
    const ProgressCallback& progress;
    juce::int64 maxBytes;
    std::unique_ptr<juce::FileOutputStream> stream;
    juce::int64 total = -1;
    juce::int64 received = 0;
    juce::int64 lastSpaceCheck = 0;
    double lastCancelCheck = 0.0;
    bool cancelled = false;
    juce::String error;
};

platform::HttpRequest requestFor (const juce::String& link, const DownloadOptions& options)
{
    platform::HttpRequest request;
    request.url = link;
    request.connectTimeoutMs = options.connectTimeoutMs;
    request.maxRedirects = options.maxRedirects;
    request.httpsOnly = options.httpsOnly;
    return request;
}

// Runs one whole download and returns its outcome. The caller's saved file is written on success
// alone, so after a failure it keeps its old value. The choosers may capture references to their
// caller's arguments because the receiver that holds them is gone when this returns.
juce::String fetchInto (const juce::String& link, const DownloadOptions& options,
                        FileReceiver::TargetChooser chooser, const ProgressCallback& progress,
                        juce::File* saved)
{
    // Answered before any connection is made, with a message that names the reason. The same
    // option goes into the request to cover redirects.
    if (options.httpsOnly && !link.startsWithIgnoreCase ("https://") && !platform::isLoopbackUrl (link))
        return "Tarnwick only downloads tools over a secure (https) connection.";

    FileReceiver receiver (std::move (chooser), progress, options.maxBytes);
    const auto result = platform::httpFetch (requestFor (link, options), receiver);
    const auto outcome = receiver.finish (result);

    if (outcome.isEmpty() && saved != nullptr)
        *saved = receiver.target;

    return outcome;
}

/** The link's address without query and fragment. */
juce::String addressOf (const juce::String& link)
{
    return link.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
}

/** Cuts text to at most maxBytes of UTF-8 without splitting a character. */
juce::String cutToBytes (const juce::String& text, size_t maxBytes)
{
    // Grows by whole characters and measures the bytes each time. With a limit of 2, "aé" gives
    // "a", as the second character would bring it to 3 bytes.
    juce::String cut;

    for (auto c : text)
    {
        const auto candidate = cut + juce::String::charToString (c);

        if (candidate.getNumBytesAsUTF8() > maxBytes)
            break;

        cut = candidate;
    }

    return cut;
}
} // namespace

//==============================================================================
juce::String serverAnswerText (int status)
{
    // A status missing here, such as 418, gives "The server answered 418 for that link."
    static const std::map<int, const char*> phrases{
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {406, "Not Acceptable"}, {408, "Request Timeout"}, {410, "Gone"}, {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"}, {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"},
        {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"}};

    const auto phrase = phrases.find (status);
    return "The server answered " + juce::String (status) +
           (phrase != phrases.end() ? " " + juce::String (phrase->second) : juce::String()) + " for that link.";
}

// The value attachment; filename="song.mp3"; size=5 gives song.mp3. A header with just the
// extended "filename*=" form doesn't match, and the empty answer makes downloadMediaLink take the
// name from the link.
juce::String dispositionFileName (const juce::String& headerValue)
{
    if (!headerValue.contains ("filename="))
        return {};

    return headerValue.fromFirstOccurrenceOf ("filename=", false, false)
        .upToFirstOccurrenceOf (";", false, false)
        .trim()
        .unquoted();
}

juce::String safeDownloadName (const juce::String& name)
{
    // A base name only: nothing that could climb out of the folder.
    auto base = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

    juce::String printable;
    for (auto c : base)
        if (c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0))
            printable += juce::String::charToString (c);

    auto legal = juce::File::createLegalFileName (printable);
    legal = legal.trimStart().trimCharactersAtStart (".").trim();

    // The limit is in bytes, as file systems count them, so names in scripts with several bytes a
    // character reach it early. A hundred 3-byte characters plus ".mp3" are 304 bytes: the stem
    // may keep 196, so 65 characters (195 bytes) stay and the result has 199.
    if (legal.getNumBytesAsUTF8() > maxNameBytes)
    {
        const auto dot = legal.lastIndexOfChar ('.');
        // A tail longer than 12 characters, dot included, is taken for part of the name and may be
        // cut like the rest.
        const auto extension = dot > 0 && legal.length() - dot <= 12 ? legal.substring (dot) : juce::String();
        legal = cutToBytes (legal.dropLastCharacters (extension.length()),
                            maxNameBytes - extension.getNumBytesAsUTF8())
                    .trimEnd() +
                extension;
    }

    return legal.isEmpty() ? juce::String ("download") : legal;
}

juce::String downloadMediaLink (const juce::String& link, const juce::File& folder, juce::String& savedPath,
                                const ProgressCallback& progress, const DownloadOptions& options)
{
    auto chooser = [&link, &folder] (const platform::HttpResponse& response,
                                     juce::String& error) -> juce::File
    {
        // Searched for rather than compared, because the header often goes on with a character
        // set, as in "text/html; charset=utf-8".
        if (response.headers.getValue ("Content-Type", {}).toLowerCase().contains ("text/html"))
        {
            error = "That link is a web page, not a media file.";
            return {};
        }

        auto name = dispositionFileName (response.headers.getValue ("Content-Disposition", {}));

        // Query and fragment go first, so a "/" inside them can't be mistaken for the last one of
        // the path. Undoing the percent escapes can produce malformed UTF-8, hence checkedText
        // around it.
        if (name.isEmpty())
            name = platform::checkedText (
                juce::URL::removeEscapeChars (addressOf (link).fromLastOccurrenceOf ("/", false, false)));

        // Must come after the decoding: an encoded "%2F" has become a real "/" by now, and is cut
        // off here with what stands before it.
        name = safeDownloadName (name);

        if (!folder.createDirectory())
        {
            error = "Couldn't write the download.";
            return {};
        }

        // "My Song.mp3" splits into "My Song" and ".mp3", so that a name already taken can be
        // varied without changing the extension.
        const auto dot = name.lastIndexOfChar ('.');
        const auto stem = dot > 0 ? name.substring (0, dot) : name;
        const auto suffix = dot > 0 ? name.substring (dot) : juce::String();
        const auto target = platform::reserveNonexistentChildFile (folder, stem, suffix);

        if (target == juce::File())
            error = "Couldn't write the download.";

        return target;
    };

    juce::File saved;
    const auto outcome = fetchInto (link, options, chooser, progress, &saved);

    if (outcome.isEmpty())
        savedPath = saved.getFullPathName();

    return outcome;
}

juce::String downloadToFile (const juce::String& link, const juce::File& target,
                             const ProgressCallback& progress, const DownloadOptions& options)
{
    // Runs once the status and the announced length have passed, so a 404 leaves the old file
    // alone. After this point the old file is gone, even if the new download then fails.
    auto chooser = [&target] (const platform::HttpResponse&, juce::String& error) -> juce::File
    {
        // The output stream would append to what is there: always start afresh.
        if (!target.getParentDirectory().createDirectory() || !target.deleteFile())
        {
            error = "Couldn't write the download.";
            return {};
        }

        return target;
    };

    return fetchInto (link, options, chooser, progress, nullptr);
}

juce::String downloadText (const juce::String& link, juce::String& text, const DownloadOptions& options)
{
    if (options.httpsOnly && !link.startsWithIgnoreCase ("https://") && !platform::isLoopbackUrl (link))
        return "Tarnwick only downloads tools over a secure (https) connection.";

    struct TextReceiver : platform::HttpReceiver
    {
        bool responseStarted (const platform::HttpResponse& response) override
        {
            status = response.status;
            return status >= 200 && status <= 299;
        }

        bool bodyReceived (const char* data, size_t size) override
        {
            bytes.append (data, size);
            // A body of exactly the limit is accepted; the first byte beyond it stops the
            // transfer.
            return bytes.size() <= limit;
        }

        std::string bytes;
        size_t limit = 0;
        int status = 0;
    } receiver;

    receiver.limit = (size_t)options.maxBytes;
    const auto result = platform::httpFetch (requestFor (link, options), receiver);

    // Looked at before the outcome, because a refused status also stops the transfer and would
    // otherwise be reported as an answer that was too long.
    if (receiver.status != 0 && (receiver.status < 200 || receiver.status > 299))
        return serverAnswerText (receiver.status);

    if (result.outcome != platform::HttpOutcome::Completed)
        return result.outcome == platform::HttpOutcome::Stopped ? "That answer was far too long."
                                                                : "Couldn't reach that link.";

    text = platform::decodeUtf8 (receiver.bytes);
    return {};
}
} // namespace tarnwick
