#include "model/ListRows.h"

#include <array>

namespace tarnwick
{
bool operator== (const TrackListEntry& a, const TrackListEntry& b)
{
    // The playhead position a track keeps is written while it plays and shown by
    // no row: a list that differs in it alone shows the same.
    const auto sameTrack = [] (const Track& x, const Track& y)
    {
        if (x.lastPosition == y.lastPosition)
            return x == y;

        auto positioned = y;
        positioned.lastPosition = x.lastPosition;
        return x == positioned;
    };

    return a.kind == b.kind && a.inGroup == b.inGroup && (!a.inGroup || a.groupId == b.groupId) &&
           a.group == b.group && sameTrack (a.track, b.track);
}

bool operator== (const NoteListEntry& a, const NoteListEntry& b)
{
    return a.kind == b.kind && a.group == b.group && a.note == b.note && a.inGroup == b.inGroup &&
           (!a.inGroup || a.groupId == b.groupId);
}

namespace
{
/** As juce::CharacterFunctions::toLowerCase, without a library call per ASCII
    character: the first search takes the ASCII answers of the locale the program
    runs in (which may differ from plain ASCII, as a Turkish "I" does). */
inline juce::juce_wchar lowerCased (juce::juce_wchar c)
{
    static const auto ascii = []
    {
        std::array<juce::juce_wchar, 128> lower {};
        for (juce::juce_wchar i = 0; i < 128; ++i)
            lower[(size_t)i] = juce::CharacterFunctions::toLowerCase (i);
        return lower;
    }();

    return c < 128 ? ascii[(size_t)c] : juce::CharacterFunctions::toLowerCase (c);
}
} // namespace

bool containsLowerCased (const juce::String& text, const juce::String& lowerCaseQuery)
{
    if (lowerCaseQuery.isEmpty())
        return true;

    const auto first = lowerCaseQuery.getCharPointer();
    const auto firstChar = *first;

    for (auto start = text.getCharPointer(); !start.isEmpty(); ++start)
    {
        if (lowerCased (*start) != firstChar)
            continue;

        auto t = start;
        auto q = first;

        while (!q.isEmpty() && !t.isEmpty() && lowerCased (*t) == *q)
        {
            ++t;
            ++q;
        }

        if (q.isEmpty())
            return true;

        if (t.isEmpty())
            return false;
    }

    return false;
}

} // namespace tarnwick
