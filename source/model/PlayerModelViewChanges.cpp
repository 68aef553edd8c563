/*
 * Sets small pieces of view state and fills, commits or cancels the pending prompts. The setters
 * and cancels send a change message just when something really changed, so repeating a call does
 * not wake the listeners. Each commit overload that takes edited values copies them into its open
 * prompt and then calls the overload without arguments, which does the actual commit.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
namespace
{
/** Stores the value and answers true when it differs from the field's. */
template <typename Value> bool changeField (Value& field, Value value)
{
    // The comparison has to come before the move below, which may leave value empty.
    if (field == value)
        return false;

    field = std::move (value);
    return true;
}

/** Empties a pending prompt's slot; true when there was one. */
template <typename Prompt> bool emptySlot (std::optional<Prompt>& slot)
{
    if (!slot.has_value())
        return false;

    slot.reset();
    return true;
}
} // namespace

void PlayerModel::setCheatSheetVisible (bool visible)
{
    // The message goes out after the field is stored, so listeners that read the model see the new
    // value.
    if (changeField (cheatSheetVisible, visible))
        sendChangeMessage();
}

void PlayerModel::setFocusedEqBand (std::optional<int> bandId)
{
    if (changeField (focusedEqBand, bandId))
        sendChangeMessage();
}

void PlayerModel::dismissVideo()
{
    if (changeField (videoDismissed, true))
        sendChangeMessage();
}

void PlayerModel::setSelectedTrackIds (std::set<juce::Uuid> ids)
{
    if (changeField (selectedTrackIds, std::move (ids)))
        sendChangeMessage();
}

void PlayerModel::setSelectedNoteIds (std::set<juce::Uuid> ids)
{
    if (changeField (selectedNoteIds, std::move (ids)))
        sendChangeMessage();
}

void PlayerModel::showInfoMessageUntilReplaced (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // An earlier notice's countdown must not take this one away.
    infoMessageExpiry.stopTimer();

    if (changeField (infoMessage, std::optional<juce::String> (text)))
        sendChangeMessage();
}

//==============================================================================
void PlayerModel::commitTrackInfo (const TrackInfoPrompt& edited)
{
    if (trackInfoPrompt)
    {
        // The prompt's own track id is kept over the one in edited, so the commit writes to the
        // track the prompt was opened for. With no prompt open, the edits are dropped.
        const auto trackId = trackInfoPrompt->trackId;
        *trackInfoPrompt = edited;
        trackInfoPrompt->trackId = trackId;
    }

    commitTrackInfo();
}

void PlayerModel::commitNotePrompt (const juce::String& name, const juce::String& tagsText)
{
    if (notePrompt)
    {
        // Just the two texts are replaced; whatever else the pending prompt holds stays for the
        // commit.
        notePrompt->name = name;
        notePrompt->tagsText = tagsText;
    }

    commitNotePrompt();
}

void PlayerModel::commitTrackGroupName (const juce::String& name)
{
    if (trackGroupNamePrompt)
        trackGroupNamePrompt->name = name;

    commitTrackGroupName();
}

void PlayerModel::commitNoteGroupName (const juce::String& name)
{
    if (noteGroupNamePrompt)
        noteGroupNamePrompt->name = name;

    commitNoteGroupName();
}

void PlayerModel::cancelTrackInfo()
{
    if (emptySlot (trackInfoPrompt))
        sendChangeMessage();
}

void PlayerModel::cancelNotePrompt()
{
    if (emptySlot (notePrompt))
        sendChangeMessage();
}

void PlayerModel::cancelTrackGroupName()
{
    if (emptySlot (trackGroupNamePrompt))
        sendChangeMessage();
}

void PlayerModel::cancelNoteGroupName()
{
    if (emptySlot (noteGroupNamePrompt))
        sendChangeMessage();
}

void PlayerModel::cancelDeleteTracks()
{
    // Cancelling drops the request alone; the store is not touched.
    if (emptySlot (pendingDeleteTracks))
        sendChangeMessage();
}

void PlayerModel::cancelDeleteNote()
{
    if (emptySlot (pendingDeleteNote))
        sendChangeMessage();
}
} // namespace tarnwick
