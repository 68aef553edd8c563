#pragma once

#include "library/LibraryDocument.h"

#include <optional>

namespace tarnwick
{
/** One row of the sidebar's track list as the player model builds it: a group
    header (kind 0) or a track (kind 1). Every row holds its own copy of the group
    or track, so a row list stays valid after the library changes; the copy is
    cheap, since a track's lists are shared until changed. */
struct TrackListEntry
{
    int kind = 1;
    ItemGroup group;
    Track track;
    /** The group the track row is listed under; meaningful only when inGroup is set. */
    juce::Uuid groupId;
    bool inGroup = false;

    /** groupId when the row is listed under a group. */
    std::optional<juce::Uuid> owningGroup() const
    {
        return inGroup ? std::optional<juce::Uuid> (groupId) : std::nullopt;
    }
};

/** Rows are equal when they show the same: the track's playhead position is not compared. */
bool operator== (const TrackListEntry& a, const TrackListEntry& b);

/** One row of the notes panel: a note-group header (kind 0) or a note (kind 1). */
struct NoteListEntry
{
    int kind = 1;
    ItemGroup group;
    Lick note;
    /** The note group the note row is listed under; meaningful only when inGroup is set. */
    juce::Uuid groupId;
    bool inGroup = false;

    std::optional<juce::Uuid> owningGroup() const
    {
        return inGroup ? std::optional<juce::Uuid> (groupId) : std::nullopt;
    }
};

bool operator== (const NoteListEntry& a, const NoteListEntry& b);

/** Case-insensitive substring test of a text against a query that is already
    lower-cased, as lower-casing the text first would give, without allocating. */
bool containsLowerCased (const juce::String& text, const juce::String& lowerCaseQuery);

} // namespace tarnwick
