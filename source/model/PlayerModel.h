#pragma once

#include "engine/AudioEngine.h"
#include "engine/PeakOverview.h"
#include "engine/PitchAnalysis.h"
#include "engine/SystemAudioRecorder.h"
#include "engine/TonePlayer.h"
#include "engine/WaveformPyramid.h"
#include "library/LibraryDocument.h"
#include "library/LibraryStore.h"
#include "library/Progress.h"
#include "model/ListRows.h"
#include "model/ModelJobQueue.h"
#include "webimport/ProblemReport.h"
#include "webimport/YtDlp.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace tarnwick
{
/** The one object that every view observes and drives: the current track and its
    playback state, the view window, the selections, the pending prompts that the
    prompt overlay turns into sheets, the undo stack, the mirrors of the library's
    program-wide flags and the state of the background jobs.

    Owned by the main component. It owns the library store, the playback engine,
    the system-audio recorder, the reference tone and a pool of two threads.

    Threads: everything here runs on the message thread. Pool jobs never touch the
    model; they hold a shared JobContext (generations, cancel flags) and reach the
    model only through juce::MessageManager::callAsync with a weak reference that is
    checked on the message thread.

    The operations are split by concern over several source files: state and
    lifecycle (PlayerModel.cpp), transport (PlayerModelTransport.cpp), view window
    (PlayerModelView.cpp), loop (PlayerModelLoop.cpp), playback settings
    (PlayerModelSettings.cpp), jobs and analyses (PlayerModelJobs.cpp), list rows
    (PlayerModelLists.cpp), and the library operations of the sections marked below. */
class PlayerModel : public juce::ChangeBroadcaster, public juce::Timer, public LibraryStore::Listener
{
public:
    /** Timings that tests shorten; the defaults are the application's. */
    struct Options
    {
        /** Interval of the playhead timer; 0 leaves it stopped (tests call timerCallback). */
        int timerIntervalMs = 16;
        /** Quiet time after the last loop change before the loop is analysed. */
        int loopAnalysisDelayMs = 250;
        /** How long a sidebar notice stays. */
        int infoMessageLifetimeMs = 8000;
        /** How often a save that failed is tried again, until one succeeds. */
        int saveRetryIntervalMs = 10000;
        /** Save delay of the store the model makes when it is given none. */
        double saveDelaySeconds = 1.0;
        /** How long shut-down waits per round for running jobs to see their cancel flag. */
        int jobShutdownWaitMs = 5000;
        /** The sound server and playback device to record; empty for the system's own. */
        SystemAudioRecorder::Options recorder;
    };

    /** Takes over the given store, or makes the default one when it is empty. */
    explicit PlayerModel (std::unique_ptr<LibraryStore> store);
    PlayerModel (std::unique_ptr<LibraryStore> store, Options options);
    ~PlayerModel() override;

    //==============================================================================
    /** Told synchronously on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The playhead moved: timer ticks while playing, seeks, loop changes, selection. */
        virtual void positionChanged (double seconds) { juce::ignoreUnused (seconds); }
        /** The view window, a drag, the key strip, a trim flag, the track or its waveform data changed. */
        virtual void stateChanged() {}
        /** A new analysis asks the key strip to bring this pitch (a MIDI note
            number, fractional allowed) to its middle; the strip knows where the
            pitch lies and scrolls through setKeyStripScroll. */
        virtual void keyStripCentreRequested (double pitch) { juce::ignoreUnused (pitch); }
    };

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    // Records held in the model's fields.

    struct TrackInfoPrompt
    {
        juce::Uuid trackId;
        juce::String title;
        juce::String soloist;
        juce::String instrument;
        juce::String yearText;
        int colorLabel = 0;
    };

    struct GroupNamePrompt
    {
        std::optional<juce::Uuid> groupId;
        juce::String name;
    };

    struct NotePrompt
    {
        std::optional<juce::Uuid> noteId;
        juce::String name;
        juce::String tagsText;
    };

    struct MarkerDrag
    {
        juce::Uuid markerId;
        double time = 0.0;
    };

    struct ViewerSnapshot
    {
        std::optional<juce::Uuid> currentTrackId;
        std::set<juce::Uuid> selectedTrackIds;
        std::optional<juce::Uuid> trackSelectionAnchor;
        std::optional<juce::Uuid> currentNoteId;
        std::set<juce::Uuid> selectedNoteIds;
        double zoomStart = 0.0;
        double zoomLength = 0.0;
    };

    /** The pending link-tool sheet: a web page that yt-dlp could not import (yet). */
    struct LinkToolPrompt
    {
        juce::String link;
        /** The last failed run on the link; empty when the sheet is to set the tool up. */
        std::optional<YtDlpFailure> failure;
        /** The failed run came right after an update, so another update won't help. */
        bool afterUpdate = false;
        /** linkFailureCount when the failure was stored; 0 without one. */
        int failureNumber = 0;
    };

    /** The silence-trimmed range, keyed on the track and the serial number of the
        overview it was found in, so a new overview or track always recomputes. */
    struct ContentRangeCache
    {
        std::optional<juce::Uuid> trackId;
        int overviewSerial = 0;
        double duration = 0.0;
        double start = 0.0;
        double end = 0.0;
        bool valid = false;
    };

    struct UndoEntry
    {
        juce::String label;
        std::function<void()> undo;
        /** Run when the entry falls off the full stack, or at shut-down. */
        std::function<void()> onDrop;
    };

    /** What pool jobs share with the model: never the model itself. Jobs hold it by
        shared_ptr, so it outlives the model when a job is still finishing. */
    struct JobContext
    {
        std::atomic<int> trackGeneration { 0 };
        std::atomic<int> analysisGeneration { 0 };
        std::atomic<int> peaksGeneration { 0 };
        std::atomic<int> importGeneration { 0 };
        /** Stops a running download or link job. */
        std::atomic<bool> cancelRequested { false };
        /** Stops a running tool download; apart from the link import's flag, so that
            starting one never forgets a request to stop the other. */
        std::atomic<bool> toolDownloadCancelled { false };
        /** Set at shut-down: every long job stops at its next block. */
        std::atomic<bool> shuttingDown { false };
        /** Counts the import sheet's cancels: a file import started before the
            latest one stops at its next file. */
        std::atomic<int> importCancels { 0 };
    };

    /** One track's overview in the making, shared by its job and the model. Work
        for another track that is selected meanwhile goes first: this one stops at
        its next block and goes on later as background work, so that its file is
        still made for the next selection. */
    struct OverviewWork
    {
        OverviewWork (const juce::Uuid& id, juce::File mediaFile, juce::File peaksFile)
            : trackId (id), media (std::move (mediaFile)), peaks (std::move (peaksFile))
        {
        }

        const juce::Uuid trackId;
        const juce::File media, peaks;
        /** Another track's overview is wanted first. */
        std::atomic<bool> superseded { false };
        /** Newer work for the same track took its place: this one just ends. */
        std::atomic<bool> dropped { false };
        /** Follows the library: the ".peaks" file is written only while the track is in it. */
        std::atomic<bool> trackInLibrary { true };
        std::atomic<bool> finished { false };
        /** The overview generation its delivery answers to (message thread only). */
        int generation = 0;
    };

    //==============================================================================
    // State and lifecycle

    void timerCallback() override;
    void libraryChanged() override;
    void filesNotCopied (const std::vector<juce::String>& fileNames) override;
    /** A save that could not be written reaches the user as a notice. */
    void librarySaveFailed (const juce::String& message) override;
    /** Files of deleted tracks whose removal is now on disk are disposed of. */
    void librarySaved() override;

    /** A copy of the current track; empty when there is none or it left the library. */
    std::optional<Track> currentTrack() const;
    /** True while any sheet is waiting to be shown. */
    bool hasPendingPrompt() const;
    void rescanMissingMedia();
    /** As rescanMissingMedia, looking at the files on the pool; the marks change
        when it ends, unless a scan begun since has taken over. */
    void rescanMissingMediaInBackground();

    /** From now on, a loaded track has the sound output opened ahead of its
        first play, off the message thread (the running program asks this once
        its window is up; tests that never ask keep their output closed). */
    void openOutputAhead();

    //==============================================================================
    // Track selection and per-track state

    void selectTrack (const juce::Uuid& id, bool play);
    /** The views' spelling: 256 loads paused, 257 loads and plays. */
    void selectTrack (const juce::Uuid& id, int flags);
    void storePosition (std::optional<double> seconds = std::nullopt);
    void storeTrackSettings();
    void storePositionAndSave();
    /** Makes no track current: pauses the engine and forgets its file, clears the
        loop, the note selection, the waveform data and the heat map, puts the playhead
        at 0 and drops results still running for the old track. Used when the current
        track is deleted and when a recording starts; sends no change message. */
    void unloadCurrentTrack();
    /** The engine holds the current track's own file. */
    bool isCurrentTrackLoaded() const;

    //==============================================================================
    // Transport and position

    void togglePlayPause();
    void pause();
    void stopAndRewind();
    void seek (double seconds);
    void seekRelative (double deltaSeconds);
    void setPlayStart (double seconds);
    void returnToPlayStart();
    void handlePlaybackEnd();
    double duration() const;
    double contentStart() const;
    double contentEnd() const;
    bool isTrimStartSilence() const;
    bool isTrimEndSilence() const;
    void setTrimStartSilence (bool on);
    void setTrimEndSilence (bool on);
    static juce::String formatTime (double seconds);
    static juce::String formatTimeTenths (double seconds);

    //==============================================================================
    // View window and zoom

    bool isZoomed() const;
    double viewStart() const;
    double viewLength() const;
    double minimumViewSpan() const;
    void followPlayhead();
    void setZoomFromSlider (double value);
    double zoomSliderValue() const;
    void resetZoom();
    void toggleZoomToLoop();
    void panView (double dxPixels, double widthPixels);
    void zoomView (double amount, double anchor);
    void zoomViewBySteps (int steps);

    //==============================================================================
    // Loop and selection drag

    /** The shortest loop that plays, everywhere in the program. */
    static constexpr double loopMinimum = 0.05;
    /** Both ends set and B − A ≥ the loop minimum, with room for rounding. */
    static bool isLoopLongEnough (std::optional<double> a, std::optional<double> b);
    bool isLoopValid() const;

    void applyLoop();
    void clearLoop();
    void updateSelectionDrag (double a, double b);
    void finishSelectionDrag (bool newSelection);
    void nudgeNearestLoopEdge (double deltaSeconds);
    void toggleLoop();
    void enableLoopIfValid();
    void setLoopStartHere();
    void setLoopEndHere();
    void seekToLoopStart();
    void seekToLoopStartAndPlay();
    void setPlayStartToLoopStart();

    //==============================================================================
    // Speed, pitch, balance and volume

    void setSpeed (double ratio);
    void stepSpeed (int steps);
    void resetSpeed();
    void setSemitones (int value);
    void setCents (int value);
    void resetPitch();
    void applyPitch();
    void setChannelBlend (double balance);
    void setMonoSum (bool on);
    void resetPlaybackSettings();
    void setVolume (double value);

    //==============================================================================
    // Display and panel settings

    void setDarkMode (bool on);
    void setNotesPanelVisible (bool on);
    void setEqPanelVisible (bool on);
    void setKeyboardVisible (bool on);
    void setHeatmapEnabled (bool on);
    void setVideoVisible (bool on);
    void setStopPausesInPlace (bool on);
    void setVideoFrame (const VideoFrameLayout& frame);
    void setTrackSearchText (const juce::String& text);
    void setNoteSearchText (const juce::String& text);
    bool currentTrackHasVideo() const;

    //==============================================================================
    // Undo stack

    static constexpr int maxUndoEntries = 25;
    void pushUndo (juce::String label, std::function<void()> undoFunction, std::function<void()> onDrop);
    void undo();

    //==============================================================================
    // Background jobs

    /** Sets the sidebar notice; it clears itself after the notice lifetime. */
    void showInfoMessage (const juce::String& text);
    /** A notice that stays until dismissed; passing notices show over it for their
        lifetime and then give it back its place. */
    void showLastingInfoMessage (const juce::String& text);
    /** Clears the notice, a lasting one included (a click on it). */
    void dismissInfoMessage();
    void setBusyStatus (const juce::String& text, double progress);
    juce::String busyStatusText() const;
    /** A progress function for a download: answers false once the model is gone or
        cancelRequested is set, and posts the percentage under the label at most every 200 ms. */
    ProgressCallback makeProgressCallback (const juce::String& label,
                                           std::atomic<bool> JobContext::* cancelFlag = &JobContext::cancelRequested);
    /** As makeProgressCallback; a negative fraction carries a line of tool output, which
        phaseOf turns into a phase text that is posted at once when it is new. */
    StatusProgressCallback makeStatusProgressCallback (const juce::String& label,
                                                       std::function<juce::String (const juce::String&)> phaseOf);

    //==============================================================================
    // Links and the download tools

    /** The outcome of a tool job: empty on success, else a sentence for the user. */
    using ToolDoneCallback = std::function<void (juce::String)>;
    /** The outcome of a problem report (empty when the server took it) and the
        report as plain text, which the sheet can copy when sending failed. */
    using ReportDoneCallback = std::function<void (juce::String, juce::String)>;
    /** A gathered report, before anything is sent. */
    using ReportReadyCallback = std::function<void (ProblemReport)>;

    /** Imports what a pasted text links to: a media link is downloaded, a web page
        goes to yt-dlp (or the link-tool sheet), a streaming service is recorded. */
    void importLink (const juce::String& text);
    /** A web page: imported with yt-dlp, recorded instead, or the link-tool sheet. */
    void importWebPage (const juce::String& url);
    /** Runs yt-dlp on the page; one link import runs at a time. */
    void startWebPageImport (const juce::String& url, bool clearPrompt, bool afterUpdate);
    /** Records the computer's playback and opens the link in the browser. */
    void recordLinkInstead (const juce::String& url);
    /** Closes the link-tool prompt; with true, web pages are recorded from now on
        while there is no yt-dlp. */
    void dismissLinkPrompt (bool neverAskAgain);
    /** Asks the running link import and any tool download to stop. */
    void cancelLinkImport();
    /** Asks a running tool download alone to stop. */
    void cancelToolDownload();
    /** The download tool's path, or empty when there is none. */
    juce::String ytDlpPath() const;

    // Tool jobs: each shows a busy status, runs on the pool and hands its outcome
    // to onDone on the message thread (dropped when the model has gone).
    /** There is no package manager to drive: succeeds when a yt-dlp is found,
        else names the command that installs one. */
    void installYtDlpWithWinget (ToolDoneCallback onDone);
    /** Updates the download tool the way it was installed; onDone gets an empty
        text unless the update failed. */
    void updateYtDlp (ToolDoneCallback onDone);
    void downloadYtDlp (ToolDoneCallback onDone);
    void installYtDlpFromFile (const juce::String& path, ToolDoneCallback onDone);
    void downloadDeno (ToolDoneCallback onDone);

    /** Gathers the report of a failure (facts, tools, output) and sends it. */
    void sendProblemReport (const YtDlpFailure& failure, const juce::String& topic, const juce::String& email,
                            const juce::String& note, ReportDoneCallback onDone);
    /** Gathers the report without sending it, so the user can see all of it first. */
    void prepareProblemReport (const YtDlpFailure& failure, const juce::String& topic, const juce::String& email,
                               const juce::String& note, ReportReadyCallback onReady);
    /** Sends a report gathered before, exactly as it stands. */
    void sendPreparedProblemReport (const ProblemReport& report, ReportDoneCallback onDone);
    /** A weak reference for a posted completion (message thread only). */
    juce::WeakReference<PlayerModel> weakReference();
    /** The shared state a job may read from its pool thread. */
    std::shared_ptr<JobContext> jobState() const { return jobContext; }

    //==============================================================================
    // List rows, search and tags

    std::vector<TrackListEntry> trackListEntries() const;
    std::vector<NoteListEntry> noteListEntries() const;
    std::vector<juce::Uuid> visibleTrackIds() const;
    std::vector<juce::Uuid> visibleNoteIds() const;
    std::vector<Track> filteredTracks() const;
    static bool noteMatches (const Lick& note, const juce::String& query);
    static std::vector<juce::String> parseTags (const juce::String& text);
    std::vector<juce::String> allTags() const;
    std::vector<Marker> markers() const;

    //==============================================================================
    // Analysis jobs: overview, pyramid and loop analysis

    void startPeaksJob (const Track& track);
    void startWaveformJob (const Track& track);
    void scheduleLoopAnalysis();
    void selectAnalysisForPitch();

    //==============================================================================
    // Equaliser and key strip

    std::vector<EqBand> eqBands() const;
    void resetEq();
    void setEqBand (const EqBand& band);
    void scrollKeyStrip (double deltaPixels);
    void setKeyStripScroll (double x);
    void setKeyStripExtent (double contentWidth, double viewWidth);
    /** Asks the key strip, through its listener call, to centre on the pitch. */
    void centreKeyStripOn (double pitch);

    //==============================================================================
    // Reference tone of the keyboard (PlayerModelTone.cpp)

    /** Sounds the note (69 is A 440 Hz) at the tone's level; nothing while recording. */
    void playTone (int midiNote);
    /** The level of the tone, clamped to 0.08 … 1; a sounding tone follows at once. */
    void setToneLevel (double level);
    /** Fades the tone out. */
    void silenceTone();
    double toneLevel() const;
    /** The loop analysis would run for the current state: the conditions under
        which scheduleLoopAnalysis starts one. */
    bool isLoopAnalysisWanted() const;

    //==============================================================================
    // Recording

    /** Also called by the timer when a recording reaches its limit. */
    void stopRecordingAndSave();
    /** Empty when recording started or already ran; else the recorder's message,
        which is also shown as the notice. */
    juce::String startRecording();
    void cancelRecording();
    /** Offers, in the import sheet, the recordings an earlier run left unsaved
        (stopped at shut-down, or not yet saved or cancelled in the sheet). The
        model does this by itself when it makes its own store. */
    void offerUnsavedRecordings();
    /** Mends the header of every take that an earlier run was stopped in the
        middle of (a crash, a kill), gives it its dated name and says so; part of
        offerUnsavedRecordings. */
    void recoverInterruptedRecordings (const juce::File& folder);
    /** Removes the "link-" download folders in the excerpts folder that no
        pending import row names (at start-up: all of them). */
    void removeLeftoverDownloads();
    /** Deletes those of the paths that are temporary import files (in the
        excerpts folder) and that no offered row uses, and "link-" folders
        that this empties. Any thread. */
    static void removeUnofferedTemporaries (const std::vector<juce::String>& paths,
                                            const std::vector<AddedFile>& offered,
                                            const std::function<bool()>& keepGoing = {});
    /** Where finished recordings wait, under their dated names, until the import
        sheet saves or cancels them: the user's private temporary folder. */
    static juce::File recordingsFolder();

    //==============================================================================
    // Importing files
    /** What the import job works from; the job holds copies, never the model. */
    struct ImportJob
    {
        std::vector<juce::String> paths;
        juce::String sheetTitle;
        juce::String videoPath;
    };

    /** How far the running file imports have read: what the import sheet shows
        until their rows arrive. */
    struct ImportReading
    {
        /** "Looking for audio files…", "Decoding 3 of 40 files", "Reading 1234 of 10000 files". */
        juce::String status;
        /** Of the whole job, 0 to 1; negative while the files are still being found. */
        double fraction = -1.0;
        /** Files decoded or probed so far, and the files found. */
        int filesDone = 0;
        int filesFound = 0;
    };
    /** Told of the job's progress on the pool thread; false stops the job. */
    using ImportProgress = std::function<bool (const ImportReading&)>;

    /** Rows that arrive while others wait in the import sheet join them. */
    void importFiles (const std::vector<juce::String>& paths, const juce::String& sheetTitle = {},
                      const juce::String& videoPath = {});
    void chooseFilesToImport();
    void handleChosenFiles (const juce::FileChooser& chooser);
    /** The sheet's Save with its rows as edited; pending rows it did not show stay pending. */
    void commitImport (const std::vector<AddedFile>& rows);
    /** The sheet's Cancel: drops the pending rows with their temporary files, and
        stops the file imports still reading, whose rows then never arrive. */
    void cancelImport();
    /** True while a file import reads its files (and the sheet shows how far). */
    bool isReadingImport() const noexcept { return fileImportsRunning > 0; }
    /** Deletes the rows' files that the model made (decodes, excerpts, downloads,
        recordings), and a sub-folder of the excerpts folder left empty. Never
        touches any other file. */
    static void removeExcerptFiles (const std::vector<AddedFile>& rows,
                                    const std::function<bool()>& keepGoing = {});
    /** "Tarnwick Excerpts" in the user's private temporary folder; not created here. */
    static juce::File excerptsFolder();
    /** Decodes a compressed file beside a download, or else into the excerpts folder;
        a decoded download is deleted. progress may stop the decode early. */
    static bool decodeForImport (const juce::File& file, juce::String& wavPath, const ProgressCallback& progress = {},
                                 bool* readToTheEnd = nullptr);
    static bool isDirectlyReadable (const juce::File& file);
    /** A file the model made for an import: inside the excerpts folder, or a dated
        recording in the recordings folder. */
    static bool isTemporaryImportFile (const juce::File& file);
    /** The import job's work, on a pool thread: expands, decodes and probes the
        paths. progress is told after every file (and every decoded block); false
        ends the work at once, with no rows, and the temporary files it made are
        removed while keepTidying (when given) says so. */
    static AddFilesResult runImportJob (const ImportJob& job, const LibraryStore& store,
                                        const ImportProgress& progress,
                                        const std::function<bool()>& keepTidying = {});

    //==============================================================================
    // Deleting tracks
    // (commitDeleteTracks makes no track current through unloadCurrentTrack when the current one goes)
    void requestDeleteTracks (const std::set<juce::Uuid>& ids);
    void commitDeleteTracks();
    void requestDeleteNote (const Lick& note);
    void commitDeleteNote();

    //==============================================================================
    // Making a track from the selection
    bool canMakeTrackFromSelection (double a, double b) const;
    void makeTrackFromSelection (double a, double b);

    //==============================================================================
    // Track and note selection
    void selectSingleTrack (const juce::Uuid& id);
    void toggleTrackSelected (const juce::Uuid& id);
    void extendTrackSelection (const juce::Uuid& id);
    std::set<juce::Uuid> trackIdsForAction (const juce::Uuid& id) const;
    std::vector<juce::Uuid> trackIdsForActionInOrder (const juce::Uuid& id) const;
    void selectAdjacentTrack (int delta);
    void playTrack (const juce::Uuid& id);
    void selectTrackIfNotCurrent (const juce::Uuid& id);
    void selectSingleNote (const Lick& note);
    void toggleNoteSelected (const juce::Uuid& id);
    void extendNoteSelection (const juce::Uuid& id);
    void extendNoteSelection (const Lick& note);
    std::set<juce::Uuid> noteIdsForAction (const juce::Uuid& id) const;
    void selectAdjacentNote (int delta);
    void playNoteOfTrack (const juce::Uuid& trackId, const juce::Uuid& noteId);
    bool isNotePlaying (const juce::Uuid& trackId, const juce::Uuid& noteId) const;

    //==============================================================================
    // Track groups
    void requestNewTrackGroup (const std::set<juce::Uuid>& ids);
    void requestRenameTrackGroup (const ItemGroup& group);
    void commitTrackGroupName();
    void removeTracksFromGroups (const std::set<juce::Uuid>& ids);
    void ungroupTrackGroup (const juce::Uuid& groupId);
    void toggleTrackGroupCollapsed (const juce::Uuid& groupId);
    void setTrackGroupColorLabel (int colour, const juce::Uuid& groupId);
    void moveTrackGroup (const juce::Uuid& groupId, const std::optional<juce::Uuid>& beforeGroupId);
    void moveTracks (const std::vector<juce::Uuid>& ids, const std::optional<juce::Uuid>& beforeTrackId,
                     const std::optional<juce::Uuid>& targetGroupId);
    void sortTracks (int key);

    //==============================================================================
    // Note groups
    void requestNewNoteGroup (const std::set<juce::Uuid>& noteIds);
    void requestRenameNoteGroup (const ItemGroup& group);
    void commitNoteGroupName();
    void removeNotesFromGroups (const std::set<juce::Uuid>& noteIds);
    void addNotesToGroup (const std::set<juce::Uuid>& noteIds, const juce::Uuid& groupId);
    void ungroupNoteGroup (const juce::Uuid& groupId);
    void toggleNoteGroupCollapsed (const juce::Uuid& groupId);
    void setNoteGroupColorLabel (int colour, const juce::Uuid& groupId);

    //==============================================================================
    // Notes
    bool canAddNote() const;
    void requestAddNote();
    void requestEditNote (const Lick& note);
    void commitNotePrompt();
    void deleteNote (const Lick& note);
    void clearNotes();
    void clearAll();
    void setNoteLoopFromLoop (const Lick& note);
    bool canSetNoteLoopFromLoop (const Lick& note) const;
    void playNote (const Lick& note);
    void setNoteColorLabel (int colour, const juce::Uuid& noteId);
    void setNotesColorLabel (int colour, const std::set<juce::Uuid>& noteIds);

    //==============================================================================
    // Track information
    void requestEditTrackInfo (const Track& track);
    void commitTrackInfo();
    void setTrackColorLabel (int colour, const juce::Uuid& trackId);
    void setTracksColorLabel (int colour, const std::set<juce::Uuid>& trackIds);

    //==============================================================================
    // Markers
    void addMarkerAtPlayhead();
    void deleteMarker (const Marker& marker);
    void deleteMarker (const juce::Uuid& markerId);
    void deleteMarkerNearestPlayhead();
    void clearMarkers();
    void jumpToMarker (int number);
    void moveMarker (const juce::Uuid& markerId, double seconds);
    void dragMarker (const juce::Uuid& markerId, double seconds);
    void finishMarkerDrag();

    //==============================================================================
    // Notes-viewer state
    void setNotesViewerOpen (bool open);
    void setNotesViewerArrangement (int value);
    void openNoteInPlayer (const juce::Uuid& trackId, const Lick& note);

    //==============================================================================
    // Changes the views ask for. Each checks its value once, here, and sends the
    // change message only when something changed, so that a click that changes
    // nothing repaints nothing.

    /** Both parts of the transposition at once, clamped as setSemitones and setCents do. */
    void setPitch (int newSemitones, int newCents);
    void setCheatSheetVisible (bool visible);
    void setFocusedEqBand (std::optional<int> bandId);
    /** The track's video cannot be shown: the overlay stays away until the next track. */
    void dismissVideo();
    void setSelectedTrackIds (std::set<juce::Uuid> ids);
    void setSelectedNoteIds (std::set<juce::Uuid> ids);
    /** A notice without a lifetime: it stays until another one takes its place. */
    void showInfoMessageUntilReplaced (const juce::String& text);

    // The sheets' Save with what was typed (the ids stay those of the pending
    // prompt), and their Cancel, which empties the prompt's slot.
    void commitTrackInfo (const TrackInfoPrompt& edited);
    void commitNotePrompt (const juce::String& name, const juce::String& tagsText);
    void commitTrackGroupName (const juce::String& name);
    void commitNoteGroupName (const juce::String& name);
    void cancelTrackInfo();
    void cancelNotePrompt();
    void cancelTrackGroupName();
    void cancelNoteGroupName();
    void cancelDeleteTracks();
    void cancelDeleteNote();

    //==============================================================================
    // Web import

    //==============================================================================
    // Fields. Views read them directly and change them only through the operations
    // above.

    // Current track and playback
    std::optional<juce::Uuid> currentTrackId;
    bool playing = false;
    double speed = 1.0;
    int semitones = 0;
    int cents = 0;
    std::optional<double> loopA;
    std::optional<double> loopB;
    bool loopEnabled = false;
    bool monoSum = false;
    double channelBlend = 0.0;

    // Search texts, overview and waveform
    juce::String trackSearchText;
    juce::String noteSearchText;
    std::optional<PeakOverview> peakOverview;
    std::shared_ptr<WaveformPyramid> waveform;

    // Pending prompts and notices
    std::optional<std::set<juce::Uuid>> pendingDeleteTracks;
    bool cheatSheetVisible = false;
    std::optional<juce::String> infoMessage;
    bool busy = false;
    std::optional<std::vector<AddedFile>> importReview;
    /** Set while file imports read, once they have run long enough to be seen. */
    std::optional<ImportReading> importReading;
    std::optional<TrackInfoPrompt> trackInfoPrompt;
    std::optional<GroupNamePrompt> trackGroupNamePrompt;
    std::optional<GroupNamePrompt> noteGroupNamePrompt;
    std::optional<NotePrompt> notePrompt;
    std::optional<Lick> pendingDeleteNote;
    bool videoDismissed = false;

    // Notes viewer settings, analysis display and key strip
    double notesViewerSpeed = 1.0;
    bool notesViewerMonoSum = false;
    int notesViewerArrangement = 0;
    std::optional<PitchProfile> displayedProfile;
    std::optional<int> focusedEqBand;

    // Selections
    std::set<juce::Uuid> selectedTrackIds;
    std::optional<juce::Uuid> trackSelectionAnchor;
    std::set<juce::Uuid> selectedNoteIds;
    std::optional<juce::Uuid> noteSelectionAnchor;
    std::optional<juce::Uuid> currentNoteId;

    // View window and drags
    bool selectionDragActive = false;
    double zoomStart = 0.0;
    double zoomLength = 0.0;
    std::optional<double> selectionDragStart;
    std::optional<double> selectionDragEnd;
    std::optional<MarkerDrag> markerDrag;

    // Library, jobs and web import
    std::set<juce::Uuid> tracksWithMissingMedia;
    /** Counts scans for missing media, so that a late one is not shown. */
    int missingMediaScans = 0;
    juce::String importSheetTitle;
    juce::String busyStatus;
    double busyProgress = -1.0;
    std::optional<LinkToolPrompt> linkToolPrompt;
    std::optional<juce::File> chosenYtDlpFile;
    mutable ContentRangeCache contentRangeCache;

    // Owned parts
    std::unique_ptr<LibraryStore> store;
    AudioEngine engine;
    SystemAudioRecorder recorder;
    std::optional<juce::Uuid> trackBeforeRecording;
    std::vector<UndoEntry> undoStack;
    TonePlayer tonePlayer { engine }; // mixed into the engine's output, so made after it
    juce::ThreadPool pool { 2 };
    /** Orders the model's own jobs on the pool: the current track's work first. */
    ModelJobQueue jobQueue { pool };
    juce::ListenerList<Listener> listeners;

    // Transport and document mirrors
    double position = 0.0;
    std::optional<double> playStart;
    double volume = 0.8;
    bool darkMode = false;
    bool notesPanelVisible = false;
    bool eqPanelVisible = false;
    bool keyboardVisible = false;
    bool heatmapEnabled = true;
    bool stopPausesInPlace = false;
    bool videoVisible = false;
    VideoFrameLayout videoFrame;

    // Notes viewer, key strip, analysis
    bool notesViewerOpen = false;
    bool restoringFromNotesViewer = false;
    std::optional<ViewerSnapshot> viewerSnapshot;
    double keyStripScroll = 0.0;
    double keyStripMaxScroll = 0.0;
    std::optional<PitchProfile> analysedProfile;

    // Counters and job state
    int tickCount = 0;
    const std::shared_ptr<JobContext> jobContext = std::make_shared<JobContext>();
    std::atomic<int>& trackGeneration = jobContext->trackGeneration;
    std::atomic<int>& analysisGeneration = jobContext->analysisGeneration;
    std::atomic<int>& peaksGeneration = jobContext->peaksGeneration;
    std::atomic<int>& importGeneration = jobContext->importGeneration;
    std::atomic<bool>& cancelRequested = jobContext->cancelRequested;
    bool linkImportBusy = false;
    int linkFailureCount = 0;
    std::unique_ptr<juce::FileChooser> importChooser;

    // Other names the views use for the same fields
    std::optional<std::set<juce::Uuid>>& deleteTracksPrompt = pendingDeleteTracks;
    std::optional<Lick>& deleteNotePrompt = pendingDeleteNote;
    std::shared_ptr<WaveformPyramid>& waveformPyramid = waveform;
    double& keyStripScrollMax = keyStripMaxScroll;
    double& viewerSpeed = notesViewerSpeed;
    bool& viewerMono = notesViewerMonoSum;
    juce::String& busyText = busyStatus;
    std::atomic<bool>& linkImportCancelled = cancelRequested;
    std::atomic<bool>& toolDownloadCancelled = jobContext->toolDownloadCancelled;

private:
    /** Set by openOutputAhead: each track loaded opens the output ahead. */
    bool outputOpenedAhead = false;

    static std::unique_ptr<LibraryStore> makeDefaultStore (const Options& options);
    void notifyPosition();
    void notifyState();
    void showMissingMedia (std::set<juce::Uuid> missing);
    /** The engine gets the model's speed, pitch, channel settings, loop, bands and volume. */
    void applySettingsToEngine (const Track& track);
    void handLoopToEngine();
    /** Makes the note current and loops over it from its start. */
    void loopOverNote (const Lick& note);
    std::pair<double, double> trimmedRange() const;
    void addOverviewJob (std::shared_ptr<OverviewWork> work, ModelJobQueue::Priority priority);
    /** A stopped overview goes on as background work unless it was dropped meanwhile. */
    void resumeOverviewWork (std::shared_ptr<OverviewWork> work);
    /** Keeps every overview in the making told whether its track is in the library. */
    void updateOverviewWork();
    void deliverPeakOverview (const OverviewWork& work, PeakOverview overview);
    void deliverWaveform (int generation, const juce::Uuid& trackId, std::shared_ptr<WaveformPyramid> pyramid);
    void deliverLoopAnalysis (int generation, const juce::Uuid& trackId, PitchProfile profile);
    void startLoopAnalysisJob (int generation, const juce::Uuid& trackId, juce::File media, double a, double b,
                               std::vector<EqBand> bands);
    /** Runs the on-drop functions of what is left on the undo stack, oldest first. */
    void dropRemainingUndoEntries();

    // Recording, importing and deleting
    /** Stops a running recording and keeps its file for the next start. */
    void keepRecordingAtShutdown();
    void startRecordingSaveJob (const std::vector<juce::String>& recordings);
    void importJobStarted();
    void importJobFinished();
    void finishImport (AddFilesResult result, const juce::String& sheetTitle, int cancelsAtStart);
    void showImportReading (const ImportReading& reading, int cancelsAtStart);
    /** removeExcerptFiles, on the pool when there are more rows than a few. */
    void disposeOfTemporaries (std::vector<AddedFile> rows);
    void offerRows (std::vector<AddedFile> rows, const juce::String& sheetTitle);
    void finishExcerpt (const juce::String& error, AddFilesResult result, const Track& source,
                        const juce::String& passage, const juce::File& excerpt);
    void disposeOfDeletedTracks (int deletionSerial);
    void disposeOfSavedDeletions();
    void deleteNoteOfTrack (const juce::Uuid& trackId, const Lick& note);
    void finishCommit (const std::vector<AddedFile>& rows, std::vector<MediaCopy> copies);
    /** True, with the reason as a notice, when nothing may be added to the library. */
    bool refuseWhileSavingBlocked();
    /** The position into the current track, without a save of its own. */
    void writePositionQuietly (std::optional<double> seconds = std::nullopt);
    /** Loop ends copied from a track kept within [0, length]; a loop left too short goes. */
    void clampLoopTo (double length);
    /** The ids of filteredTracks, without copying a track. */
    std::vector<juce::Uuid> filteredTrackIds() const;
    /** Calls visit (group, nullptr) for each header row and visit (group or null,
        track) for each track row of trackListEntries, in row order. */
    template <typename Visit> void forEachListedTrack (Visit&& visit) const;
    /** Range selection over a listed order, from the anchor (or the fallback) to id. */
    static std::optional<std::set<juce::Uuid>> rangeBetween (const std::vector<juce::Uuid>& order,
                                                             std::optional<juce::Uuid> from, const juce::Uuid& to);

    const Options options;

    /** The start-up look through "Media" for what cut-off imports left: run
        once, on the pool after the start or by the first copy into "Media",
        whichever comes first (it would take a copy begun before it for one). */
    struct LeftoverMediaSweep
    {
        explicit LeftoverMediaSweep (LeftoverMediaRemoval prepared) : removal (std::move (prepared)) {}
        /** Any thread; a second caller waits until the first has finished. */
        void runOnce()
        {
            std::call_once (done, [this] { removal.run(); });
        }

        const LeftoverMediaRemoval removal;
        std::once_flag done;
    };
    std::shared_ptr<LeftoverMediaSweep> leftoverMediaSweep;

    /** Clears the notice when its lifetime is over. */
    struct InfoMessageExpiry : juce::Timer
    {
        explicit InfoMessageExpiry (PlayerModel& owner) : model (owner) {}
        void timerCallback() override;
        PlayerModel& model;
    };
    InfoMessageExpiry infoMessageExpiry { *this };

    /** Tries a failed save again until one reaches the disk (space may come
        back at any time), so no edit waits for the next one to be kept. */
    struct SaveRetry : juce::Timer
    {
        explicit SaveRetry (PlayerModel& owner) : model (owner) {}
        void timerCallback() override;
        PlayerModel& model;
    };
    SaveRetry saveRetry { *this };

    /** The user was told this run why the tools folder is not used. */
    bool toolsFolderRefusalShown = false;
    void retryFailedSave();

    /** Starts the loop analysis once the loop has been left alone for the delay. */
    struct LoopAnalysisDelay : juce::Timer
    {
        void timerCallback() override;
        std::function<void()> start;
    };
    LoopAnalysisDelay loopAnalysisDelay;

    /** The track whose file the engine holds; empty when it holds none of ours. */
    std::optional<juce::Uuid> loadedTrackId;
    /** Counts every overview assigned to peakOverview, for the trimmed-range cache. */
    int peakOverviewSerial = 0;
    /** The overviews being made or waiting to go on, by track. */
    std::map<juce::Uuid, std::shared_ptr<OverviewWork>> overviewWork;

    /** Imports, excerpts and recording saves still running; busy while any is. */
    int importJobsRunning = 0;
    /** The file imports among them, which the import sheet's Cancel stops. */
    int fileImportsRunning = 0;
    /** File names the store could not copy during the current commit. */
    std::vector<juce::String> filesNotCopiedInCommit;
    /** Tracks of deletions still on the undo stack, whose files stay in use. */
    struct HeldDeletion
    {
        int serial = 0;
        /** The store's edit count just after the removal: a save of it or later lacks the tracks. */
        std::uint64_t editSerial = 0;
        std::vector<Track> tracks;
    };
    std::vector<HeldDeletion> deletionsOnUndoStack;
    /** Deletions that can no longer be undone, whose files wait for a save without them. */
    std::vector<HeldDeletion> deletionsAwaitingSave;
    int nextDeletionSerial = 0;

    /** The track of pendingDeleteNote, found when the deletion was asked for. */
    std::optional<juce::Uuid> pendingDeleteNoteTrack;
    /** The notice that comes back after passing ones, until dismissed. */
    std::optional<juce::String> lastingInfoMessage;
    /** Position writes while playing since the position was last saved. */
    int positionWritesSinceSave = 0;

    /** Whether the current track's video file is there, asked of the disk once per track and name. */
    struct VideoPresence
    {
        bool known = false;
        juce::Uuid trackId;
        juce::String fileName;
        bool present = false;
    };
    mutable VideoPresence currentVideo;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlayerModel)
    JUCE_DECLARE_NON_COPYABLE (PlayerModel)
};

} // namespace tarnwick
