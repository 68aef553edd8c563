#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace tarnwick::platform
{
/** The one way bytes from outside (a tool's output, the second launch's message,
    HTTP headers, names from a link, the clipboard, tags) become text.

    The framework's own UTF-8 reading trusts its input: a lead byte at the end of a
    string makes it read past the end, and overlong forms ("\xC0\xAE" for ".") or
    encoded surrogates come through as characters. Here every sequence that is not
    well-formed UTF-8 (a stray continuation byte, a cut-off sequence, an overlong
    form, a surrogate, a value past U+10FFFF) becomes one U+FFFD per maximal
    ill-formed part, as Unicode recommends, and a NUL byte becomes U+FFFD too so
    that nothing after it is lost silently. Any thread. */
juce::String decodeUtf8 (std::string_view bytes, bool* wellFormed = nullptr);

inline juce::String decodeUtf8 (const char* bytes, size_t size, bool* wellFormed = nullptr)
{
    return decodeUtf8 (std::string_view (bytes, size), wellFormed);
}

/** The text again, with whatever malformed UTF-8 the framework let into it (from
    the clipboard, or a name it decoded without checking) replaced by U+FFFD. Reads
    the string's bytes up to its terminating NUL only. */
juce::String checkedText (const juce::String& text);
} // namespace tarnwick::platform
