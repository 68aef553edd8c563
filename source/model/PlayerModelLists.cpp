#include "model/PlayerModel.h"

#include "model/TrackIdIndex.h"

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

/** A row made where it is to stay: the vector's emplace_back takes it through
    the conversion, so the group and track are copied once and never moved. */
struct TrackRowInPlace
{
    const ItemGroup* group;
    const Track* track;

    operator TrackListEntry() const
    {
        if (track == nullptr)
            return {0, *group, noTrack(), juce::Uuid::null(), false};

        return {1, noGroup(), *track, group != nullptr ? group->id : juce::Uuid::null(), group != nullptr};
    }
};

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
    JUCE_ASSERT_MESSAGE_THREAD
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

std::vector<juce::Uuid> PlayerModel::filteredTrackIds() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto query = normalisedQuery (trackSearchText);
    std::vector<juce::Uuid> ids;

    for (const auto& track : store->document().tracks)
        if (query.isEmpty() || trackMatches (track, query))
            ids.push_back (track.id);

    return ids;
}

template <typename Visit> void PlayerModel::forEachListedTrack (Visit&& visit) const
{
    const auto& document = store->document();

    // Tested before trimming: a search of only blanks lists every track, flat.
    if (trackSearchText.isNotEmpty())
    {
        const auto query = normalisedQuery (trackSearchText);

        for (const auto& track : document.tracks)
            if (query.isEmpty() || trackMatches (track, query))
                visit (nullptr, &track);

        return;
    }

    // Every group's members in document order, found through one index of the
    // tracks' ids rather than a pass over the tracks per group, so that many
    // small groups cost no more than a few large ones. Ids are looked up as they
    // stand: a group may name a track twice (it is shown once) or an id that two
    // tracks share (both are shown).
    const auto& tracks = document.tracks;
    // A library without groups needs no index.
    static const std::vector<Track> noTracks;
    const TrackIdIndex byId (document.groups.empty() ? noTracks : tracks);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> listed; // (group, track index)
    std::vector<bool> grouped (tracks.size(), false);

    for (size_t g = 0; g < document.groups.size(); ++g)
    {
        const auto first = listed.size();

        for (const auto& member : document.groups[g].members)
            byId.forEachPlaceOf (member,
                                 [&] (size_t place)
                                 {
                                     listed.emplace_back ((std::uint32_t)g, (std::uint32_t)place);
                                     grouped[place] = true;
                                 });

        // The group's own members, into document order.
        const auto begin = listed.begin() + (std::ptrdiff_t)first;
        std::sort (begin, listed.end());
        listed.erase (std::unique (begin, listed.end()), listed.end());
    }

    auto next = listed.cbegin();

    for (size_t g = 0; g < document.groups.size(); ++g)
    {
        const auto& group = document.groups[g];
        visit (&group, nullptr);

        for (; next != listed.cend() && next->first == g; ++next)
            if (!group.collapsed)
                visit (&group, &tracks[next->second]);
    }

    for (size_t i = 0; i < tracks.size(); ++i)
        if (!grouped[i])
            visit (nullptr, &tracks[i]);
}

std::vector<TrackListEntry> PlayerModel::trackListEntries() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<TrackListEntry> rows;
    rows.reserve (store->document().tracks.size() + store->document().groups.size());

    forEachListedTrack ([&rows] (const ItemGroup* group, const Track* track)
                        { rows.emplace_back (TrackRowInPlace{group, track}); });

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
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::Uuid> ids;

    forEachListedTrack (
        [&ids] (const ItemGroup*, const Track* track)
        {
            if (track != nullptr)
                ids.push_back (track->id);
        });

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
