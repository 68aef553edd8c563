#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick
{
/** What a pasted text is, for the link import. */
enum class LinkKind
{
    NotALink,
    /** An http or https link whose path names a file with a media extension. */
    MediaFile,
    /** Any other http or https link. */
    WebPage,
    /** A page of a music streaming service, which is recorded instead. */
    StreamingService
};

struct ClassifiedLink
{
    LinkKind kind = LinkKind::NotALink;
    /** The link as it will be used: the trimmed text with "https://" put in front
        when it had no scheme, and every character outside those a link may hold
        percent-encoded. Empty for NotALink. */
    juce::String url;
    /** The host in lower case, without a leading "www."; empty for NotALink. */
    juce::String host;
};

/** Classifies a pasted text. Only http and https links with a host that holds a
    "." and no user name before it count; a text with white space or control
    characters inside is no link. Pure: any thread, no failure. */
ClassifiedLink classifyLink (const juce::String& text);
} // namespace tarnwick
