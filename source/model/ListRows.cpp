#include "model/ListRows.h"

namespace tarnwick
{
bool operator== (const TrackListEntry& a, const TrackListEntry& b)
{
    return a.kind == b.kind && a.group == b.group && a.track == b.track && a.inGroup == b.inGroup &&
           (!a.inGroup || a.groupId == b.groupId);
}

bool operator== (const NoteListEntry& a, const NoteListEntry& b)
{
    return a.kind == b.kind && a.group == b.group && a.note == b.note && a.inGroup == b.inGroup &&
           (!a.inGroup || a.groupId == b.groupId);
}

bool containsLowerCased (const juce::String& text, const juce::String& lowerCaseQuery)
{
    if (lowerCaseQuery.isEmpty())
        return true;

    const auto first = lowerCaseQuery.getCharPointer();

    for (auto start = text.getCharPointer(); !start.isEmpty(); ++start)
    {
        auto t = start;
        auto q = first;

        while (!q.isEmpty() && !t.isEmpty() && juce::CharacterFunctions::toLowerCase (*t) == *q)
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
