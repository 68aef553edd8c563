#include "webimport/WebSettings.h"

#include <cstdlib>

#ifndef TARNWICK_RELEASE_SERVER
#define TARNWICK_RELEASE_SERVER "https://github.com"
#endif
#ifndef TARNWICK_YTDLP_RELEASE
#define TARNWICK_YTDLP_RELEASE "2025.01.26"
#endif
// The SHA-256 of that release's yt-dlp_linux, copied from the SHA2-256SUMS file that
// yt-dlp publishes with the release and checked against the downloaded file before
// it goes in here: change it together with the tag. While it is empty the build pins
// no sum and the release's own sums file is checked instead, so a wrong value can
// only ever be one that somebody put here (or passed with -DTARNWICK_YTDLP_SHA256).
#ifndef TARNWICK_YTDLP_SHA256
#define TARNWICK_YTDLP_SHA256 ""
#endif
#ifndef TARNWICK_DENO_RELEASE
#define TARNWICK_DENO_RELEASE "v2.1.7"
#endif
#ifndef TARNWICK_REPORT_SERVER
#define TARNWICK_REPORT_SERVER ""
#endif
#ifndef TARNWICK_REPORT_CONTACT
#define TARNWICK_REPORT_CONTACT ""
#endif

namespace tarnwick
{
namespace
{
juce::String setting (const char* name, const char* builtIn)
{
    if (const char* value = std::getenv (name); value != nullptr && *value != 0)
        return juce::String::fromUTF8 (value).trim();

    return juce::String::fromUTF8 (builtIn);
}
} // namespace

WebSettings webSettings()
{
    WebSettings settings;
    settings.releaseServer =
        setting ("TARNWICK_RELEASE_SERVER", TARNWICK_RELEASE_SERVER).trimCharactersAtEnd ("/");
    settings.ytDlpRelease = setting ("TARNWICK_YTDLP_RELEASE", TARNWICK_YTDLP_RELEASE);
    settings.builtInReleaseServer = juce::String (TARNWICK_RELEASE_SERVER).trimCharactersAtEnd ("/");
    settings.builtInYtDlpRelease = TARNWICK_YTDLP_RELEASE;
    settings.builtInYtDlpSha256 = TARNWICK_YTDLP_SHA256;
    settings.denoRelease = setting ("TARNWICK_DENO_RELEASE", TARNWICK_DENO_RELEASE);
    settings.reportServer =
        setting ("TARNWICK_REPORT_SERVER", TARNWICK_REPORT_SERVER).trimCharactersAtEnd ("/");
    settings.reportContact = setting ("TARNWICK_REPORT_CONTACT", TARNWICK_REPORT_CONTACT);
    return settings;
}
} // namespace tarnwick
