#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick
{
/** The addresses the web side talks to. Each comes from an environment variable
    when that is set and otherwise from the build (CMake cache variables of the
    same names); nothing here has a built-in address of a server we do not know.

    - TARNWICK_RELEASE_SERVER: where the tools' releases are downloaded from
      ("https://github.com" by default).
    - TARNWICK_YTDLP_RELEASE, TARNWICK_DENO_RELEASE: the pinned release tags.
      The build can also pin the SHA-256 of its own yt-dlp release
      (TARNWICK_YTDLP_SHA256, beside the tag; empty by default), which then holds
      only while neither the server nor the yt-dlp release is set otherwise.
    - TARNWICK_REPORT_SERVER: the base address of the problem-report server (an
      https address without a trailing "/"); empty by default, so no report is sent.
    - TARNWICK_REPORT_CONTACT: the address a report can be mailed to by hand.

    Read afresh at every call, on any thread. */
struct WebSettings
{
    juce::String releaseServer;
    juce::String ytDlpRelease;
    juce::String denoRelease;
    juce::String reportServer;
    juce::String reportContact;

    /** What the build itself names, whatever the environment says: the release
        server, the yt-dlp release, and the SHA-256 of that release's Linux program
        (empty when the build pins no sum). */
    juce::String builtInReleaseServer;
    juce::String builtInYtDlpRelease;
    juce::String builtInYtDlpSha256;
};

WebSettings webSettings();
} // namespace tarnwick
