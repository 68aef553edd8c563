/*
 * Runs one HTTP transfer with libcurl on the calling thread and hands the response to an
 * HttpReceiver as it arrives. httpFetch checks the scheme, sets up a handle of its own and blocks
 * in curl_easy_perform, which calls back into a Transfer on the stack. The header callback gathers
 * fields, the first piece of body triggers responseStarted, and the progress callback asks whether
 * to go on. A false answer from the receiver is remembered in the Transfer, because libcurl's own
 * code only says that a callback failed; outcomeFor then turns both into one outcome.
 */
#include "platform/HttpFetch.h"

#include "platform/Utf8Text.h"

#include <curl/curl.h>

#include <memory>

namespace tarnwick::platform
{
namespace
{
void initialiseCurlOnce()
{
    // A function's static is initialised once even when several threads arrive together, so the
    // first fetches wait here for one global set-up.
    static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    juce::ignoreUnused (initialised);
}

juce::String schemeOf (const juce::String& url)
{
    // Text without "://" comes back whole, so "example.org/a" matches neither scheme and httpFetch
    // refuses it.
    return url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
}

/** What one transfer keeps while libcurl calls back into it. */
struct Transfer
{
    // Must be set before the transfer runs, as startResponse asks it for the status and the
    // length.
    CURL* handle = nullptr;
    HttpReceiver& receiver;
    HttpResult result;
    juce::StringPairArray pendingHeaders{true};
    bool stoppedByReceiver = false;

    explicit Transfer (HttpReceiver& r) : receiver (r) {}

    // Announces the response once, however often it is called. It runs at the first piece of body,
    // when the headers are complete, or after the transfer when there was no body. Fields that
    // arrive later, such as trailers, don't reach the result.
    bool startResponse()
    {
        if (result.responseSeen)
            return true;

        result.responseSeen = true;

        long status = 0;
        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo (handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);

        result.response.status = (int)status;
        result.response.headers = pendingHeaders;
        result.response.contentLength = (juce::int64)length;

        if (!receiver.responseStarted (result.response))
        {
            stoppedByReceiver = true;
            return false;
        }

        return true;
    }

    static size_t header (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        const auto bytes = size * count;
        const auto line = decodeUtf8 (data, bytes).trimEnd();

        // Every response (a redirect, an interim 100) starts with its status line;
        // only the last one's fields are kept.
        if (line.startsWith ("HTTP/"))
            transfer.pendingHeaders.clear();
        else if (line.containsChar (':'))
            transfer.pendingHeaders.set (line.upToFirstOccurrenceOf (":", false, false).trim(),
                                         line.fromFirstOccurrenceOf (":", false, false).trim());

        // Any other count than the one received would make libcurl abort the transfer.
        return bytes;
    }

    static size_t write (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        const auto bytes = size * count;

        if (!transfer.startResponse())
            return CURL_WRITEFUNC_ERROR;

        if (!transfer.receiver.bodyReceived (data, bytes))
        {
            transfer.stoppedByReceiver = true;
            return CURL_WRITEFUNC_ERROR;
        }

        // Counted only once the receiver has accepted the piece, so a refused one is not in the
        // total.
        transfer.result.bodyBytes += (juce::int64)bytes;
        return bytes;
    }

    static int progress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto& transfer = *static_cast<Transfer*> (user);

        if (!transfer.receiver.keepGoing())
        {
            transfer.stoppedByReceiver = true;
            // Any value but 0 makes libcurl abort, which is how a receiver can stop a transfer
            // while no data arrives.
            return 1;
        }

        return 0;
    }
};

HttpOutcome outcomeFor (CURLcode code, const Transfer& transfer)
{
    // Comes before the code: a stop shows up there as a write error or an abort, or even as
    // CURLE_OK when the receiver turned down a response without a body.
    if (transfer.stoppedByReceiver)
        return HttpOutcome::Stopped;

    switch (code)
    {
        case CURLE_OK:
            return HttpOutcome::Completed;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpOutcome::Refused;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpOutcome::TooManyRedirects;
        case CURLE_PARTIAL_FILE:
            return HttpOutcome::Incomplete;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_GOT_NOTHING:
            return HttpOutcome::CouldNotConnect;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            // The same error means two things: once the response was announced the body was cut
            // short, before that there was no answer to report.
            return transfer.result.responseSeen ? HttpOutcome::Incomplete : HttpOutcome::CouldNotConnect;
        default:
            return HttpOutcome::Failed;
    }
}

struct CurlHandleDeleter
{
    void operator() (CURL* handle) const { curl_easy_cleanup (handle); }
};

struct HeaderListDeleter
{
    void operator() (curl_slist* list) const { curl_slist_free_all (list); }
};
} // namespace

bool isLoopbackUrl (const juce::String& url)
{
    auto authority =
        url.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    authority = authority.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (authority.containsChar ('@'))
        return false;

    // An IPv6 host contains colons itself, so it is cut after its bracket: "[::1]:8080" gives
    // "[::1]", and "localhost:8080" gives "localhost".
    const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                     : authority.upToFirstOccurrenceOf (":", false, false);
    const auto lower = host.toLowerCase();
    return lower == "127.0.0.1" || lower == "[::1]" || lower == "localhost";
}

HttpResult httpFetch (const HttpRequest& request, HttpReceiver& receiver)
{
    initialiseCurlOnce();

    Transfer transfer (receiver);
    const auto scheme = schemeOf (request.url);
    const auto loopback = isLoopbackUrl (request.url);

    if ((scheme != "https" && scheme != "http") || (request.httpsOnly && scheme != "https" && !loopback))
    {
        transfer.result.outcome = HttpOutcome::Refused;
        return transfer.result;
    }

    std::unique_ptr<CURL, CurlHandleDeleter> handle (curl_easy_init());

    // The outcome is still Failed here, its default.
    if (handle == nullptr)
        return transfer.result;

    transfer.handle = handle.get();

    auto* curl = handle.get();
    curl_easy_setopt (curl, CURLOPT_URL, request.url.toRawUTF8());
    // Keeps libcurl from using signals for its time-outs, which would not work with several
    // threads fetching at once.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure download stays secure through its redirects; the loopback case is for tests.
    curl_easy_setopt (curl, CURLOPT_REDIR_PROTOCOLS_STR,
                      request.httpsOnly && !loopback ? "https" : "http,https");
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long)request.connectTimeoutMs);
    // Below one byte a second for the whole stall time, libcurl ends with
    // CURLE_OPERATION_TIMEDOUT. The option call is variadic, so the casts to long are needed.
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, (long)request.stallTimeoutSeconds);
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt (curl, CURLOPT_MAXREDIRS, (long)request.maxRedirects);
    curl_easy_setopt (curl, CURLOPT_USERAGENT, "Tarnwick/" TARNWICK_VERSION_STRING);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, &Transfer::header);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &transfer);
    // The progress callback, and with it keepGoing, is called only while progress is switched on.
    curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &transfer);

    std::unique_ptr<curl_slist, HeaderListDeleter> headerList;

    // release empties the pointer first, so reset does not free the list that the append has just
    // extended.
    for (const auto& line : request.headers)
        headerList.reset (curl_slist_append (headerList.release(), line.toRawUTF8()));

    if (headerList != nullptr)
        curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headerList.get());

    if (request.method == "POST")
    {
        // Any other method leaves libcurl's default, a GET, and the body unsent. The size is given
        // because the body may contain zero bytes; libcurl does not copy it, so the request must
        // outlive the transfer.
        curl_easy_setopt (curl, CURLOPT_POST, 1L);
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)request.body.size());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, request.body.data());
    }

    const auto code = curl_easy_perform (curl);

    // A response without a body (an empty file, a 204, a final redirect) is still a response.
    if (code == CURLE_OK && !transfer.result.responseSeen)
        transfer.startResponse();

    transfer.result.outcome = outcomeFor (code, transfer);

    if (code != CURLE_OK)
        transfer.result.errorText = curl_easy_strerror (code);

    return transfer.result;
}
} // namespace tarnwick::platform
