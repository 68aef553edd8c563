#pragma once

#include "library/AudioFileInfo.h"
#include "library/LibraryDocument.h"
#include "library/LibraryFolders.h"
#include "library/LibraryWriter.h"
#include "library/Progress.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tarnwick
{
/** One file offered for naming on import. */
struct AddedFile
{
    /** Identifies the row while it is offered; the track made from it gets an id of its own. */
    juce::Uuid id;
    /** The audio file to copy: the user's file, or a decoded WAV in the temporary folder. */
    juce::String path;
    /** The video whose sound `path` holds; empty for plain audio. */
    juce::String videoPath;
    juce::String title;
    juce::String soloist;
    juce::String instrument;
    double duration = 0.0;
};

struct AddFilesResult
{
    /** The readable audio files, in the order they were collected. */
    std::vector<AddedFile> files;
    /** Names (with extension) of files that are not supported audio or could not be read. */
    std::vector<juce::String> skipped;
    /** Names of files offered whose sound could not be read to its end: what
        came before the damage is in the row. */
    std::vector<juce::String> readInPart;
};

/** Where copyIntoMedia put one row's files in "Media": the plain names, each
    empty when that file was not copied (a row without a video has none). They
    are temporary names until addCopiedFiles gives the copies their own. */
struct MediaCopy
{
    juce::String fileName;
    juce::String videoFileName;
    /** The video was asked for and could not be copied. */
    bool videoNotCopied = false;
};

/** A track taken out by removeTracks, with where it stood. */
struct RemovedTrack
{
    int index = 0;
    Track track;
};

/** What removeTracks took out, kept by the caller to undo it. */
struct TrackRemoval
{
    /** In former document order (ascending index). */
    std::vector<RemovedTrack> removed;
    /** Every track group as it was before the removal. */
    std::vector<ItemGroup> groupsBefore;
    std::optional<juce::Uuid> selectedBefore;
};

/** The part of LibraryStore::removeLeftoverMediaCopies that looks at "Media",
    with what it needs of the library taken when it was prepared. It touches no
    store state, so any thread may run it; but it must have run before the next
    copy into "Media" begins, or it may take that copy for a leftover. Files
    that reached "Media" after it was prepared (a test's, a recording's) are
    never taken for leftovers. */
class LeftoverMediaRemoval
{
public:
    void run() const;

private:
    friend class LibraryStore;
    juce::File media;
    /** Every file name and video file name the library's tracks hold. */
    std::vector<juce::String> namedFiles;
    /** When "library.json" was last written, before this run saved anything. */
    std::optional<juce::Time> lastSave;
    /** When it was prepared: only what was in "Media" by then can be a leftover. */
    std::chrono::system_clock::time_point preparedAt;
};

/** The running program's one library: the document and everything on disk that
    belongs to it (the root with "Media", "Waveforms", "library.json" and its
    once-per-run backup "library.json.bak").

    Every change to the document goes through the edits below; each schedules
    the save (or saves at once) and then tells the listeners. A run of edits is
    saved once, one save delay after the last of them, but never later than
    `longestSaveDelaySeconds` after the first edit that was not yet saved. A
    save takes a copy of the document (cheap: tracks share their lists) and a
    writer thread of the store's own turns it into text and replaces the file
    atomically, in order; the outcome comes back to the message thread, where
    a failure reaches the listeners and the previous file stays in place.

    Loading reads only a regular "library.json" of a library's size. A file
    that cannot be read is kept aside under a dated name ("library.unreadable-
    …"), the library is loaded from a readable "library.json.bak" or else
    starts empty, and saving goes on; `loadNotice` says what happened. Only
    when the file cannot be kept aside is saving blocked for the run. Stale
    temporary files of earlier saves are removed.

    Owned by the player model. Message thread only, except `inspectFiles` and
    the `probe` it calls, `copyIntoMedia` and `uniqueMediaFile`, which run on
    pool threads and touch no document state. */
class LibraryStore : public juce::Timer
{
public:
    struct Options
    {
        /** The library root; absent means the default root, which also allows the
            takeover of the former library folder. */
        std::optional<juce::File> root;
        /** Quiet time after the last edit before saving; ≤ 0 saves on every edit. */
        double saveDelaySeconds = 1.0;
        /** The longest an unsaved edit waits while further edits keep coming. */
        double longestSaveDelaySeconds = 5.0;
        /** Reads the facts of an audio file; an empty function means probeAudioFile. */
        std::function<std::optional<AudioFileInfo> (const juce::File&)> probe = probeAudioFile;
        /** Stands in for the atomic write of "library.json" (tests), on the writer's
            thread: empty on success, else what went wrong. */
        std::function<juce::String (const std::string& text)> writeDocument;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The document was edited; the listener sees the finished document. */
        virtual void libraryChanged() = 0;
        /** addFiles could not copy these files into "Media"; they got no track. */
        virtual void filesNotCopied (const std::vector<juce::String>& fileNames) = 0;
        /** A save failed and the previous "library.json" stays; `message` is a
            sentence for the user. The next save tries again. */
        virtual void librarySaveFailed (const juce::String& message) { juce::ignoreUnused (message); }
        /** A save reached the disk: every edit up to savedEditSerial() is there. */
        virtual void librarySaved() {}
    };

    /** Makes the folders and reads "library.json"; never throws for a missing or
        bad file. */
    explicit LibraryStore (Options options);
    /** The store of the default root, with the default options. */
    LibraryStore();
    /** Waits for the saves already started; one still waiting for its delay is
        dropped: whoever owns the store saves at shut-down. */
    ~LibraryStore() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const LibraryDocument& document() const noexcept
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return libraryDocument;
    }
    const juce::File& root() const noexcept { return libraryRoot; }
    const juce::File& rootFolder() const noexcept { return libraryRoot; }

    /** Saves the document now and waits until it is written. True when
        "library.json" now holds it; false when saving is blocked for the run or
        the file could not be written completely (the listeners then hear
        librarySaveFailed). Blocks the message thread for the whole write: for
        shut-down and tools. */
    bool saveNow();
    /** Takes a copy of the document now and leaves the writing to the writer
        thread; the outcome reaches the listeners later. */
    void beginSave();
    /** Saves after the save delay, or at once (and waits for it) when the delay is ≤ 0. */
    void scheduleSave();
    /** Waits until every save begun so far has ended and its outcome has
        reached the listeners; false when the last of them failed. */
    bool waitForSaves();
    /** True when "library.json" could not be read and could not be kept aside
        either, so nothing is written over it this run. */
    bool isSavingBlocked() const noexcept { return savingBlocked; }
    /** What loading found wrong with "library.json" and what it did about it,
        as a sentence for the user; empty when the library was read as it stood. */
    const juce::String& loadNotice() const noexcept { return loadProblem; }
    /** Why the last save failed; empty when it succeeded or none was tried. */
    const juce::String& saveProblem() const noexcept { return lastSaveProblem; }
    /** True while an edit (a position included) is not yet on disk. */
    bool hasUnsavedChanges() const noexcept { return changeSerial != writtenSerial; }
    /** Counts the edits of the run; a save holds every edit up to its count. */
    std::uint64_t editSerial() const noexcept { return changeSerial; }
    /** The edit count of the last save that reached the disk. */
    std::uint64_t savedEditSerial() const noexcept { return writtenSerial; }

    // The one place where a track's files are located. A file name that is not
    // a plain name (empty, ".", "..", or holding "/" or "\\") names no file: the
    // result is an empty File and the track counts as missing its media.
    juce::File mediaFolder() const;
    juce::File waveformsFolder() const;
    juce::File mediaFileFor (const Track& track) const;
    /** An empty File when the track has no video. */
    juce::File videoFileFor (const Track& track) const;
    /** "Waveforms" / upper-case dashed id + ".peaks". */
    juce::File peaksFileFor (const juce::Uuid& trackId) const;
    bool hasMediaFile (const Track& track) const;
    bool hasVideoFile (const Track& track) const;

    // Lookups: no save, no notification.
    /** Valid until the next edit that adds, removes or reorders tracks. A track
        is changed only through the edits below, never through this pointer. */
    Track* findTrack (const juce::Uuid& trackId);
    const Track* findTrack (const juce::Uuid& trackId) const;
    /** The first track group in document order that lists the track. */
    ItemGroup* findGroupOfTrack (const juce::Uuid& trackId);
    /** Copies of the group's tracks in document order. */
    std::vector<Track> tracksInGroup (const ItemGroup& group) const;
    std::vector<Track> ungroupedTracks() const;

    // In-place edits. updateTrack and updateGroup do nothing at all for an id
    // that names nothing.
    void updateTrack (const juce::Uuid& trackId, std::function<void (Track&)> edit);
    void updateGroup (const juce::Uuid& groupId, std::function<void (ItemGroup&)> edit);
    void updateDocument (std::function<void (LibraryDocument&)> edit);
    /** Writes the playhead position into the track without a save or a change
        message: it reaches the disk with the next save, which whoever plays
        the track asks for at pause, stop or a change of track. */
    void setLastPosition (const juce::Uuid& trackId, double seconds);

    // Track groups.
    /** A new group of those tracks (taken out of every other group), or nothing
        when no id names a track. */
    std::optional<ItemGroup> createGroup (const juce::String& name, const std::set<juce::Uuid>& trackIds);
    void removeGroup (const juce::Uuid& groupId);
    /** Moves the group before `before`, or to the end when that names no group. */
    void moveGroup (const juce::Uuid& groupId, const std::optional<juce::Uuid>& before);
    /** The drop of dragged tracks: before the track `before` (or at the end), at
        the end of the members of `targetGroup`, or out of every group when no
        target is given. Ids that name no track, and repeats, are passed over. */
    void moveTracks (const std::vector<juce::Uuid>& trackIds, std::optional<juce::Uuid> before,
                     const std::optional<juce::Uuid>& targetGroup);
    /** Stable ascending sort: 0 title, 1 soloist, 2 instrument, 3 duration; any
        other key leaves the order. */
    void sortTracks (int key);

    // Removal and its undo; both save at once.
    TrackRemoval removeTracks (const std::set<juce::Uuid>& trackIds);
    /** Puts the tracks back where they were and their ids back into the groups
        they were in (re-creating a group the removal emptied); every other group
        stays as it is now. */
    void restoreTracks (const TrackRemoval& removal);
    /** Sends the media and video copies of removed tracks to the trash (deleting
        them when that fails) and deletes their overviews, leaving every file that
        a track still in the library uses. No save, no notification. */
    void deleteUnusedFiles (const std::vector<Track>& removedTracks);
    /** Where the files in "Media" that the saved library may not name are listed:
        those of removed tracks until deleteUnusedFiles has dealt with them (while
        their removal can be undone, or its save is still to come), and copies
        addCopiedFiles took in until a save names them. A run cut off before then
        leaves them to the next start. */
    juce::File pendingMediaFile() const;

    // Note groups of one track, each through updateTrack.
    std::optional<ItemGroup> createNoteGroup (const juce::Uuid& trackId, const juce::String& name,
                                              const std::set<juce::Uuid>& noteIds);
    void addToNoteGroup (const juce::Uuid& trackId, const juce::Uuid& noteGroupId,
                         const std::set<juce::Uuid>& noteIds);
    void removeFromNoteGroups (const juce::Uuid& trackId, const std::set<juce::Uuid>& noteIds);
    void removeNoteGroup (const juce::Uuid& trackId, const juce::Uuid& noteGroupId);
    void updateNoteGroup (const juce::Uuid& trackId, const juce::Uuid& noteGroupId,
                          std::function<void (ItemGroup&)> edit);
    void removeLick (const juce::Uuid& trackId, const juce::Uuid& noteId);

    // Adding files.
    /** One row per readable audio file among the paths (folders expanded), the
        names of the others in `skipped`. Pool thread. `progress` is asked after
        each file; when it returns false the result is empty. */
    AddFilesResult inspectFiles (const std::vector<juce::String>& paths,
                                 const ProgressCallback& progress = {}) const;
    /** Copies each row's file (and video) into "Media" under a free name and
        appends a track per copied row; saves at once. Returns the new tracks.
        The same as copyIntoMedia followed by addCopiedFiles, on one thread. */
    std::vector<Track> addFiles (const std::vector<AddedFile>& rows);
    /** The copying half of addFiles, for a pool thread: each row's file (and
        video) copied into "Media" under a temporary name and flushed to the disk.
        `progress` is asked as the bytes go; when it answers false the copies
        made so far are removed and the result is empty. One entry per row. */
    std::vector<MediaCopy> copyIntoMedia (const std::vector<AddedFile>& rows,
                                          const ProgressCallback& progress = {}) const;
    /** The library half of addFiles, on the message thread: the copies renamed
        to free names made from their sources' (copies updated to them, or
        emptied where that failed), a track per row whose file was copied, the
        listeners told of the others, saved at once. */
    std::vector<Track> addCopiedFiles (const std::vector<AddedFile>& rows, std::vector<MediaCopy>& copies);
    /** Removes what cut-off imports left in "Media": every temporary copy, and
        every file that no track names and that arrived after the last save of
        "library.json"; and the files of removed tracks that a run cut off before
        it could deal with them, and the copies it took in but never saved
        (pendingMediaFile), when no track names them now.
        Never a file a track names, nor anything outside "Media".
        For start-up, once the library is loaded and before any import. */
    void removeLeftoverMediaCopies();
    /** removeLeftoverMediaCopies in two halves: the files of removed tracks and
        the copies never saved are dealt with now, and the look through "Media"
        is returned to be run, once, on a pool thread before any import copies. */
    LeftoverMediaRemoval prepareLeftoverMediaRemoval();

    /** The name a copy into "Media" has until the library takes it in: prefix,
        a new id, suffix. */
    static constexpr const char* temporaryCopyPrefix = ".copying-";
    static constexpr const char* temporaryCopySuffix = ".part";

    /** "Media" / name, or the first of name-2, name-3, … (before the extension)
        that does not exist. Nothing is reserved. */
    juce::File uniqueMediaFile (const juce::String& fileName, const std::set<juce::String>& alsoTaken = {}) const;

    void timerCallback() override;

private:
    /** What pendingMediaFile lists: removed tracks, and the names of copies taken
        in with the edit serial of the save that names them. */
    std::vector<Track> heldDeletions;
    std::vector<std::pair<juce::String, std::uint64_t>> arrivingCopies;
    void writePendingMedia();
    void disposeOfMediaPendingAtAnEarlierRun();
    void forgetArrivalsSaved();

    void load();
    void removeStaleTemporaryFiles();
    juce::String keepAside (const juce::File& file, const std::string* bytes, const juce::File& kept);
    void takeSaveResults();
    void markEdited();
    void saveAndNotify();
    void saveNowAndNotify();
    void notifyChanged();
    double saveDueMs() const;
    void callListeners (const std::function<void (Listener&)>& call);
    void takeIdsOutOfGroups (const std::set<juce::Uuid>& ids);
    void dropEmptyGroups();

    LibraryDocument libraryDocument;
    juce::File libraryRoot;
    double saveDelaySeconds;
    double longestSaveDelaySeconds;
    std::function<std::optional<AudioFileInfo> (const juce::File&)> probe;
    bool savingBlocked = false;
    /** False when "library.json" is missing or was kept aside: nothing of it may
        become the backup. */
    bool backupWanted = true;
    juce::String loadProblem;
    std::optional<double> firstUnsavedEditMs;
    double lastEditMs = 0.0;
    juce::String lastSaveProblem;
    std::uint64_t changeSerial = 0;
    /** The writer's number of the last save begun; 0 before the first. */
    std::uint64_t lastTicket = 0;
    std::uint64_t writtenSerial = 0;
    juce::ListenerList<Listener> listeners;

    /** Brings the writer's results to the message thread. */
    struct ResultDelivery : juce::AsyncUpdater
    {
        explicit ResultDelivery (LibraryStore& owner) : store (owner) {}
        void handleAsyncUpdate() override { store.takeSaveResults(); }
        LibraryStore& store;
    };
    ResultDelivery resultDelivery{*this};
    std::function<juce::String (const std::string&)> writeDocument;
    /** Made after loading, and destroyed first, so its last save still finds the store whole. */
    std::unique_ptr<LibraryWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (LibraryStore)
};

// The order in which the notes panel lists a track's notes.
/** The track's notes that the group lists, in track order, then stable-sorted by start. */
std::vector<Lick> licksInGroup (const ItemGroup& noteGroup, const Track& track);
/** The notes no note group of the track lists, in track order, then stable-sorted by start. */
std::vector<Lick> ungroupedLicks (const Track& track);
/** The track's note groups, stable-sorted by the start of their earliest note;
    a group without any existing note sorts last. */
std::vector<ItemGroup> noteGroupsInOrder (const Track& track);

} // namespace tarnwick
