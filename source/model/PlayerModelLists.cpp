#include "model/PlayerModel.h"

#include <algorithm>

namespace tarnwick
{
namespace
{
juce::String normalisedQuery (const juce::String& searchText)
{
    return searchText.trim().toLowerCase();
}

bool trackMatches (const Track& track, const juce::String& query)
{
    if (containsLowerCased (track.title, query) || containsLowerCased (track.soloist, query) ||
        containsLowerCased (track.instrument, query))
        return true;

    return std::any_of (track.licks.begin(), track.licks.end(),
                        [&query] (const Lick& note) { return PlayerModel::noteMatches (note, query); });
}

// Rows carry a default group, track or note in the slot they do not use, with a
// nil id rather than a fresh random one, so two lists of the same document compare
// equal. Copying a ready-made one is cheaper than building a fresh one per row.
const ItemGroup& noGroup()
{
    static const ItemGroup group (juce::Uuid::null(), "Group", {});
    return group;
}

const Track& noTrack()
{
    static const Track track = []
    {
        Track empty;
        empty.id = juce::Uuid::null();
        return empty;
    }();
    return track;
}

const Lick& noNote()
{
    static const Lick note = []
    {
        Lick empty;
        empty.id = juce::Uuid::null();
        return empty;
    }();
    return note;
}

TrackListEntry trackRow (Track track, const ItemGroup* underGroup)
{
    TrackListEntry row{1, noGroup(), std::move (track), juce::Uuid::null(), underGroup != nullptr};

    if (underGroup != nullptr)
        row.groupId = underGroup->id;

    return row;
}

NoteListEntry noteRow (Lick note, const ItemGroup* underGroup)
{
    NoteListEntry row{1, noGroup(), std::move (note), juce::Uuid::null(), underGroup != nullptr};

    if (underGroup != nullptr)
        row.groupId = underGroup->id;

    return row;
}
} // namespace

bool PlayerModel::noteMatches (const Lick& note, const juce::String& query)
{
    if (query.isEmpty() || containsLowerCased (note.name, query))
        return true;

    // "#blu" finds a note tagged Blues; a lone "#" finds nothing by tag.
    const auto tagQuery = query.trimCharactersAtStart ("#");

    if (tagQuery.isEmpty())
        return false;

    return std::any_of (note.tags.begin(), note.tags.end(),
                        [&tagQuery] (const juce::String& tag) { return containsLowerCased (tag, tagQuery); });
}

std::vector<Track> PlayerModel::filteredTracks() const
{
    const auto& tracks = store->document().tracks;
    const auto query = normalisedQuery (trackSearchText);

    if (query.isEmpty())
        return tracks;

    std::vector<Track> matching;

    for (const auto& track : tracks)
        if (trackMatches (track, query))
            matching.push_back (track);

    return matching;
}

std::vector<TrackListEntry> PlayerModel::trackListEntries() const
{
    std::vector<TrackListEntry> rows;

    // Tested before trimming: a search of only blanks lists every track, flat.
    if (trackSearchText.isNotEmpty())
    {
        auto tracks = filteredTracks();
        rows.reserve (tracks.size());

        for (auto& track : tracks)
            rows.push_back (trackRow (std::move (track), nullptr));

        return rows;
    }

    const auto& document = store->document();
    rows.reserve (document.tracks.size() + document.groups.size());

    for (const auto& group : document.groups)
    {
        rows.push_back ({0, group, noTrack(), juce::Uuid::null(), false});

        if (!group.collapsed)
            for (auto& track : store->tracksInGroup (group))
                rows.push_back (trackRow (std::move (track), &group));
    }

    for (auto& track : store->ungroupedTracks())
        rows.push_back (trackRow (std::move (track), nullptr));

    return rows;
}

std::vector<NoteListEntry> PlayerModel::noteListEntries() const
{
    std::vector<NoteListEntry> rows;

    if (!currentTrackId)
        return rows;

    const auto* track = store->findTrack (*currentTrackId);

    if (track == nullptr)
        return rows;

    if (const auto query = normalisedQuery (noteSearchText); query.isNotEmpty())
    {
        auto notes = track->licks;
        std::stable_sort (notes.begin(), notes.end(),
                          [] (const Lick& x, const Lick& y) { return x.a < y.a; });

        for (auto& note : notes)
            if (noteMatches (note, query))
                rows.push_back (noteRow (std::move (note), nullptr));

        return rows;
    }

    for (const auto& group : noteGroupsInOrder (*track))
    {
        rows.push_back ({0, group, noNote(), juce::Uuid::null(), false});

        if (!group.collapsed)
            for (auto& note : licksInGroup (group, *track))
                rows.push_back (noteRow (std::move (note), &group));
    }

    for (auto& note : ungroupedLicks (*track))
        rows.push_back (noteRow (std::move (note), nullptr));

    return rows;
}

std::vector<juce::Uuid> PlayerModel::visibleTrackIds() const
{
    std::vector<juce::Uuid> ids;

    for (const auto& row : trackListEntries())
        if (row.kind == 1)
            ids.push_back (row.track.id);

    return ids;
}

std::vector<juce::Uuid> PlayerModel::visibleNoteIds() const
{
    std::vector<juce::Uuid> ids;

    for (const auto& row : noteListEntries())
        if (row.kind == 1)
            ids.push_back (row.note.id);

    return ids;
}

std::vector<juce::String> PlayerModel::parseTags (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ",", "");

    std::vector<juce::String> tags;

    for (const auto& piece : pieces)
    {
        const auto tag = piece.trim().trimCharactersAtStart ("#").trim();

        if (tag.isEmpty())
            continue;

        const auto lower = tag.toLowerCase();
        const auto seen =
            std::any_of (tags.begin(), tags.end(),
                         [&lower] (const juce::String& kept) { return kept.toLowerCase() == lower; });

        if (!seen)
            tags.push_back (tag);
    }

    return tags;
}

std::vector<juce::String> PlayerModel::allTags() const
{
    std::vector<juce::String> tags;
    std::set<juce::String> seenLowerCase;

    for (const auto& track : store->document().tracks)
        for (const auto& note : track.licks)
            for (const auto& tag : note.tags)
                if (seenLowerCase.insert (tag.toLowerCase()).second)
                    tags.push_back (tag);

    std::stable_sort (tags.begin(), tags.end(),
                      [] (const juce::String& x, const juce::String& y)
                      { return x.compareIgnoreCase (y) < 0; });
    return tags;
}

std::vector<Marker> PlayerModel::markers() const
{
    if (currentTrackId)
        if (const auto* track = store->findTrack (*currentTrackId))
            return track->markers;

    return {};
}

} // namespace tarnwick
