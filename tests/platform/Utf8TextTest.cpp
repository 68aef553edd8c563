/*
 * Checks that bytes from outside become well-formed text, with U+FFFD in place of each ill-formed
 * part. decodeUtf8 is tried on raw bytes and also reports whether they were well formed;
 * checkedText mends a string the framework has already built. The last test sends similar byte
 * sequences through the second launch's message, where they are refused and not mended.
 */
#include "platform/Utf8Text.h"

#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

namespace tarnwick::platform
{
namespace
{
const juce::String replacement = juce::String::charToString ((juce::juce_wchar)0xfffd);

juce::String text (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}
} // namespace

TEST (Utf8Text, wellFormedTextPassesAndEachIllFormedPartBecomesOneReplacement)
{
    const struct
    {
        // A std::string and not a plain pointer, because one case holds a NUL in the middle and
        // needs its length of 3 given.
        std::string bytes;
        juce::String decoded;
        bool wellFormed;
    } cases[] = {
        {"plain", "plain", true},
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", text ("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"), true},
        {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", text ("\xef\xbf\xbf\xf4\x8f\xbf\xbf"), true},
        // A lone lead byte, at the end and inside.
        {"50%\xcb", "50%" + replacement, false},
        {"a\xcb" "b", "a" + replacement + "b", false},
        // A cut-off three-byte sequence is one replacement; a stray continuation byte another.
        {"\xe2\x82", replacement, false},
        {"\x80x", replacement + "x", false},
        // Overlong forms of "." and "/", and of NUL.
        {"/tmp/\xc0\xae\xc0\xae/x", "/tmp/" + replacement + replacement + replacement + replacement + "/x", false},
        {"\xe0\x80\xaf", replacement + replacement + replacement, false},
        {"\xc0\x80", replacement + replacement, false},
        // Surrogates and values past U+10FFFF.
        {"\xed\xa0\x80", replacement + replacement + replacement, false},
        {"\xf4\x90\x80\x80", replacement + replacement + replacement + replacement, false},
        {"\xf5\x80", replacement + replacement, false},
        {"\xff", replacement, false},
        {std::string ("a\0b", 3), "a" + replacement + "b", false},
        {"", "", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int)c.bytes.size()));
        // Starts as the opposite of what is expected, so a call that leaves the flag untouched
        // fails the check below.
        bool wellFormed = !c.wellFormed;
        EXPECT_EQ (decodeUtf8 (c.bytes, &wellFormed), c.decoded);
        EXPECT_EQ (wellFormed, c.wellFormed);
    }
}

TEST (Utf8Text, aStringTheFrameworkMadeWithoutCheckingIsMended)
{
    // As the clipboard hands text over: decoded by the framework without a check,
    // so an encoded surrogate comes through as one.
    const std::string bytes ("https://a.b/\xed\xa0\x80" "c\0\0\0\0", 20);
    // 16 bytes are the 12 of the address, the 3 of the encoded surrogate and the "c"; the trailing
    // NULs stay outside.
    const auto unchecked = juce::String::fromUTF8 (bytes.data(), 16);
    const auto mended = checkedText (unchecked);

    // No byte of the surrogate's sequence can begin a valid character here, so its three bytes
    // give three replacements, as in the table above.
    EXPECT_EQ (mended, "https://a.b/" + replacement + replacement + replacement + "c");
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (mended.toRawUTF8(), (int)mended.getNumBytesAsUTF8()));
}

TEST (Utf8Text, theSecondLaunchsMessageRefusesPathsInOverlongForms)
{
    for (const char* path : {"/tmp/\xc0\xae\xc0\xae/x.wav", "/tmp/\xe0\x80\xaf" "etc", "/a\xed\xa0\x80.wav"})
    {
        SCOPED_TRACE (path);
        std::string message;
        const auto encoded = SingleInstance::encodePaths ({"/x.wav"});
        // Cuts off the 7 bytes of "/x.wav" and its NUL, which leaves the real header. The path and
        // NUL added next make a message whose only flaw is the path's encoding.
        message.assign ((const char*)encoded.getData(), encoded.getSize() - 7);
        message += path;
        message += '\0';
        EXPECT_FALSE (SingleInstance::decodePaths (message.data(), message.size()).has_value());
    }
}
} // namespace tarnwick::platform
