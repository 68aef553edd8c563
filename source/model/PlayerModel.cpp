#include "model/PlayerModel.h"

#include "model/ModelMaths.h"
#include "model/PostToModel.h"

using tarnwick::model::clampedOr;

namespace tarnwick
{
namespace
{
constexpr double recordingLimitSeconds = 1200.0;
constexpr int ticksPerPositionWrite = 60;
/** While a track plays its position is written every second (60 ticks) but saved
    only every minute: a save of a large library costs more than the position is worth. */
constexpr int positionWritesPerSave = 60;
} // namespace

std::unique_ptr<LibraryStore> PlayerModel::makeDefaultStore (const Options& options)
{
    LibraryStore::Options storeOptions;
    storeOptions.saveDelaySeconds = options.saveDelaySeconds;
    storeOptions.probe = probeAudioFile;

    const auto root = libraryRootFolder();
    const auto defaultRoot = defaultLibraryRootFolder();

    // Only a root that differs from the default one is passed on, so that the
    // takeover of a former library folder happens only for the default root.
    if (root != defaultRoot)
        storeOptions.root = root;

    return std::make_unique<LibraryStore> (std::move (storeOptions));
}

PlayerModel::PlayerModel (std::unique_ptr<LibraryStore> givenStore)
    : PlayerModel (std::move (givenStore), Options{})
{
}

PlayerModel::PlayerModel (std::unique_ptr<LibraryStore> givenStore, Options modelOptions)
    : store (givenStore != nullptr ? std::move (givenStore) : makeDefaultStore (modelOptions)),
      recorder (modelOptions.recorder), options (modelOptions)
{
    const auto& document = store->document();
    volume = clampedOr (document.volume, 0.0, 1.0, 0.8);
    darkMode = document.darkMode;
    heatmapEnabled = document.heatmapEnabled;

    engine.setVolume ((float)volume);

    // An end heard from a file that is no longer the current track's concerns nobody.
    engine.onPlaybackFinished = [this]
    {
        if (isCurrentTrackLoaded())
            handlePlaybackEnd();
    };
    engine.onDeviceChanged = [this] { sendChangeMessage(); };

    store->addListener (this);

    if (const auto selected = store->document().selectedTrackID;
        selected && store->findTrack (*selected) != nullptr)
        selectTrack (*selected, false);

    // Copied after the reselection, so that the start-up selection sees the keyboard
    // hidden and starts no loop analysis.
    const auto& flags = store->document();
    keyboardVisible = flags.keyboardVisible;
    notesPanelVisible = flags.notesPanelVisible;
    eqPanelVisible = flags.eqPanelVisible;
    stopPausesInPlace = flags.stopPausesInPlace;
    videoVisible = flags.videoVisible;
    videoFrame = flags.videoFrame;

    if (keyboardVisible)
        tonePlayer.start();

    // The reselection saw the keyboard hidden: a restored loop gets its heat map now.
    if (isLoopAnalysisWanted())
        scheduleLoopAnalysis();

    // What a run that was cut off left half done; nothing is in flight yet. The
    // look through "Media", thousands of files in a large library, waits for
    // the message loop, so that the window is not kept waiting for it.
    leftoverMediaSweep = std::make_shared<LeftoverMediaSweep> (store->prepareLeftoverMediaRemoval());
    juce::MessageManager::callAsync (
        [weak = weakReference(), sweep = leftoverMediaSweep]
        {
            if (auto* model = weak.get())
                model->pool.addJob ([sweep] { sweep->runOnce(); });
        });
    removeLeftoverDownloads();

    // Recordings an earlier run left behind belong to the user's own library, not
    // to a library a test or tool opened elsewhere.
    if (store->root() == libraryRootFolder())
        offerUnsavedRecordings();

    // What loading could not read, and what it did about it, stays until dismissed.
    if (store->loadNotice().isNotEmpty())
        showLastingInfoMessage (store->loadNotice());
}

PlayerModel::~PlayerModel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    keepRecordingAtShutdown();
    masterReference.clear();
    store->removeListener (this);

    // Long jobs watch this flag once per block, so they end well within the wait;
    // one that does not is left to the pool rather than hanging the shut-down.
    jobContext->shuttingDown = true;
    jobContext->cancelRequested = true;
    pool.removeAllJobs (true, options.jobShutdownWaitMs);

    // Whatever is not on disk yet is saved before the undo entries go, so that
    // the files of deleted tracks are disposed of only once the library no
    // longer names them.
    storePosition();
    if (store->hasUnsavedChanges())
        store->saveNow();

    dropRemainingUndoEntries();
    importChooser.reset();

    engine.onPlaybackFinished = nullptr;
    engine.onDeviceChanged = nullptr;
}

void PlayerModel::addListener (Listener* listener)
{
    listeners.add (listener);
}

void PlayerModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// GCC 12 takes the iterator that JUCE's listener list registers for the length
// of a call (and removes again before returning) for a dangling pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
void PlayerModel::notifyPosition()
{
    const auto seconds = position;
    listeners.call ([seconds] (Listener& l) { l.positionChanged (seconds); });
}

void PlayerModel::notifyState()
{
    listeners.call ([] (Listener& l) { l.stateChanged(); });
}

void PlayerModel::centreKeyStripOn (double pitch)
{
    // Where a pitch lies on the strip is the strip's own geometry.
    listeners.call ([pitch] (Listener& l) { l.keyStripCentreRequested (pitch); });
}
#pragma GCC diagnostic pop

juce::WeakReference<PlayerModel> PlayerModel::weakReference()
{
    return juce::WeakReference<PlayerModel> (this);
}

//==============================================================================
void PlayerModel::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // At the limit, or when the recording ended by itself (its device went
    // away, the disk filled): what was recorded is saved, with a word why.
    if (recorder.isRecording() &&
        (recorder.getElapsedSeconds() >= recordingLimitSeconds || recorder.hasEndedByItself()))
        stopRecordingAndSave();

    // At rest nothing moves: the ticks stop until playing or recording starts again.
    if (!engine.isPlaying() && !playing && !recorder.isRecording())
    {
        stopTimer();
        return;
    }

    if (engine.isPlaying())
    {
        // The engine never plays a file that is not the current track's.
        if (!isCurrentTrackLoaded())
        {
            engine.pause();
            return;
        }

        position = engine.getPosition();
        notifyPosition();

        if (!loopEnabled && isTrimEndSilence())
        {
            const auto end = contentEnd();

            if (duration() > end && position >= end)
            {
                engine.pause();
                handlePlaybackEnd();
                return;
            }
        }

        if (!playing)
        {
            playing = true;
            sendChangeMessage();
        }

        followPlayhead();

        if (++tickCount >= ticksPerPositionWrite)
        {
            tickCount = 0;
            writePositionQuietly();

            if (++positionWritesSinceSave >= positionWritesPerSave)
            {
                positionWritesSinceSave = 0;
                store->scheduleSave();
            }
        }
    }
    else if (playing)
    {
        playing = false;
        sendChangeMessage();
    }
}

void PlayerModel::libraryChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    updateOverviewWork();
    sendChangeMessage();
}

void PlayerModel::librarySaved()
{
    disposeOfSavedDeletions();

    if (saveRetry.isTimerRunning())
    {
        saveRetry.stopTimer();
        showInfoMessage ("The library is saved again: your changes are on the disk.");
    }
}

//==============================================================================
std::optional<Track> PlayerModel::currentTrack() const
{
    if (!currentTrackId)
        return std::nullopt;

    if (const auto* track = store->findTrack (*currentTrackId))
        return *track;

    return std::nullopt;
}

bool PlayerModel::hasPendingPrompt() const
{
    return trackInfoPrompt.has_value() || importReview.has_value() || importReading.has_value() ||
           pendingDeleteTracks.has_value() || pendingDeleteNote.has_value() || notePrompt.has_value() ||
           trackGroupNamePrompt.has_value() || noteGroupNamePrompt.has_value() || linkToolPrompt.has_value();
}

void PlayerModel::rescanMissingMedia()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::set<juce::Uuid> missing;

    for (const auto& track : store->document().tracks)
        if (!store->hasMediaFile (track))
            missing.insert (track.id);

    showMissingMedia (std::move (missing));
}

void PlayerModel::openOutputAhead()
{
    JUCE_ASSERT_MESSAGE_THREAD
    outputOpenedAhead = true;
    engine.openOutputAhead();
}

void PlayerModel::rescanMissingMediaInBackground()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<std::pair<juce::Uuid, juce::String>> fileNames;
    fileNames.reserve (store->document().tracks.size());
    for (const auto& track : store->document().tracks)
        fileNames.emplace_back (track.id, track.fileName);

    const auto scan = ++missingMediaScans;
    pool.addJob (
        [weak = juce::WeakReference<PlayerModel> (this), media = store->mediaFolder(),
         fileNames = std::move (fileNames), scan]
        {
            std::set<juce::Uuid> missing;
            for (const auto& [id, name] : fileNames)
                if (const auto file = childFileNamed (media, name);
                    file == juce::File() || !file.existsAsFile())
                    missing.insert (id);

            model::postToModel (weak,
                                [scan, missing = std::move (missing)] (PlayerModel& model) mutable
                                {
                                    // A scan begun since saw a later library.
                                    if (scan == model.missingMediaScans)
                                        model.showMissingMedia (std::move (missing));
                                });
        });
}

void PlayerModel::showMissingMedia (std::set<juce::Uuid> missing)
{
    ++missingMediaScans;
    currentVideo = {};

    if (missing == tracksWithMissingMedia)
        return;

    tracksWithMissingMedia = std::move (missing);
    sendChangeMessage();
}

//==============================================================================
void PlayerModel::pushUndo (juce::String label, std::function<void()> undoFunction,
                            std::function<void()> onDrop)
{
    JUCE_ASSERT_MESSAGE_THREAD
    undoStack.push_back ({std::move (label), std::move (undoFunction), std::move (onDrop)});

    while ((int)undoStack.size() > maxUndoEntries)
    {
        auto dropped = std::move (undoStack.front());
        undoStack.erase (undoStack.begin());

        if (dropped.onDrop)
            dropped.onDrop();
    }
}

void PlayerModel::undo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (undoStack.empty())
        return;

    // The entry leaves the stack before its closure runs, so an undo that pushes
    // nothing cannot find itself again.
    auto undoFunction = std::move (undoStack.back().undo);
    undoStack.pop_back();

    if (undoFunction)
        undoFunction();

    sendChangeMessage();
}

void PlayerModel::dropRemainingUndoEntries()
{
    // Entries still undoable at shut-down can never be undone again: their on-drop
    // functions release what they kept (the files of deleted tracks).
    auto remaining = std::move (undoStack);
    undoStack.clear();

    for (auto& entry : remaining)
        if (entry.onDrop)
            entry.onDrop();
}

} // namespace tarnwick
