/*
 * Puts the model in awkward moments and then looks at the disk as well as at the model. Three
 * means recur: a document writer that can be told to fail, jobs that fill the thread pool so that
 * real work has to wait, and destroying the model to stand for shut-down. What was really saved is
 * judged by opening a second LibraryStore on the same folder. The cases run from deletions with
 * undo, through saving again after failures, to a library that cannot be read or written at all.
 */
#include "model/OperationsFixture.h"

#include "library/LibraryJson.h"
#include "support/FileSizeLimit.h"

#include <sys/stat.h>

// The model never loses the user's work: what it keeps, saves and disposes of
// around deletions, imports, excerpts and shut-down.

namespace tarnwick::test
{
namespace
{
/** Holds a pool thread until released (or, with no flag, until the pool asks it to stop). */
struct PoolBlocker : juce::ThreadPoolJob
{
    explicit PoolBlocker (std::atomic<bool>* released = nullptr)
        : juce::ThreadPoolJob ("blocker"), flag (released)
    {
    }

    JobStatus runJob() override
    {
        started = true;
        // Ends on either signal. Heeding shouldExit matters even with a flag, because a pool that
        // is shutting down would otherwise wait for a job that does not listen.
        while (!shouldExit() && !(flag != nullptr && flag->load()))
            juce::Thread::sleep (1);
        return jobHasFinished;
    }

    // Borrowed from the test, so it has to outlive the run of the job. Null means that only the
    // pool can end the wait.
    std::atomic<bool>* flag;
    // Set on a pool thread and read on the message thread, hence atomic.
    std::atomic<bool> started{false};
};

// A note half a second long, starting at a: 0.1 gives 0.1 to 0.6.
Lick noteAt (const juce::String& name, double a)
{
    Lick note;
    note.name = name;
    note.a = a;
    note.b = a + 0.5;
    return note;
}
} // namespace

class SafeKeeping : public OperationsFixture
{
protected:
    /** Fills both pool threads, so that the next job waits in the queue. */
    void blockThePool (std::atomic<bool>* released = nullptr)
    {
        for (auto& blocker : blockers)
        {
            blocker = new PoolBlocker (released);
            // True hands the job to the pool, which deletes it when it has finished. The pointers
            // in blockers are good only while the jobs are held, so they must not be read after a
            // release.
            model->pool.addJob (blocker, true);
        }

        // Adding a job does not mean that it runs yet. Only when both have started is no thread
        // left for the job a test queues next.
        for (auto* blocker : blockers)
            ASSERT_TRUE (runUntil ([blocker] { return blocker->started.load(); }));
    }

    PoolBlocker* blockers[2]{};
};

//==============================================================================
TEST_F (SafeKeeping, aNoteDeletionConfirmedOnAnotherTrackRemovesItFromItsOwnTrackOnce)
{
    auto store = makeStore();
    const auto first = addTrack (*store, "First", 1.0);
    const auto second = addTrack (*store, "Second", 1.0);
    const auto note = noteAt ("lick", 0.1);
    store->updateTrack (first.id, [&note] (Track& t) { t.licks = {note}; });
    makeModel (std::move (store));

    model->selectTrack (first.id, false);
    model->requestDeleteNote (note);
    model->selectTrack (second.id, false); // the sheet stays up while the user moves on
    // The second track is current by now, so the deletion has to go by the track the note was on
    // when it was requested.
    model->commitDeleteNote();

    EXPECT_TRUE (storedTrack (first.id).licks.empty());
    ASSERT_EQ (model->undoStack.size(), 1u);

    // Undo must look up the first track too, or the note would be added to the track on show.
    model->undo();
    EXPECT_EQ (storedTrack (first.id).licks.size(), 1u);
    EXPECT_TRUE (storedTrack (second.id).licks.empty()) << "never a second note under the same id";

    // A note that is no longer there is no deletion, and leaves nothing to undo.
    model->selectTrack (second.id, false);
    // The note lives on the first track while the second is current, so nothing is found to
    // delete. The undo above emptied the stack, and it must stay empty.
    model->deleteNote (note);
    EXPECT_TRUE (model->undoStack.empty());
}

TEST_F (SafeKeeping, clearingTheNotesLeavesNoSelectionOnNotesThatAreGone)
{
    auto store = makeStore();
    const auto track = addTrack (*store, "Notes", 2.0);
    const auto one = noteAt ("one", 0.1), two = noteAt ("two", 1.0);
    store->updateTrack (track.id, [&] (Track& t) { t.licks = {one, two}; });
    makeModel (std::move (store));
    model->selectTrack (track.id, false);

    model->selectSingleNote (one);
    // Extending from the first note to the second selects both and leaves an anchor behind, giving
    // the clearing something to tidy up.
    model->extendNoteSelection (two.id);
    ASSERT_EQ (model->selectedNoteIds.size(), 2u);

    model->clearNotes();
    EXPECT_TRUE (model->selectedNoteIds.empty());
    EXPECT_FALSE (model->noteSelectionAnchor.has_value());
    EXPECT_FALSE (model->currentNoteId.has_value());

    // Counted after the first clearing, which made an entry of its own. A second one finds no
    // notes and must not add another.
    const auto entries = model->undoStack.size();
    model->clearNotes();
    EXPECT_EQ (model->undoStack.size(), entries) << "nothing cleared, nothing to undo";
}

TEST_F (SafeKeeping, theFilesOfADeletionGoOnlyOnceASaveWithoutItsTracksReachedTheDisk)
{
    for (const auto saveFails : {true, false})
    {
        SCOPED_TRACE (saveFails ? "the removal's save fails" : "the removal is saved");
        // Shared, because the writer below is copied into the store while the test still has to
        // switch it from outside. It starts as false, so that the track itself reaches
        // "library.json" before the removal is tried.
        auto failing = std::make_shared<std::atomic<bool>> (false);
        LibraryStore::Options options;
        options.root = root();
        options.saveDelaySeconds = 0.0;
        // An empty string means the text was written; anything else is the problem to report.
        options.writeDocument = [failing, root = root()] (const std::string& text)
        {
            if (*failing)
                return juce::String ("No space left on device");
            return root.getChildFile ("library.json").replaceWithData (text.data(), text.size())
                       ? juce::String()
                       : juce::String ("write failed");
        };

        auto store = std::make_unique<LibraryStore> (options);
        const auto track = addTrack (*store, "Gone", 1.0);
        makeModel (std::move (store));

        *failing = saveFails;
        model->requestDeleteTracks ({track.id});
        model->commitDeleteTracks();
        ASSERT_TRUE (media (track.fileName).existsAsFile()) << "undoable, so kept";

        // Shut-down drops the undo entry: "library.json" still names the track
        // unless a save without it succeeded.
        model.reset();
        // The media file stays exactly when the save failed. Deleting it then would leave
        // "library.json" naming a track without a file.
        EXPECT_EQ (media (track.fileName).existsAsFile(), saveFails);
        EXPECT_EQ (LibraryStore ({root(), 60.0}).document().tracks.size(), saveFails ? 1u : 0u);
        // Both passes use the same root, so the second has to begin without the first one's
        // library.
        root().deleteRecursively();
    }
}

TEST_F (SafeKeeping, aFailedSaveIsTriedAgainUntilItSucceedsAndAtOnceWhenTheNoticeGoes)
{
    for (const bool dismiss : {false, true})
    {
        SCOPED_TRACE (dismiss ? "the notice is dismissed" : "the retry comes by itself");
        auto failing = std::make_shared<std::atomic<bool>> (false);
        LibraryStore::Options storeOptions;
        storeOptions.root = root();
        storeOptions.saveDelaySeconds = 0.0;
        storeOptions.writeDocument = [failing, root = root()] (const std::string& text)
        {
            if (*failing)
                return juce::String ("No space left on device");
            return root.getChildFile ("library.json").replaceWithData (text.data(), text.size())
                       ? juce::String()
                       : juce::String ("write failed");
        };

        auto store = std::make_unique<LibraryStore> (storeOptions);
        const auto track = addTrack (*store, "Kept", 1.0);
        auto options = fastOptions();
        // Ten minutes is far beyond the 5 s waited below, so in the dismissing pass the timed
        // retry cannot be what saves. In the other pass it comes after 100 ms.
        options.saveRetryIntervalMs = dismiss ? 600000 : 100;
        makeModel (std::move (store), options);

        *failing = true;
        // Any edit will do: it gives the store something to write while the writer refuses.
        model->setTrackColorLabel (3, track.id);
        ASSERT_TRUE (runUntil ([this] { return model->store->saveProblem().isNotEmpty(); }));
        ASSERT_TRUE (model->store->hasUnsavedChanges());

        // Space comes back; no further edit is made.
        *failing = false;
        // Dismissing the notice is itself a request to try again. In the other pass nothing is
        // called, and the retry has to come by itself.
        if (dismiss)
            model->dismissInfoMessage();
        ASSERT_TRUE (runUntil ([this] { return !model->store->hasUnsavedChanges(); }, 5000));
        EXPECT_EQ (model->infoMessage, juce::String ("The library is saved again: your changes are on the disk."));
        EXPECT_EQ (LibraryStore ({root(), 60.0}).document().tracks[0].colorLabel, 3);

        model.reset();
        root().deleteRecursively();
    }
}

TEST_F (SafeKeeping, destroyingTheModelSavesWhatWasNotSavedYet)
{
    // With a delay of 60 s the edits below cannot reach the disk on their own before the model
    // goes. The track is saved by hand first, so what is found later shows the edits and not the
    // adding.
    auto store = makeStore (60.0);
    const auto track = addTrack (*store, "Kept", 2.0);
    ASSERT_TRUE (store->saveNow());
    makeModel (std::move (store));

    model->setTrackColorLabel (5, track.id);
    model->selectTrack (track.id, false);
    model->seek (1.25);
    // Without this the test could pass for the wrong reason, with the work already saved before
    // the model is destroyed.
    ASSERT_TRUE (model->store->hasUnsavedChanges());
    model.reset();

    LibraryStore reopened ({root(), 60.0});
    ASSERT_EQ (reopened.document().tracks.size(), 1u);
    EXPECT_EQ (reopened.document().tracks[0].colorLabel, 5);
    // The playing position is never saved by hand here: it is written to the track as the model
    // shuts down.
    EXPECT_NEAR (reopened.document().tracks[0].lastPosition, 1.25, 0.01);
}

TEST_F (SafeKeeping, loopEndsFromTheFileAreHeldWithinTheTrack)
{
    auto store = makeStore();
    const auto wide = addTrack (*store, "Wide", 4.0);
    const auto thin = addTrack (*store, "Thin", 4.0);
    store->updateTrack (wide.id,
                        [] (Track& t)
                        {
                            // Values no track of 4 s can hold. They are pulled in to 0 and 4,
                            // which leaves a loop long enough to stay switched on.
                            t.loopA = -5.0;
                            t.loopB = 1e300;
                            t.loopEnabled = true;
                        });
    store->updateTrack (thin.id,
                        [] (Track& t)
                        {
                            // Pulled in, this becomes 3.99 to 4.0. That is 0.01 s and too short,
                            // so both ends are dropped.
                            t.loopA = 3.99;
                            t.loopB = 1e300;
                            t.loopEnabled = true;
                        });
    makeModel (std::move (store));

    model->selectTrack (wide.id, false);
    ASSERT_TRUE (model->loopA && model->loopB);
    EXPECT_EQ (*model->loopA, 0.0);
    EXPECT_NEAR (*model->loopB, 4.0, 1e-6);
    EXPECT_TRUE (model->loopEnabled);

    model->selectTrack (thin.id, false);
    EXPECT_FALSE (model->loopA.has_value()) << "held within the track the loop is too short to play";
    EXPECT_FALSE (model->loopB.has_value());
    EXPECT_FALSE (model->loopEnabled);
}

//==============================================================================
TEST_F (SafeKeeping, theCopyIntoMediaIsMadeOnThePoolWhileTheMessageThreadGoesOn)
{
    makeModel (makeStore());
    const auto wav = userWav ("song.wav", 2.0);
    // The review has to be ready before the pool is filled, because the commit below takes its
    // rows from it.
    importAndWait ({wav.getFullPathName()});
    ASSERT_TRUE (model->importReview.has_value());

    std::atomic<bool> released{false};
    blockThePool (&released);
    model->commitImport (*model->importReview);

    // The message thread has gone on; nothing is in "Media" or the library yet.
    EXPECT_TRUE (model->busy);
    EXPECT_TRUE (model->store->document().tracks.empty());
    // The copy is still waiting behind the two blockers, so this also shows that the message
    // thread did not do the work itself.
    EXPECT_EQ (countFiles (root().getChildFile ("Media")), 0);

    // Both blockers end, a thread comes free, and the commit runs to its end while the message
    // loop turns.
    released = true;
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }));
    ASSERT_EQ (model->store->document().tracks.size(), 1u);
    EXPECT_TRUE (media (model->store->document().tracks[0].fileName).existsAsFile());
    EXPECT_EQ (LibraryStore ({root(), 60.0}).document().tracks.size(), 1u);
}

TEST_F (SafeKeeping, anExcerptWhoseJobNeverRunsLeavesNoFileBehind)
{
    auto store = makeStore();
    const auto track = addTrack (*store, "Long", 4.0);
    makeModel (std::move (store));
    model->selectTrack (track.id, false);

    // Without a flag the blockers end only when the pool asks them to, so the excerpt's job cannot
    // start before shut-down.
    blockThePool();
    model->makeTrackFromSelection (1.0, 2.0);
    ASSERT_EQ (countFiles (PlayerModel::excerptsFolder()), 1) << "its name is reserved at once";

    // The queued job is dropped at shut-down, and its result never arrives.
    model.reset();
    // Nobody is left to receive a result, so the shut-down itself has to remove the reserved file.
    EXPECT_EQ (countFiles (PlayerModel::excerptsFolder()), 0);
}

TEST_F (SafeKeeping, aFifoNamedLikeAudioIsSkippedRatherThanWaitedFor)
{
    makeModel (makeStore());
    const auto fifo = userFile ("pipe.wav");
    // Opening a FIFO for reading waits until somebody opens it for writing. Nobody does here, so
    // an import that simply opened the file would never come back.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto video = userFile ("pipe.mp4");
    ASSERT_EQ (::mkfifo (video.getFullPathName().toRawUTF8(), 0600), 0);

    importAndWait ({fifo.getFullPathName(), video.getFullPathName()});
    EXPECT_FALSE (model->importReview.has_value());
    ASSERT_TRUE (model->infoMessage.has_value());
    EXPECT_TRUE (model->infoMessage->contains ("pipe.wav")) << *model->infoMessage;
}

TEST_F (SafeKeeping, aPeaksJobEndingAfterItsTrackWasDeletedWritesNoOverview)
{
    auto store = makeStore();
    const auto track = addTrack (*store, "Fleeting", 2.0);
    makeModel (std::move (store));

    std::atomic<bool> released{false};
    blockThePool (&released);
    // Choosing the track queues its peaks job behind the blockers, and the deletion below then
    // overtakes it.
    model->selectTrack (track.id, false);
    model->requestDeleteTracks ({track.id});
    model->commitDeleteTracks();

    released = true;
    runMessageLoop (300);
    // The pool must be empty before the check, or a job still running could write the overview
    // just afterwards. The further 100 ms let a result already on its way to the message thread
    // arrive as well.
    ASSERT_TRUE (runUntil ([this] { return model->pool.getNumJobs() == 0; }));
    runMessageLoop (100);
    EXPECT_FALSE (model->store->peaksFileFor (track.id).exists());

    // Undone, the track gets its overview again at the next selection.
    model->undo();
    model->selectTrack (track.id, false);
    // The deletion must not leave a lasting mark against the track: choosing it again makes the
    // overview after all.
    EXPECT_TRUE (runUntil ([&] { return model->store->peaksFileFor (track.id).existsAsFile(); }));
}

//==============================================================================
TEST_F (SafeKeeping, anUnreadableLibraryIsToldOfUntilDismissed)
{
    root().createDirectory();
    // Has to be there before makeStore opens the library, since the damage is found on opening.
    root().getChildFile ("library.json").replaceWithText ("{ broken");
    makeModel (makeStore());

    ASSERT_TRUE (model->infoMessage.has_value());
    // The unreadable file is kept under a new name, and the notice tells the user that name.
    EXPECT_TRUE (model->infoMessage->contains ("library.unreadable-")) << *model->infoMessage;

    // A passing notice shows over it, then gives it back its place.
    const auto lasting = *model->infoMessage;
    model->showInfoMessage ("Something else.");
    // The passing notice ends by its own countdown. The wait after it shows that the notice
    // brought back has none.
    EXPECT_TRUE (runUntil ([&] { return model->infoMessage == lasting; }, 3000));
    runMessageLoop (400);
    EXPECT_EQ (model->infoMessage, lasting) << "stays until dismissed";

    model->dismissInfoMessage();
    EXPECT_FALSE (model->infoMessage.has_value());
}

TEST_F (SafeKeeping, whenNothingCanBeSavedNothingIsTakenIn)
{
    root().createDirectory();
    const auto file = root().getChildFile ("library.json");
    // More than 20,000 bytes against a limit of 1000, so no copy of the damaged file can be put
    // aside while the store opens.
    file.replaceWithText ("{ broken " + juce::String::repeatedString ("x", 20000));
    std::unique_ptr<LibraryStore> store;
    {
        FileSizeLimit fullDisk (1000);
        store = makeStore();
    }
    // The limit has ended with its block, yet saving stays blocked: the decision is made on
    // opening and is not undone when room returns.
    ASSERT_TRUE (store->isSavingBlocked());
    const auto track = addTrack (*store, "Here", 2.0);
    makeModel (std::move (store));
    const auto refusal = model->store->loadNotice();

    const auto wav = userWav ("new.wav", 1.0);
    // Refused before any work begins, so there is no busy state to wait for, and the notice is
    // there at once.
    model->importFiles ({wav.getFullPathName()});
    EXPECT_FALSE (model->busy);
    EXPECT_EQ (model->infoMessage, refusal);

    // Clears the first refusal, so that the same text found below must have been raised anew by
    // the excerpt.
    model->dismissInfoMessage();
    model->selectTrack (track.id, false);
    model->makeTrackFromSelection (0.5, 1.5);
    EXPECT_FALSE (model->busy);
    // Refused before a name was reserved, unlike the excerpt in the earlier test, so no file
    // appears even for a moment.
    EXPECT_EQ (countFiles (PlayerModel::excerptsFolder()), 0);
    EXPECT_EQ (model->infoMessage, refusal);

    // The refusal comes back as the error itself, before the recorder is tried, so no sound server
    // is needed here.
    EXPECT_EQ (model->startRecording(), refusal);
    EXPECT_FALSE (model->recorder.isRecording());
    EXPECT_TRUE (wav.existsAsFile());
}
} // namespace tarnwick::test
