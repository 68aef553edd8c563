#include <gtest/gtest.h>

#include "library/AudioFileInfo.h"
#include "model/ListRows.h"

namespace tarnwick::test
{
// The suite also runs with no locale variable set and with LC_ALL=C (see
// tests/CMakeLists.txt): case changes of accented and non-Latin letters must
// hold in every environment.
TEST (CharacterTypeLocale, caseChangesHoldForNonAsciiLetters)
{
    struct Case
    {
        const char* text;
        const char* capitalised;
    };
    const Case cases[] = {
        {"\xc3\xa9lan vital", "\xc3\x89lan Vital"},           // é
        {"\xc3\xbc" "ber alles", "\xc3\x9c" "ber Alles"},      // ü → Ü
        {"\xc3\x9f" "e", "\xc3\x9f" "e"},                      // ß has no single capital
        {"\xcf\x89mega point", "\xce\xa9mega Point"},          // ω → Ω
    };
    for (const auto& c : cases)
        EXPECT_EQ (capitaliseWords (juce::String::fromUTF8 (c.text)), juce::String::fromUTF8 (c.capitalised))
            << c.text;

    const std::pair<const char*, const char*> searches[] = {
        {"\xc3\x89TUDE", "\xc3\xa9tude"},
        {"\xc3\x9c" "BER", "\xc3\xbc" "ber"},
        {"STRA\xc3\x9f" "E", "stra\xc3\x9f" "e"},
        {"\xce\xa9MEGA", "\xcf\x89mega"},
    };
    for (const auto& [text, query] : searches)
        EXPECT_TRUE (containsLowerCased (juce::String::fromUTF8 (text), juce::String::fromUTF8 (query))) << text;
}
} // namespace tarnwick::test
