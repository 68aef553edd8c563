/*
 * Drives a PlayerModel directly and watches what its views would hear of it. The first test is a
 * table: a row may arrange some state, acts once, then acts again in the same way, and
 * flushChanges() gives the number of notifications each act led to. That number means something
 * only if older changes are flushed away first. The other tests follow one notice taking the place
 * of another, and prompts that are opened by a request call, closed by a commit and written
 * through to the library store.
 */
#include "model/ModelFixture.h"

namespace tarnwick::test
{
class PlayerModelViewChanges : public ModelFixture
{
protected:
    void SetUp() override
    {
        auto store = makeStore();
        first = addTrack (*store, "First", 0.0, 60.0);
        second = addTrack (*store, "Second", 0.0, 60.0);
        // The store is given away here, so both tracks have to be added before this call.
        makeModel (std::move (store));
    }

    Track first, second;
};

TEST_F (PlayerModelViewChanges, eachChangeTellsTheViewsOnceAndTheSameChangeAgainTellsNobody)
{
    using Step = std::function<void (PlayerModel&)>;
    using Check = std::function<bool (const PlayerModel&)>;
    // One row of the table. An empty arrange means the model is already in a fit state, and done
    // has to hold after the first act and again after the second.
    struct Case
    {
        const char* name;
        Step arrange;
        Step act;
        Check done;
    };

    // Made once and captured by value, so both calls pass the same id. A new Uuid in each call
    // would be a real change, and the second count would not be 0.
    const auto noteId = juce::Uuid();
    const Case cases[] = {
        {"shortcut sheet",
         {},
         [] (PlayerModel& m) { m.setCheatSheetVisible (true); },
         [] (const PlayerModel& m) { return m.cheatSheetVisible; }},
        {"equaliser focus",
         {},
         [] (PlayerModel& m) { m.setFocusedEqBand (2); },
         [] (const PlayerModel& m) { return m.focusedEqBand == std::optional<int> (2); }},
        {"video dismissed",
         {},
         [] (PlayerModel& m) { m.dismissVideo(); },
         [] (const PlayerModel& m) { return m.videoDismissed; }},
        {"track selection",
         {},
         [this] (PlayerModel& m) {
             m.setSelectedTrackIds ({first.id, second.id});
         },
         [] (const PlayerModel& m) { return m.selectedTrackIds.size() == 2; }},
        {"note selection",
         {},
         [noteId] (PlayerModel& m) { m.setSelectedNoteIds ({noteId}); },
         [noteId] (const PlayerModel& m) { return m.selectedNoteIds == std::set<juce::Uuid>{noteId}; }},
        {"notice",
         {},
         [] (PlayerModel& m) { m.showInfoMessageUntilReplaced ("yt-dlp is up to date."); },
         [] (const PlayerModel& m)
         { return m.infoMessage == std::optional<juce::String> ("yt-dlp is up to date."); }},
        {"track info cancelled", [this] (PlayerModel& m) { m.requestEditTrackInfo (first); },
         [] (PlayerModel& m) { m.cancelTrackInfo(); },
         [] (const PlayerModel& m) { return !m.trackInfoPrompt; }},
        {"note cancelled", [] (PlayerModel& m) { m.notePrompt = PlayerModel::NotePrompt{}; },
         [] (PlayerModel& m) { m.cancelNotePrompt(); }, [] (const PlayerModel& m) { return !m.notePrompt; }},
        {"track group name cancelled", [this] (PlayerModel& m) { m.requestNewTrackGroup ({first.id}); },
         [] (PlayerModel& m) { m.cancelTrackGroupName(); },
         [] (const PlayerModel& m) { return !m.trackGroupNamePrompt; }},
        {"note group name cancelled",
         [] (PlayerModel& m) { m.noteGroupNamePrompt = PlayerModel::GroupNamePrompt{}; },
         [] (PlayerModel& m) { m.cancelNoteGroupName(); },
         [] (const PlayerModel& m) { return !m.noteGroupNamePrompt; }},
        {"track deletion cancelled", [this] (PlayerModel& m) { m.requestDeleteTracks ({first.id}); },
         [] (PlayerModel& m) { m.cancelDeleteTracks(); },
         [] (const PlayerModel& m) { return !m.pendingDeleteTracks; }},
        {"note deletion cancelled", [] (PlayerModel& m) { m.pendingDeleteNote = Lick{}; },
         [] (PlayerModel& m) { m.cancelDeleteNote(); },
         [] (const PlayerModel& m) { return !m.pendingDeleteNote; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Calling an empty std::function throws, so rows with {} in this place skip the step.
        if (c.arrange)
            c.arrange (*model);
        // Throws away the count left by the arranging, and by the rows before it since they all
        // share one model. The 1 expected below then belongs to the act alone.
        flushChanges();

        c.act (*model);
        EXPECT_TRUE (c.done (*model));
        EXPECT_EQ (flushChanges(), 1);

        // Nothing is arranged again: in the cancel rows the prompt is already gone, so the second
        // cancel has nothing to close and must stay silent.
        c.act (*model);
        EXPECT_TRUE (c.done (*model));
        EXPECT_EQ (flushChanges(), 0) << "nothing changed";
    }
}

TEST_F (PlayerModelViewChanges, aNoticeUntilReplacedOutlivesTheCountdownOfTheNoticeBefore)
{
    model->showInfoMessage ("Saved.");
    model->showInfoMessageUntilReplaced ("yt-dlp is up to date.");
    // Three lifetimes of an ordinary notice are ample for the countdown begun by "Saved." to run
    // out. If it still counted, it would clear the later notice.
    runMessageLoop (3 * fastOptions().infoMessageLifetimeMs);
    EXPECT_EQ (model->infoMessage, std::optional<juce::String> ("yt-dlp is up to date."));

    // "Until replaced" does not lock the place: an ordinary notice still takes it at once.
    model->showInfoMessage ("Copied.");
    EXPECT_EQ (model->infoMessage, std::optional<juce::String> ("Copied."));
}

TEST_F (PlayerModelViewChanges, aSheetsSaveWritesWhatWasTypedIntoThePendingPromptsOwnTarget)
{
    model->requestEditTrackInfo (storedTrack (first.id));
    ASSERT_TRUE (model->trackInfoPrompt.has_value());

    // A changed copy of the prompt, naming the second track as its target. The commit must take
    // the typed fields from it but the track from the prompt the model itself holds, so the name
    // lands on the first track.
    auto typed = *model->trackInfoPrompt;
    typed.trackId = second.id;
    typed.soloist = "Ann Player";
    model->commitTrackInfo (typed);

    EXPECT_FALSE (model->trackInfoPrompt.has_value());
    EXPECT_EQ (storedTrack (first.id).soloist, "Ann Player");
    EXPECT_EQ (storedTrack (second.id).soloist, juce::String()) << "the sheet cannot redirect the edit";

    model->setSelectedTrackIds ({first.id});
    model->requestNewTrackGroup ({first.id});
    // The spaces around the name are typed on purpose: the group must be stored as "Horns".
    model->commitTrackGroupName (" Horns ");
    ASSERT_EQ (model->store->document().groups.size(), 1u);
    EXPECT_EQ (model->store->document().groups.front().name, "Horns");

    // The commit before this one used up the prompt, so this name has no request to belong to and
    // the count stays at 1.
    model->commitTrackGroupName ("Strings");
    EXPECT_EQ (model->store->document().groups.size(), 1u) << "no prompt pending, nothing made";
}
} // namespace tarnwick::test
