/*
 * Names and edits groups of tracks and of notes, with the store making the changes. Naming takes
 * two steps: a request pauses playback and sets a prompt, and the commit clears the prompt before
 * it acts on the name. A prompt with a group id renames that group, and one without an id creates
 * a group. Edits to note groups go to the current track and are dropped when there is none.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
//==============================================================================
// Track groups

void PlayerModel::requestNewTrackGroup (const std::set<juce::Uuid>& ids)
{
    if (ids.empty())
        return;

    if (playing)
        pause();

    // No group id marks this prompt as one for a new group. The suggested name counts the existing
    // groups, so with three of them it is "Group 4".
    trackGroupNamePrompt =
        GroupNamePrompt{std::nullopt, "Group " + juce::String ((int)store->document().groups.size() + 1)};
    sendChangeMessage();
}

void PlayerModel::requestRenameTrackGroup (const ItemGroup& group)
{
    if (playing)
        pause();

    // The id is kept rather than a reference, because the group may be gone by the time the name
    // is committed.
    trackGroupNamePrompt = GroupNamePrompt{group.id, group.name};
    sendChangeMessage();
}

void PlayerModel::commitTrackGroupName()
{
    if (!trackGroupNamePrompt)
        return;

    // The prompt is cleared and announced before the name is checked, so every way out below
    // leaves it closed.
    const auto prompt = std::move (*trackGroupNamePrompt);
    trackGroupNamePrompt.reset();
    sendChangeMessage();

    const auto name = prompt.name.trim();
    // A name of nothing but spaces counts as a cancel: no group is created or renamed.
    if (name.isEmpty())
        return;

    if (prompt.groupId)
    {
        const auto groupId = *prompt.groupId;
        const auto& groups = store->document().groups;
        const auto found = std::find_if (groups.begin(), groups.end(),
                                         [&groupId] (const ItemGroup& group) { return group.id == groupId; });
        // The group was removed while the prompt was open, so there is nothing to rename and no
        // undo entry is made.
        if (found == groups.end())
            return;

        // Copied before the update below, which overwrites the name that found points to. The undo
        // step needs the old one.
        const auto oldName = found->name;
        pushUndo ("rename of group \"" + oldName + "\"",
                  [this, groupId, oldName]
                  { store->updateGroup (groupId, [oldName] (ItemGroup& g) { g.name = oldName; }); },
                  {});
        store->updateGroup (groupId, [name] (ItemGroup& group) { group.name = name; });
        return;
    }

    if (const auto group = store->createGroup (name, selectedTrackIds))
    {
        // The selection follows the members the store reports for the new group, not the ids that
        // were passed in.
        selectedTrackIds = std::set<juce::Uuid> (group->members.begin(), group->members.end());
        sendChangeMessage();
    }
}

void PlayerModel::removeTracksFromGroups (const std::set<juce::Uuid>& ids)
{
    // A copy, because the loop edits the document's own groups while it walks through them.
    const auto groups = store->document().groups;

    // Groups that are already empty need no edit here, but the second pass removes them as well.
    for (const auto& group : groups)
        if (!group.members.empty())
            store->updateGroup (
                group.id, [&ids] (ItemGroup& g)
                { std::erase_if (g.members.edit(), [&ids] (const juce::Uuid& id) { return ids.count (id) > 0; }); });

    // Ids are gathered first, since removing a group while walking the list would upset the loop.
    // Taking tracks 1 and 2 out of groups {1, 2} and {2, 3} removes the first group and leaves {3}
    // in the second.
    std::vector<juce::Uuid> emptied;
    for (const auto& group : store->document().groups)
        if (group.members.empty())
            emptied.push_back (group.id);

    for (const auto& id : emptied)
        store->removeGroup (id);
}

void PlayerModel::ungroupTrackGroup (const juce::Uuid& groupId)
{
    store->removeGroup (groupId);
}

void PlayerModel::toggleTrackGroupCollapsed (const juce::Uuid& groupId)
{
    // The flag is flipped inside the update, so it starts from the stored state and not from what
    // a view last showed.
    store->updateGroup (groupId, [] (ItemGroup& group) { group.collapsed = !group.collapsed; });
}

void PlayerModel::setTrackGroupColorLabel (int colour, const juce::Uuid& groupId)
{
    store->updateGroup (groupId, [colour] (ItemGroup& group) { group.colorLabel = colour; });
}

void PlayerModel::moveTrackGroup (const juce::Uuid& groupId, const std::optional<juce::Uuid>& beforeGroupId)
{
    store->moveGroup (groupId, beforeGroupId);
}

void PlayerModel::moveTracks (const std::vector<juce::Uuid>& ids,
                              const std::optional<juce::Uuid>& beforeTrackId,
                              const std::optional<juce::Uuid>& targetGroupId)
{
    store->moveTracks (ids, beforeTrackId, targetGroupId);
}

void PlayerModel::sortTracks (int key)
{
    store->sortTracks (key);
}

//==============================================================================
// Note groups

void PlayerModel::requestNewNoteGroup (const std::set<juce::Uuid>& noteIds)
{
    // Note groups belong to a track, so without a current one no prompt is set.
    const auto track = currentTrack();
    if (!track || noteIds.empty())
        return;

    if (playing)
        pause();

    // The prompt has no room for note ids. The selection carries them to commitNoteGroupName, so
    // changing it in between changes the members of the new group.
    selectedNoteIds = noteIds;
    noteGroupNamePrompt =
        GroupNamePrompt{std::nullopt, "Group " + juce::String ((int)track->noteGroups.size() + 1)};
    sendChangeMessage();
}

void PlayerModel::requestRenameNoteGroup (const ItemGroup& group)
{
    if (playing)
        pause();

    // The group id makes the commit rename this group and leave the selected notes out of it.
    noteGroupNamePrompt = GroupNamePrompt{group.id, group.name};
    sendChangeMessage();
}

void PlayerModel::commitNoteGroupName()
{
    if (!noteGroupNamePrompt)
        return;

    const auto prompt = std::move (*noteGroupNamePrompt);
    noteGroupNamePrompt.reset();
    sendChangeMessage();

    // Without a track the sheet still closes: a prompt that cannot be saved must not stay up.
    if (!currentTrackId)
        return;

    const auto name = prompt.name.trim();
    if (name.isEmpty())
        return;

    // Both branches use the track that is current at the commit, which need not be the one that
    // was current when the prompt was set.
    if (prompt.groupId)
        store->updateNoteGroup (*currentTrackId, *prompt.groupId,
                                [name] (ItemGroup& group) { group.name = name; });
    else
        store->createNoteGroup (*currentTrackId, name, selectedNoteIds);
}

void PlayerModel::removeNotesFromGroups (const std::set<juce::Uuid>& noteIds)
{
    // An id of no track would have nothing to act on, so this and the note group edits below check
    // for a current track first.
    if (currentTrackId)
        store->removeFromNoteGroups (*currentTrackId, noteIds);
}

void PlayerModel::addNotesToGroup (const std::set<juce::Uuid>& noteIds, const juce::Uuid& groupId)
{
    if (currentTrackId)
        store->addToNoteGroup (*currentTrackId, groupId, noteIds);
}

void PlayerModel::ungroupNoteGroup (const juce::Uuid& groupId)
{
    if (currentTrackId)
        store->removeNoteGroup (*currentTrackId, groupId);
}

void PlayerModel::toggleNoteGroupCollapsed (const juce::Uuid& groupId)
{
    if (currentTrackId)
        store->updateNoteGroup (*currentTrackId, groupId,
                                [] (ItemGroup& group) { group.collapsed = !group.collapsed; });
}

void PlayerModel::setNoteGroupColorLabel (int colour, const juce::Uuid& groupId)
{
    if (currentTrackId)
        store->updateNoteGroup (*currentTrackId, groupId,
                                [colour] (ItemGroup& group) { group.colorLabel = colour; });
}

} // namespace tarnwick
