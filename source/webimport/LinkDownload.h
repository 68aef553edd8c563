#pragma once

#include "library/Progress.h"

#include <juce_core/juce_core.h>

namespace tarnwick
{
/** Direct downloads over HTTP and HTTPS into the library's working folders.

    A download is complete or it failed: only a 2xx answer with a body counts, a
    body shorter than its announced length is a failure, every write is checked,
    and a failed or cancelled download leaves no file behind. Redirects stay on
    http and https. A size cap and a check of the free disk space guard the disk.

    The functions block their pool thread; the progress callback (a fraction, or
    0 while the length is unknown) is the only way out, and its false answer
    cancels the download at its next chunk or within about a second while nothing
    arrives. Each answers with an empty text on success, else one sentence for the
    user. */
struct DownloadOptions
{
    /** Refuse plain http, for the link and every redirect (loopback excepted). */
    bool httpsOnly = false;
    /** The largest body accepted, in bytes. */
    juce::int64 maxBytes = (juce::int64)4 << 30;
    int connectTimeoutMs = 15000;
    int maxRedirects = 8;
};

/** Downloads a media link into a new file in the folder (created when needed),
    named by the answer's Content-Disposition or the link's last path segment.
    Refuses web pages ("That link is a web page, not a media file."). */
juce::String downloadMediaLink (const juce::String& link, const juce::File& folder, juce::String& savedPath,
                                const ProgressCallback& progress, const DownloadOptions& options = {});

/** Downloads whatever the link answers into the target file, replacing it. */
juce::String downloadToFile (const juce::String& link, const juce::File& target,
                             const ProgressCallback& progress, const DownloadOptions& options = {});

/** Downloads a small text (a list of checksums) into memory; at most maxBytes. */
juce::String downloadText (const juce::String& link, juce::String& text, const DownloadOptions& options);

/** What a server's answer with an HTTP status other than success means for a
    link, as a sentence for the user: "The server answered 404 Not Found for
    that link.", with the status's usual phrase, or only its number. */
juce::String serverAnswerText (int status);

/** A file name from a Content-Disposition header value: the plain "filename="
    parameter, unquoted; empty when there is none. */
juce::String dispositionFileName (const juce::String& headerValue);

/** A name that is safe to create in a folder: a base name only, without control
    characters, characters the file system or a shell would misread, or leading
    dots, cut to at most 200 bytes of UTF-8 with its extension kept; "download"
    when nothing is left. */
juce::String safeDownloadName (const juce::String& name);
} // namespace tarnwick
