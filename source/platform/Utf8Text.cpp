#include "platform/Utf8Text.h"

#include <cstring>
#include <string>

namespace tarnwick::platform
{
namespace
{
const char replacement[] = "\xEF\xBF\xBD";

bool isContinuation (unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/** The length of the well-formed sequence the lead byte starts, and the range its
    second byte must lie in (Unicode's table of well-formed byte sequences): the
    narrow ranges after E0, ED, F0 and F4 rule out overlong forms, surrogates and
    values past U+10FFFF. 0 for a byte that starts none. */
int sequenceLength (unsigned char lead, unsigned char& secondLow, unsigned char& secondHigh)
{
    secondLow = 0x80;
    secondHigh = 0xBF;

    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;

    if (lead >= 0xE0 && lead <= 0xEF)
    {
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
        return 3;
    }

    if (lead >= 0xF0 && lead <= 0xF4)
    {
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
        return 4;
    }

    return 0;
}
} // namespace

juce::String decodeUtf8 (std::string_view bytes, bool* wellFormed)
{
    std::string checked;
    checked.reserve (bytes.size());
    bool allWellFormed = true;

    for (size_t at = 0; at < bytes.size();)
    {
        const auto lead = (unsigned char)bytes[at];

        if (lead != 0 && lead < 0x80)
        {
            checked += (char)lead;
            ++at;
            continue;
        }

        unsigned char secondLow = 0, secondHigh = 0;
        const auto length = lead == 0 ? 0 : sequenceLength (lead, secondLow, secondHigh);

        // How much of the sequence is as it should be: all of it, or the maximal
        // ill-formed part that one U+FFFD stands for.
        size_t good = 1;
        while (length > 0 && good < (size_t)length && at + good < bytes.size())
        {
            const auto byte = (unsigned char)bytes[at + good];
            const auto fits = good == 1 ? byte >= secondLow && byte <= secondHigh : isContinuation (byte);

            if (!fits)
                break;

            ++good;
        }

        if (length > 0 && good == (size_t)length)
        {
            checked.append (bytes.data() + at, good);
        }
        else
        {
            checked += replacement;
            allWellFormed = false;
        }

        at += good;
    }

    if (wellFormed != nullptr)
        *wellFormed = allWellFormed;

    return juce::String::fromUTF8 (checked.data(), (int)checked.size());
}

juce::String checkedText (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return decodeUtf8 (std::string_view (raw, std::strlen (raw)));
}
} // namespace tarnwick::platform
