#include "webimport/LinkClassifier.h"

#include "platform/Utf8Text.h"

#include <set>

namespace tarnwick
{
namespace
{
const std::set<juce::String>& mediaExtensions()
{
    static const std::set<juce::String> extensions{"mp3", "m4a", "aac", "wav", "aif", "aiff", "flac",
                                                   "caf", "ogg", "oga", "mp4", "mov", "m4v"};
    return extensions;
}

const juce::StringArray& streamingHosts()
{
    static const juce::StringArray hosts{
        "spotify.com", "open.spotify.com", "music.apple.com",    "tidal.com", "listen.tidal.com",
        "deezer.com",  "music.amazon.com", "music.amazon.co.uk", "qobuz.com", "play.qobuz.com"};
    return hosts;
}

bool isStreamingHost (const juce::String& host)
{
    for (const auto& listed : streamingHosts())
        if (host == listed || host.endsWith ("." + listed))
            return true;

    return false;
}

bool isSchemeCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '-' || c == '.';
}

/** Characters a link may hold as they are (RFC 3986's unreserved and reserved
    characters, and "%" for what is encoded already). */
bool mayStandInLink (juce::juce_wchar c)
{
    if (c >= 0x80 || c <= 0x20 || c == 0x7f)
        return false;

    return juce::CharacterFunctions::isLetterOrDigit (c) ||
           juce::String ("-._~:/?#[]@!$&'()*+,;=%").containsChar (c);
}

/** Percent-encodes, as UTF-8, every character that a browser or another program
    could read apart from what the link means ("<", "\"", "`", "|", non-ASCII …). */
juce::String encodeUnsafeCharacters (const juce::String& text)
{
    juce::String encoded;

    for (auto c : text)
    {
        if (mayStandInLink (c))
        {
            encoded += juce::String::charToString (c);
            continue;
        }

        const auto utf8 = juce::String::charToString (c).toStdString();
        for (auto byte : utf8)
            encoded +=
                "%" + juce::String::toHexString ((int)(juce::uint8)byte).paddedLeft ('0', 2).toUpperCase();
    }

    return encoded;
}
} // namespace

ClassifiedLink classifyLink (const juce::String& text)
{
    // Pasted text reaches us through the framework unchecked: a malformed sequence
    // at its end would make every walk over it read past the end.
    const auto trimmed = platform::checkedText (text).trim();

    if (trimmed.isEmpty())
        return {};

    for (auto c : trimmed)
        if (c < 0x20 || c == 0x7f || juce::CharacterFunctions::isWhitespace (c))
            return {};

    auto link = trimmed;

    if (!link.contains ("://"))
    {
        if (!link.containsChar ('.') || link.startsWithChar ('.'))
            return {};

        link = "https://" + link;
    }

    // The address without fragment and query.
    const auto address =
        link.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);

    const auto schemeEnd = address.indexOf ("://");
    if (schemeEnd <= 0)
        return {};

    const auto scheme = address.substring (0, schemeEnd);
    for (auto c : scheme)
        if (!isSchemeCharacter (c))
            return {};

    if (scheme.toLowerCase() != "http" && scheme.toLowerCase() != "https")
        return {};

    const auto afterScheme = address.substring (schemeEnd + 3).trimCharactersAtStart ("/");
    const auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false);

    // A user name in front of the host ("https://open.spotify.com:x@evil.example/")
    // would make the link mean another host than the one it seems to name.
    if (authority.containsChar ('@') || authority.containsChar ('\\'))
        return {};

    auto host = authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);

    if (host.isEmpty() || !host.containsChar ('.') || !port.containsOnly ("0123456789"))
        return {};

    for (auto c : host)
        if (!(c >= 0xa0 || juce::CharacterFunctions::isLetterOrDigit (c) || c == '-' || c == '.' || c == '_'))
            return {};

    if (host.startsWith ("www."))
        host = host.substring (4);

    // The host stays as it was typed (a name in any script); what follows it is encoded.
    const auto authorityStart = link.indexOf ("://") + 3;
    const auto restStart = link.indexOf (authorityStart, authority);

    ClassifiedLink result;
    result.url = link.substring (0, restStart + authority.length()) +
                 encodeUnsafeCharacters (link.substring (restStart + authority.length()));
    result.host = host;

    if (isStreamingHost (host))
    {
        result.kind = LinkKind::StreamingService;
        return result;
    }

    const auto slash = afterScheme.indexOfChar ('/');
    const auto path = slash >= 0 ? afterScheme.substring (slash + 1) : juce::String();
    const auto dot = path.lastIndexOfChar ('.');
    const auto extension = (dot >= 0 ? path.substring (dot + 1) : path).toLowerCase();

    const auto isMedia =
        path.containsChar ('/') && !path.endsWithChar ('/') && mediaExtensions().count (extension) > 0;
    result.kind = isMedia ? LinkKind::MediaFile : LinkKind::WebPage;
    return result;
}
} // namespace tarnwick
