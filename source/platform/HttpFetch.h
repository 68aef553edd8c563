#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tarnwick::platform
{
/** One HTTP or HTTPS request, made with libcurl. */
struct HttpRequest
{
    juce::String url;
    /** "GET", or "POST" with the body. */
    juce::String method = "GET";
    std::string body;
    /** Extra header lines, "Name: value". */
    juce::StringArray headers;
    int connectTimeoutMs = 15000;
    /** Redirects followed, each only to http or https; 0 follows none, so the
        redirect itself is the answer. */
    int maxRedirects = 8;
    /** Refuse plain http, for the request and every redirect, except to this
        machine's own loopback address. */
    bool httpsOnly = false;
    /** A transfer that moves less than a byte a second for this long is given up. */
    int stallTimeoutSeconds = 60;
};

/** The final response, after any redirects. */
struct HttpResponse
{
    int status = 0;
    /** Its header fields, keys compared without regard to case (HTTP/2 sends them
        all in lower case). */
    juce::StringPairArray headers{true};
    /** The announced length of the body, or −1 when it was not given. */
    juce::int64 contentLength = -1;
};

enum class HttpOutcome
{
    /** The whole body arrived: as long as announced, when a length was given. */
    Completed,
    /** No answer: no such host, no connection, a failed secure handshake, a time-out. */
    CouldNotConnect,
    /** The address or a redirect leads to a scheme we don't follow. */
    Refused,
    TooManyRedirects,
    /** The receiver asked to stop. */
    Stopped,
    /** The connection ended before the body was whole. */
    Incomplete,
    Failed
};

/** Receives one response. Called on the thread that called httpFetch. */
class HttpReceiver
{
public:
    virtual ~HttpReceiver() = default;
    /** The final response's status and headers, before any of its body (also when
        the body is empty). False stops the transfer. */
    virtual bool responseStarted (const HttpResponse& response) = 0;
    /** False stops the transfer. */
    virtual bool bodyReceived (const char* data, size_t size) = 0;
    /** Asked now and then, also while nothing arrives; false stops the transfer. */
    virtual bool keepGoing() { return true; }
};

struct HttpResult
{
    HttpOutcome outcome = HttpOutcome::Failed;
    HttpResponse response;
    juce::int64 bodyBytes = 0;
    /** libcurl's words for a failure, for a report; never shown as it is. */
    juce::String errorText;
    /** responseStarted was called. */
    bool responseSeen = false;
};

/** Makes the request and streams the response to the receiver. Blocks its thread;
    any thread may call it, several at once. */
HttpResult httpFetch (const HttpRequest& request, HttpReceiver& receiver);

/** The address's host is this machine's loopback (127.0.0.1, ::1 or localhost). */
bool isLoopbackUrl (const juce::String& url);
} // namespace tarnwick::platform
