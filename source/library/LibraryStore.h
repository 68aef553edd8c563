#pragma once

#include "library/AudioFileInfo.h"
#include "library/LibraryDocument.h"
#include "library/LibraryFolders.h"
#include "library/Progress.h"

#include <juce_events/juce_events.h>

#include <functional>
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

/** The running program's one library: the document and everything on disk that
    belongs to it (the root with "Media", "Waveforms", "library.json" and its
    once-per-run backup "library.json.bak").

    Every change to the document goes through the edits below; each schedules
    the save (or saves at once) and then tells the listeners. A run of edits is
    saved once, one save delay after the last of them, but never later than
    `longestSaveDelaySeconds` after the first edit that was not yet saved. A
    "library.json" that exists but cannot be read is never written over during
    the run; a save that cannot be written completely leaves the previous file
    in place and is reported to the listeners.

    Owned by the player model. Message thread only, except `inspectFiles` and
    the `probe` it calls, which run on pool threads and touch no document state. */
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
    };

    /** Makes the folders and reads "library.json"; never throws for a missing or
        bad file. */
    explicit LibraryStore (Options options);
    /** The store of the default root, with the default options. */
    LibraryStore();
    /** A pending save is dropped: whoever owns the store saves at shut-down. */
    ~LibraryStore() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const LibraryDocument& document() const noexcept { return libraryDocument; }
    const juce::File& root() const noexcept { return libraryRoot; }
    const juce::File& rootFolder() const noexcept { return libraryRoot; }

    /** Writes the document now. True when "library.json" now holds it; false when
        saving is blocked for the run or the file could not be written completely
        (the listeners then hear librarySaveFailed). */
    bool saveNow();
    /** Saves after the save delay, or at once when the delay is ≤ 0. */
    void scheduleSave();
    /** True when "library.json" existed but could not be read at start-up, so
        nothing is written over it this run. */
    bool isSavingBlocked() const noexcept { return savingBlocked; }
    /** Why the last save failed; empty when it succeeded or none was tried. */
    const juce::String& saveProblem() const noexcept { return lastSaveProblem; }
    /** True while an edit waits for its save. */
    bool hasUnsavedChanges() const noexcept { return firstUnsavedEditMs.has_value(); }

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
    /** Valid until the next edit that adds, removes or reorders tracks. */
    Track* findTrack (const juce::Uuid& trackId);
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

    // Track groups.
    /** A new group of those tracks (taken out of every other group), or nothing
        when no id names a track. */
    std::optional<ItemGroup> createGroup (const juce::String& name, const std::set<juce::Uuid>& trackIds);
    void removeGroup (const juce::Uuid& groupId);
    /** Moves the group before `before`, or to the end when that names no group. */
    void moveGroup (const juce::Uuid& groupId, const std::optional<juce::Uuid>& before);
    /** The drop of dragged tracks: before the track `before` (or at the end), at
        the end of the members of `targetGroup`, or out of every group when no
        target is given. */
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
        appends a track per copied row; saves at once. Returns the new tracks. */
    std::vector<Track> addFiles (const std::vector<AddedFile>& rows);
    /** "Media" / name, or the first of name-2, name-3, … (before the extension)
        that does not exist. Nothing is reserved. */
    juce::File uniqueMediaFile (const juce::String& fileName) const;

    void timerCallback() override;

private:
    void load();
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
    bool backupMade = false;
    std::optional<double> firstUnsavedEditMs;
    double lastEditMs = 0.0;
    juce::String lastSaveProblem;
    juce::ListenerList<Listener> listeners;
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
