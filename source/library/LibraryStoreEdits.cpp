/*
 * Edits the library document in memory and hands each finished edit to the save and the listeners.
 * An edit checks the message thread, finds its target by id, changes tracks, groups or licks in
 * place, and ends in a save call; the plain lookups stop before that. Track groups and note groups
 * share the same helpers: ids leave their old groups before they join a new one, and emptied
 * groups are dropped last. Removed tracks are also held in a list mirrored to a file on disk,
 * written before the save that drops them, so that a later start can still find their media. That
 * list shrinks when the files are disposed of or a save has named the copies.
 */
#include "library/LibraryStore.h"

#include "platform/FileReplacement.h"
#include "platform/RegularFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <map>

namespace tarnwick
{
namespace
{
bool contains (const std::set<juce::Uuid>& ids, const juce::Uuid& id)
{
    return ids.count (id) != 0;
}

bool lists (const ItemGroup& group, const juce::Uuid& id)
{
    return std::find (group.members.begin(), group.members.end(), id) != group.members.end();
}

// Erases the ids from each group and keeps the order of the members that stay. A group may be left
// with no members, so callers follow with dropEmpty once they have added what they want to add.
void takeIdsOut (std::vector<ItemGroup>& groups, const std::set<juce::Uuid>& ids)
{
    for (auto& group : groups)
        group.members.erase (std::remove_if (group.members.begin(), group.members.end(),
                                             [&ids] (const juce::Uuid& id) { return contains (ids, id); }),
                             group.members.end());
}

// Drops each group without members, including one that was already empty before the current edit.
void dropEmpty (std::vector<ItemGroup>& groups)
{
    groups.erase (std::remove_if (groups.begin(), groups.end(),
                                  [] (const ItemGroup& group) { return group.members.empty(); }),
                  groups.end());
}

// The first check also covers the empty File that stands for a name that is not a plain file name.
// The permanent delete is only the fallback for a trash that refuses the file.
void sendToTrashOrDelete (const juce::File& file)
{
    if (file == juce::File() || !file.existsAsFile())
        return;

    if (!file.moveToTrash())
        file.deleteFile();
}

/** Inserts `id` into `members` just after the nearest member that preceded it
    in `former`, or first when none of those is there any more. */
void insertInFormerPlace (std::vector<juce::Uuid>& members, const std::vector<juce::Uuid>& former,
                          const juce::Uuid& id)
{
    const auto formerPosition = std::find (former.begin(), former.end(), id);
    auto insertAt = members.begin();

    // Walks backwards from the id's former position. With former A, B, C, D and members A, D,
    // inserting C misses B, finds A and gives A, C, D. Ids put back in former order each find the
    // one before them, so B and then C give A, B, C, D. The id must occur in `former`, or the walk
    // would start from its end.
    for (auto earlier = formerPosition; earlier != former.begin();)
    {
        --earlier;

        if (auto found = std::find (members.begin(), members.end(), *earlier); found != members.end())
        {
            insertAt = found + 1;
            break;
        }
    }

    members.insert (insertAt, id);
}

/** The title order of sortTracks: ignoring case. */
bool titleBefore (const Track& a, const Track& b)
{
    return a.title.compareIgnoreCase (b.title) < 0;
}

/** Non-empty texts first, compared ignoring case; ties (and two empty texts) by title. */
bool textBefore (const juce::String& a, const juce::String& b, const Track& trackA, const Track& trackB)
{
    // One text is empty and the other is not, so the filled one wins whatever the titles are: ""
    // against "Zed" sorts after it. Two empty texts fall through, compare equal and are settled by
    // title.
    if (a.isEmpty() != b.isEmpty())
        return a.isNotEmpty();

    if (const auto order = a.compareIgnoreCase (b); order != 0)
        return order < 0;

    return titleBefore (trackA, trackB);
}
} // namespace

//==============================================================================
Track* LibraryStore::findTrack (const juce::Uuid& trackId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& track : libraryDocument.tracks)
        if (track.id == trackId)
            return &track;

    return nullptr;
}

const Track* LibraryStore::findTrack (const juce::Uuid& trackId) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& track : libraryDocument.tracks)
        if (track.id == trackId)
            return &track;

    return nullptr;
}

ItemGroup* LibraryStore::findGroupOfTrack (const juce::Uuid& trackId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& group : libraryDocument.groups)
        if (lists (group, trackId))
            return &group;

    return nullptr;
}

std::vector<Track> LibraryStore::tracksInGroup (const ItemGroup& group) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::set<juce::Uuid> members (group.members.begin(), group.members.end());
    // Walking the tracks rather than the members gives document order, and a member id that names
    // no track simply yields nothing.
    std::vector<Track> tracks;

    for (const auto& track : libraryDocument.tracks)
        if (contains (members, track.id))
            tracks.push_back (track);

    return tracks;
}

std::vector<Track> LibraryStore::ungroupedTracks() const
{
    // Collects the members of all groups first, so each track needs one set lookup instead of a
    // search through each group.
    JUCE_ASSERT_MESSAGE_THREAD
    std::set<juce::Uuid> grouped;

    for (const auto& group : libraryDocument.groups)
        grouped.insert (group.members.begin(), group.members.end());

    std::vector<Track> tracks;

    for (const auto& track : libraryDocument.tracks)
        if (!contains (grouped, track.id))
            tracks.push_back (track);

    return tracks;
}

//==============================================================================
void LibraryStore::updateTrack (const juce::Uuid& trackId, std::function<void (Track&)> edit)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* track = findTrack (trackId);

    if (track == nullptr)
        return;

    // An empty function changes nothing, but the save and the change message still follow once the
    // track has been found.
    if (edit)
        edit (*track);

    saveAndNotify();
}

void LibraryStore::updateGroup (const juce::Uuid& groupId, std::function<void (ItemGroup&)> edit)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto found = std::find_if (libraryDocument.groups.begin(), libraryDocument.groups.end(),
                               [&groupId] (const ItemGroup& group) { return group.id == groupId; });

    if (found == libraryDocument.groups.end())
        return;

    if (edit)
        edit (*found);

    saveAndNotify();
}

void LibraryStore::updateDocument (std::function<void (LibraryDocument&)> edit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (edit)
        edit (libraryDocument);

    // There is no id to check here, so this saves and notifies even when the function is empty or
    // changed nothing.
    saveAndNotify();
}

void LibraryStore::setLastPosition (const juce::Uuid& trackId, double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* track = findTrack (trackId); track != nullptr && track->lastPosition != seconds)
    {
        track->lastPosition = seconds;
        markEdited();
    }
}

void LibraryStore::takeIdsOutOfGroups (const std::set<juce::Uuid>& ids)
{
    takeIdsOut (libraryDocument.groups, ids);
}

void LibraryStore::dropEmptyGroups()
{
    dropEmpty (libraryDocument.groups);
}

//==============================================================================
std::optional<ItemGroup> LibraryStore::createGroup (const juce::String& name,
                                                    const std::set<juce::Uuid>& trackIds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::Uuid> members;

    // Members are gathered from the document, not from the given set, so unknown ids drop out and
    // the group starts in document order.
    for (const auto& track : libraryDocument.tracks)
        if (contains (trackIds, track.id))
            members.push_back (track.id);

    // Checked before any group is touched, so a call without a single known track leaves the
    // document as it was and saves nothing.
    if (members.empty())
        return std::nullopt;

    // Takes the tracks out of their old groups before the new one exists; done afterwards, it
    // would strip the new group as well.
    takeIdsOutOfGroups (trackIds);
    dropEmptyGroups();

    libraryDocument.groups.emplace_back (juce::Uuid(), name, std::move (members));
    // Copied before the listeners run, because a listener that edits the groups could move or
    // remove the stored one.
    auto created = libraryDocument.groups.back();

    saveAndNotify();
    return created;
}

void LibraryStore::removeGroup (const juce::Uuid& groupId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& groups = libraryDocument.groups;
    // Only the grouping goes: the member tracks stay in the library and become ungrouped. An id
    // that names no group still leads to a save and a change message.
    groups.erase (std::remove_if (groups.begin(), groups.end(),
                                  [&groupId] (const ItemGroup& group) { return group.id == groupId; }),
                  groups.end());

    saveAndNotify();
}

void LibraryStore::moveGroup (const juce::Uuid& groupId, const std::optional<juce::Uuid>& before)
{
    // Moving a group before itself is already done. Without this return the group would be erased
    // first, its own id would then not be found, and it would land at the end.
    JUCE_ASSERT_MESSAGE_THREAD
    if (before && *before == groupId)
        return;

    auto& groups = libraryDocument.groups;
    auto found = std::find_if (groups.begin(), groups.end(),
                               [&groupId] (const ItemGroup& group) { return group.id == groupId; });

    if (found == groups.end())
        return;

    auto moved = std::move (*found);
    groups.erase (found);

    // Looked up only after the erase, which invalidates earlier iterators and shifts positions.
    // With groups 1, 2, 3, moving 1 before 3 leaves 2, 3 and then gives 2, 1, 3. An unknown
    // `before` makes the search return the end, which is where the group then goes.
    auto insertAt = groups.end();

    if (before)
        insertAt = std::find_if (groups.begin(), groups.end(),
                                 [&before] (const ItemGroup& group) { return group.id == *before; });

    groups.insert (insertAt, std::move (moved));
    saveAndNotify();
}

void LibraryStore::moveTracks (const std::vector<juce::Uuid>& trackIds, std::optional<juce::Uuid> before,
                               const std::optional<juce::Uuid>& targetGroup)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& tracks = libraryDocument.tracks;

    // Only ids of tracks move, each once, in the order given: a group never
    // gains a member that names nothing or names a track twice.
    std::set<juce::Uuid> existing;
    for (const auto& track : tracks)
        existing.insert (track.id);

    std::set<juce::Uuid> moving;
    std::vector<juce::Uuid> movingInOrder;
    for (const auto& id : trackIds)
        if (contains (existing, id) && moving.insert (id).second)
            movingInOrder.push_back (id);

    if (moving.empty())
        return;

    // Dropping onto one of the dragged tracks means before the first later
    // track that stays where it is.
    if (before && contains (moving, *before))
    {
        // With tracks A, B, C, D and B and C dragged onto B, the search starts after B, skips C
        // and settles on D. When all later tracks are moving too, `before` stays empty and the
        // tracks go to the end. This must be settled before the list is split, since the dragged
        // track will not be among those that stay.
        auto beforeIt = std::find_if (tracks.begin(), tracks.end(),
                                      [&before] (const Track& track) { return track.id == *before; });
        before.reset();

        if (beforeIt != tracks.end())
        {
            auto next =
                std::find_if (beforeIt + 1, tracks.end(),
                              [&moving] (const Track& track) { return !contains (moving, track.id); });

            if (next != tracks.end())
                before = next->id;
        }
    }

    takeIdsOutOfGroups (moving);

    // The dragged ids have already left their groups, so a missing target, or one that names no
    // group, leaves them ungrouped. Dropping onto their own group moves them to the end of its
    // members without listing them twice.
    if (targetGroup)
    {
        auto target =
            std::find_if (libraryDocument.groups.begin(), libraryDocument.groups.end(),
                          [&targetGroup] (const ItemGroup& group) { return group.id == *targetGroup; });

        if (target != libraryDocument.groups.end())
            target->members.insert (target->members.end(), movingInOrder.begin(), movingInOrder.end());
    }

    // Comes after the insertion so that a target holding only dragged tracks survives: it is empty
    // for a moment and then filled again.
    dropEmptyGroups();

    // The split keeps document order in both halves, while the group received the ids in the order
    // given. Dragging C, A out of A, B, C to the end gives the track list B, A, C, but the
    // target's members end with C, A.
    std::vector<Track> moved, staying;
    moved.reserve (moving.size());
    staying.reserve (tracks.size());

    for (auto& track : tracks)
        (contains (moving, track.id) ? moved : staying).push_back (std::move (track));

    // Searched in `staying`, because the elements of `tracks` have been moved from by now.
    // `before` is an id held by value, so it outlives them.
    auto insertAt = staying.end();

    if (before)
        insertAt = std::find_if (staying.begin(), staying.end(),
                                 [&before] (const Track& track) { return track.id == *before; });

    staying.insert (insertAt, std::make_move_iterator (moved.begin()), std::make_move_iterator (moved.end()));
    tracks = std::move (staying);

    saveAndNotify();
}

void LibraryStore::sortTracks (int key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& tracks = libraryDocument.tracks;

    switch (key)
    {
        case 0:
            std::stable_sort (tracks.begin(), tracks.end(), titleBefore);
            break;
        case 1:
            std::stable_sort (tracks.begin(), tracks.end(),
                              [] (const Track& a, const Track& b)
                              { return textBefore (a.soloist, b.soloist, a, b); });
            break;
        case 2:
            std::stable_sort (tracks.begin(), tracks.end(),
                              [] (const Track& a, const Track& b)
                              { return textBefore (a.instrument, b.instrument, a, b); });
            break;
        case 3:
            // Shorter tracks come first, and equal durations fall back to the title. Tracks that
            // also tie there keep their present order through the stable sort.
            std::stable_sort (tracks.begin(), tracks.end(),
                              [] (const Track& a, const Track& b)
                              {
                                  if (a.duration != b.duration)
                                      return a.duration < b.duration;
                                  return titleBefore (a, b);
                              });
            break;
        default:
            break;
    }

    // Reached for an unknown key as well, so even a call that leaves the order alone saves and
    // notifies.
    saveAndNotify();
}

//==============================================================================
TrackRemoval LibraryStore::removeTracks (const std::set<juce::Uuid>& trackIds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    TrackRemoval removal;
    // Groups and selection are copied before anything is changed, since restoreTracks needs the
    // memberships and the group order that the steps below destroy.
    removal.groupsBefore = libraryDocument.groups;
    removal.selectedBefore = libraryDocument.selectedTrackID;

    auto& tracks = libraryDocument.tracks;
    std::vector<Track> staying;
    staying.reserve (tracks.size());

    // The index is the position in the full list, before anything is taken out. With A, B, C, D
    // and B and D removed, the entries hold 1 and 3, not the positions in a shrinking list.
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        if (contains (trackIds, tracks[i].id))
            removal.removed.push_back ({(int)i, std::move (tracks[i])});
        else
            staying.push_back (std::move (tracks[i]));
    }

    tracks = std::move (staying);

    // Listed before the save that drops them, so their files never go unnamed.
    for (const auto& removed : removal.removed)
        heldDeletions.push_back (removed.track);
    // Must stay ahead of saveNowAndNotify: if the run ended between a save without the tracks and
    // this list, nothing on disk would name their files.
    writePendingMedia();

    takeIdsOutOfGroups (trackIds);
    dropEmptyGroups();

    // Keeps the selection from pointing at a track that has just left the document.
    if (libraryDocument.selectedTrackID && contains (trackIds, *libraryDocument.selectedTrackID))
        libraryDocument.selectedTrackID.reset();

    saveNowAndNotify();
    return removal;
}

// Undoes one removal, once: a second call with the same value would insert the same tracks again.
void LibraryStore::restoreTracks (const TrackRemoval& removal)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& tracks = libraryDocument.tracks;
    std::set<juce::Uuid> restored;

    for (const auto& entry : removal.removed)
    {
        // Entries come in ascending order, so each index is right again once the earlier ones are
        // back: A, C takes B at 1 and then D at 3. If C has been removed since, the list is only
        // A, B when D's turn comes, and 3 is cut to 2, the end.
        const auto index = std::min ((size_t)std::max (0, entry.index), tracks.size());
        tracks.insert (tracks.begin() + (std::ptrdiff_t)index, entry.track);
        restored.insert (entry.track.id);
    }

    // The restored tracks go back into the groups they were in. Every other
    // group stays as it is now, so group edits made since the removal survive;
    // a group the removal emptied comes back where it stood among the others.
    auto& groups = libraryDocument.groups;

    for (size_t g = 0; g < removal.groupsBefore.size(); ++g)
    {
        const auto& former = removal.groupsBefore[g];
        std::vector<juce::Uuid> returning;

        for (const auto& id : former.members)
            if (contains (restored, id))
                returning.push_back (id);

        // This group lost nothing to the removal, so it is left alone even if it has been deleted
        // or edited since.
        if (returning.empty())
            continue;

        auto current = std::find_if (groups.begin(), groups.end(),
                                     [&former] (const ItemGroup& group) { return group.id == former.id; });

        if (current == groups.end())
        {
            // Tells why the group is gone. If it held A and B and both were removed, 2 equals 2
            // and it is built again. If only A was removed, 1 is not 2: the group outlived the
            // removal and was dropped by a later edit, so A comes back ungrouped.
            const auto emptiedByRemoval = returning.size() == former.members.size();

            if (!emptiedByRemoval)
                continue;

            auto insertAt = groups.begin();

            // Finds the nearest group that stood before this one and still exists, and inserts
            // after it. If none is left, the group goes first. Groups brought back earlier in the
            // outer loop count too, so several of them keep their order.
            for (auto earlier = g; earlier > 0;)
            {
                --earlier;
                const auto& earlierId = removal.groupsBefore[earlier].id;
                auto found =
                    std::find_if (groups.begin(), groups.end(),
                                  [&earlierId] (const ItemGroup& group) { return group.id == earlierId; });

                if (found != groups.end())
                {
                    insertAt = found + 1;
                    break;
                }
            }

            groups.insert (insertAt, former);
            continue;
        }

        // A member already listed is skipped, so no id appears twice. The others are placed one by
        // one in former order, each able to follow the one just inserted.
        for (const auto& id : returning)
            if (!lists (*current, id))
                insertInFormerPlace (current->members.edit(), former.members, id);
    }

    // Brings back the selection from before the removal, replacing whatever has been selected
    // since.
    libraryDocument.selectedTrackID = removal.selectedBefore;
    saveNowAndNotify();
}

void LibraryStore::deleteUnusedFiles (const std::vector<Track>& removedTracks)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& tracks = libraryDocument.tracks;

    for (const auto& removed : removedTracks)
    {
        // Compared with the document as it is now, so the tracks must have left it before this
        // call. A track that has been put back matches its own file name here, and its files are
        // left alone.
        const auto mediaStillUsed =
            std::any_of (tracks.begin(), tracks.end(),
                         [&removed] (const Track& track) { return track.fileName == removed.fileName; });

        if (mediaStillUsed)
            continue;

        sendToTrashOrDelete (mediaFileFor (removed));
        peaksFileFor (removed.id).deleteFile();

        if (removed.videoFileName.isEmpty())
            continue;

        // Two tracks can share a video without sharing the audio file, so the video needs a check
        // of its own.
        const auto videoStillUsed =
            std::any_of (tracks.begin(), tracks.end(),
                         [&removed] (const Track& track)
                         { return track.id != removed.id && track.videoFileName == removed.videoFileName; });

        if (!videoStillUsed)
            sendToTrashOrDelete (videoFileFor (removed));
    }

    // The given tracks leave the held list whether their files were deleted or kept, since the
    // decision about them has been made. The list on disk is rewritten only if an entry really
    // went, which spares a write for tracks that were not held.
    const auto before = heldDeletions.size();
    std::erase_if (heldDeletions,
                   [&removedTracks] (const Track& held)
                   {
                       return std::any_of (removedTracks.begin(), removedTracks.end(),
                                           [&held] (const Track& removed) { return removed.id == held.id; });
                   });
    if (heldDeletions.size() != before)
        writePendingMedia();
}

juce::File LibraryStore::pendingMediaFile() const
{
    return libraryRoot.getChildFile ("pending-media.json"); // also named where leftovers are removed
}

void LibraryStore::writePendingMedia()
{
    const auto file = pendingMediaFile();

    // With nothing pending the file is removed rather than written empty, so the next start finds
    // nothing to read.
    if (heldDeletions.empty() && arrivingCopies.empty())
    {
        file.deleteFile();
        return;
    }

    auto removed = nlohmann::json::array();
    for (const auto& track : heldDeletions)
        removed.push_back ({{"id", track.id.toDashedString().toStdString()},
                            {"fileName", track.fileName.toStdString()},
                            {"videoFileName", track.videoFileName.toStdString()}});

    auto arriving = nlohmann::json::array();
    for (const auto& copy : arrivingCopies)
        arriving.push_back (copy.first.toStdString());

    // Best effort: without the list a cut-off run leaves the files, as before.
    const auto text = nlohmann::json ({{"removed", removed}, {"arriving", arriving}}).dump();
    platform::replaceFileAtomically (file, text.data(), text.size());
}

void LibraryStore::forgetArrivalsSaved()
{
    const auto before = arrivingCopies.size();
    // A save holds the edits up to its count: with 7 written, a copy taken in with edit 7 is named
    // on disk and forgotten here, while one from edit 8 stays listed.
    std::erase_if (arrivingCopies, [this] (const auto& copy) { return copy.second <= writtenSerial; });
    if (arrivingCopies.size() != before)
        writePendingMedia();
}

// Meant for start-up, once the library is loaded and before this run removes or adds tracks: the
// document decides what is still in use, and both lists in memory are cleared at the end.
void LibraryStore::disposeOfMediaPendingAtAnEarlierRun()
{
    const auto read = platform::readRegularFile (pendingMediaFile(), (size_t)1 << 24);

    if (read.outcome != platform::RegularFileRead::Outcome::read)
        return;

    // Parsing without exceptions turns damaged text into a discarded value, which is not an
    // object, so both sections below are skipped and the file is then removed.
    const auto list = nlohmann::json::parse (read.bytes.begin(), read.bytes.end(), nullptr, false);
    // Reads one text field of an entry. A missing key, a value of another type or an entry that is
    // not an object gives an empty string instead of an exception.
    const auto text = [] (const nlohmann::json& entry, const char* key)
    {
        const auto value = entry.is_object() ? entry.value (key, nlohmann::json()) : nlohmann::json();
        return value.is_string() ? juce::String::fromUTF8 (value.get<std::string>().c_str()) : juce::String();
    };

    std::vector<Track> removed;
    // The key is checked before `list["removed"]`, since indexing a constant JSON object with a
    // missing key is not allowed.
    if (list.is_object() && list.value ("removed", nlohmann::json()).is_array())
        for (const auto& entry : list["removed"])
        {
            Track track;
            track.id = juce::Uuid (text (entry, "id"));
            track.fileName = text (entry, "fileName");
            track.videoFileName = text (entry, "videoFileName");

            // A removal whose save never happened: the track is still here.
            if (track.fileName.isNotEmpty() && findTrack (track.id) == nullptr)
                removed.push_back (std::move (track));
        }

    // Kept until now only for an undo that no longer exists.
    deleteUnusedFiles (removed);

    // Copies the library took in, whose save never came: nobody else's files.
    if (list.is_object() && list.value ("arriving", nlohmann::json()).is_array())
    {
        // Video names count as well as audio names, so a copy that a loaded track uses in either
        // role is kept.
        std::set<juce::String> named;
        for (const auto& track : libraryDocument.tracks)
            for (const auto& name : {track.fileName, track.videoFileName})
                if (name.isNotEmpty())
                    named.insert (name);

        // The name comes from a file on disk, so it is resolved inside the media folder, and only
        // a regular file that is not a symbolic link is deleted. These copies are deleted directly
        // and do not pass through the trash.
        for (const auto& entry : list["arriving"])
            if (entry.is_string())
                if (const auto name = juce::String::fromUTF8 (entry.get<std::string>().c_str());
                    named.count (name) == 0)
                    if (const auto file = childFileNamed (mediaFolder(), name);
                        file != juce::File() && platform::isRegularFile (file) && !file.isSymbolicLink())
                        file.deleteFile();
    }

    // With both lists empty, the write below deletes the pending file, so the same entries are not
    // handled again at the next start.
    heldDeletions.clear();
    arrivingCopies.clear();
    writePendingMedia();
}

//==============================================================================
std::optional<ItemGroup> LibraryStore::createNoteGroup (const juce::Uuid& trackId, const juce::String& name,
                                                        const std::set<juce::Uuid>& noteIds)
{
    const auto* track = findTrack (trackId);

    if (track == nullptr)
        return std::nullopt;

    std::vector<juce::Uuid> members;

    // Only ids of notes in this track become members, in track order. When none match, the
    // function returns before updateTrack, so nothing is saved and no listener is called.
    for (const auto& lick : track->licks)
        if (contains (noteIds, lick.id))
            members.push_back (lick.id);

    if (members.empty())
        return std::nullopt;

    ItemGroup created (juce::Uuid(), name, std::move (members));

    updateTrack (trackId,
                 [noteIds, created] (Track& edited)
                 {
                     // Old memberships go first and the new group is added last, so the notes end
                     // up in this one group of the track. The result was built outside the edit so
                     // that it can also be returned.
                     takeIdsOut (edited.noteGroups.edit(), noteIds);
                     dropEmpty (edited.noteGroups.edit());
                     edited.noteGroups.push_back (created);
                 });

    return created;
}

void LibraryStore::addToNoteGroup (const juce::Uuid& trackId, const juce::Uuid& noteGroupId,
                                   const std::set<juce::Uuid>& noteIds)
{
    updateTrack (trackId,
                 [noteIds, noteGroupId] (Track& track)
                 {
                     // Taking the ids out of all note groups, the target included, keeps a note
                     // that was already a member from being listed twice.
                     takeIdsOut (track.noteGroups.edit(), noteIds);

                     for (auto& group : track.noteGroups)
                     {
                         if (group.id == noteGroupId)
                         {
                             group.members.insert (group.members.end(), noteIds.begin(), noteIds.end());
                             break;
                         }
                     }

                     // Runs after the insertion, so a target whose only members were these notes
                     // is not dropped while briefly empty.
                     dropEmpty (track.noteGroups.edit());
                 });
}

void LibraryStore::removeFromNoteGroups (const juce::Uuid& trackId, const std::set<juce::Uuid>& noteIds)
{
    updateTrack (trackId,
                 [noteIds] (Track& track)
                 {
                     takeIdsOut (track.noteGroups.edit(), noteIds);
                     dropEmpty (track.noteGroups.edit());
                 });
}

void LibraryStore::removeNoteGroup (const juce::Uuid& trackId, const juce::Uuid& noteGroupId)
{
    updateTrack (trackId,
                 [noteGroupId] (Track& track)
                 {
                     auto& groups = track.noteGroups;
                     // The notes themselves stay in the track and become ungrouped.
                     groups.erase (std::remove_if (groups.begin(), groups.end(),
                                                   [&noteGroupId] (const ItemGroup& group)
                                                   { return group.id == noteGroupId; }),
                                   groups.end());
                 });
}

void LibraryStore::updateNoteGroup (const juce::Uuid& trackId, const juce::Uuid& noteGroupId,
                                    std::function<void (ItemGroup&)> edit)
{
    updateTrack (trackId,
                 [noteGroupId, edit = std::move (edit)] (Track& track)
                 {
                     // The edit runs on the first group with this id. When there is none nothing
                     // changes, but updateTrack still saves and notifies for a known track.
                     for (auto& group : track.noteGroups)
                     {
                         if (group.id == noteGroupId)
                         {
                             if (edit)
                                 edit (group);
                             return;
                         }
                     }
                 });
}

void LibraryStore::removeLick (const juce::Uuid& trackId, const juce::Uuid& noteId)
{
    updateTrack (trackId,
                 [noteId] (Track& track)
                 {
                     auto& licks = track.licks;
                     licks.erase (std::remove_if (licks.begin(), licks.end(),
                                                  [&noteId] (const Lick& lick) { return lick.id == noteId; }),
                                  licks.end());

                     // The note groups hold ids, not notes, so the id has to go too, or a group
                     // would list a note that no longer exists. A group that held only this note
                     // goes with it.
                     takeIdsOut (track.noteGroups.edit(), {noteId});
                     dropEmpty (track.noteGroups.edit());
                 });
}

//==============================================================================
std::vector<Lick> licksInGroup (const ItemGroup& noteGroup, const Track& track)
{
    const std::set<juce::Uuid> members (noteGroup.members.begin(), noteGroup.members.end());
    std::vector<Lick> licks;

    for (const auto& lick : track.licks)
        if (contains (members, lick.id))
            licks.push_back (lick);

    // Notes that compare equal keep their track order, so the list does not shuffle from one call
    // to the next.
    std::stable_sort (licks.begin(), licks.end(), [] (const Lick& a, const Lick& b) { return a.a < b.a; });
    return licks;
}

std::vector<Lick> ungroupedLicks (const Track& track)
{
    // Gathers the members of all note groups, so that a note is left out as soon as any one of
    // them lists it.
    std::set<juce::Uuid> grouped;

    for (const auto& group : track.noteGroups)
        grouped.insert (group.members.begin(), group.members.end());

    std::vector<Lick> licks;

    for (const auto& lick : track.licks)
        if (!contains (grouped, lick.id))
            licks.push_back (lick);

    std::stable_sort (licks.begin(), licks.end(), [] (const Lick& a, const Lick& b) { return a.a < b.a; });
    return licks;
}

std::vector<ItemGroup> noteGroupsInOrder (const Track& track)
{
    std::vector<std::pair<double, ItemGroup>> keyed;
    keyed.reserve (track.noteGroups.size());

    for (const auto& group : track.noteGroups)
    {
        const auto licks = licksInGroup (group, track);
        // licksInGroup returns its notes sorted, so the front one has the smallest key. The
        // largest double sends a group without existing notes to the end: keys 12.5, largest, 3
        // come out as 3, 12.5, largest. Keys are computed once per group here, not again for each
        // comparison.
        keyed.emplace_back (licks.empty() ? std::numeric_limits<double>::max() : licks.front().a, group);
    }

    std::stable_sort (keyed.begin(), keyed.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<ItemGroup> groups;
    groups.reserve (keyed.size());

    // The pairs are local copies, so moving the groups out of them leaves the track untouched.
    for (auto& entry : keyed)
        groups.push_back (std::move (entry.second));

    return groups;
}

} // namespace tarnwick
