#include "library/LibraryStore.h"

#include "library/LibraryJson.h"
#include "platform/FileReplacement.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
constexpr const char* documentFileName = "library.json";

/** "library.unreadable-" + the local time in ISO 8601 with ":" as "-" + ".json". */
juce::String unreadableCopyName()
{
    return "library.unreadable-" + juce::Time::getCurrentTime().toISO8601 (true).replaceCharacter (':', '-') +
           ".json";
}
} // namespace

LibraryStore::LibraryStore (Options options)
    : saveDelaySeconds (options.saveDelaySeconds), longestSaveDelaySeconds (options.longestSaveDelaySeconds),
      probe (options.probe ? std::move (options.probe) : probeAudioFile)
{
    libraryRoot = options.root ? *options.root : defaultLibraryRootFolder();

    // Only the default root may take over the former folder: a root chosen on
    // purpose is used as it is.
    if (!options.root)
        takeOverFormerLibraryFolder (libraryRoot);

    mediaFolder().createDirectory();
    waveformsFolder().createDirectory();
    load();
}

LibraryStore::LibraryStore() : LibraryStore (Options{})
{
}

LibraryStore::~LibraryStore()
{
    stopTimer();
}

void LibraryStore::addListener (Listener* listener)
{
    listeners.add (listener);
}

void LibraryStore::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// GCC 12 takes the iterator that JUCE's listener list registers for the length
// of a call (and removes again before returning) for a dangling pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
void LibraryStore::callListeners (const std::function<void (Listener&)>& call)
{
    listeners.call ([&call] (Listener& listener) { call (listener); });
}
#pragma GCC diagnostic pop

//==============================================================================
void LibraryStore::load()
{
    const auto file = libraryRoot.getChildFile (documentFileName);

    if (!file.existsAsFile())
        return;

    juce::MemoryBlock bytes;

    if (!file.loadFileAsData (bytes))
    {
        savingBlocked = true;
        return;
    }

    if (auto parsed = parseLibraryJsonText ({static_cast<const char*> (bytes.getData()), bytes.getSize()}))
    {
        libraryDocument = std::move (*parsed);
        return;
    }

    // Kept aside for the user, and never written over this run: the next start
    // tries the file again.
    savingBlocked = true;
    file.copyFileTo (libraryRoot.getChildFile (unreadableCopyName()));
}

bool LibraryStore::saveNow()
{
    stopTimer();

    if (savingBlocked)
    {
        firstUnsavedEditMs.reset();
        return false;
    }

    const auto file = libraryRoot.getChildFile (documentFileName);

    if (!backupMade)
    {
        backupMade = true;

        if (file.existsAsFile())
        {
            const auto backup = libraryRoot.getChildFile ("library.json.bak");
            backup.deleteFile();
            file.copyFileTo (backup);
        }
    }

    // Line feeds only: the writer escapes every carriage return inside strings.
    const auto text = dumpLibraryJsonText (libraryDocument);

    const auto failure = platform::replaceFileAtomically (file, text.data(), text.size());

    if (failure.isEmpty())
    {
        firstUnsavedEditMs.reset();
        lastSaveProblem.clear();
        return true;
    }

    // The edits stay in memory; the next edit schedules another try, again
    // within the longest save delay from now.
    firstUnsavedEditMs = juce::Time::getMillisecondCounterHiRes();
    lastSaveProblem = "Couldn't save the library (" + failure +
                      "). Free some disk space or make the library folder writable; "
                      "your changes are kept and saved with the next change.";
    const auto message = lastSaveProblem;
    callListeners ([&message] (Listener& listener) { listener.librarySaveFailed (message); });
    return false;
}

void LibraryStore::scheduleSave()
{
    if (saveDelaySeconds <= 0.0)
    {
        saveNow();
        return;
    }

    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (!firstUnsavedEditMs)
        firstUnsavedEditMs = now;

    lastEditMs = now;
    startTimer (std::max (1, (int)(saveDueMs() - now)));
}

double LibraryStore::saveDueMs() const
{
    // Each edit restarts the quiet time, but never past the longest delay from
    // the first unsaved edit: playback writes the position every second, which
    // would otherwise put the save off for as long as the music plays.
    const auto quietMs = saveDelaySeconds * 1000.0;
    const auto first = firstUnsavedEditMs.value_or (lastEditMs);
    return std::min (lastEditMs + quietMs, first + std::max (longestSaveDelaySeconds * 1000.0, quietMs));
}

void LibraryStore::timerCallback()
{
    // The framework's timers may fire a little early after a restart; the
    // quiet time is kept by waiting out the rest.
    const auto remainingMs = saveDueMs() - juce::Time::getMillisecondCounterHiRes();

    if (firstUnsavedEditMs && remainingMs >= 1.0)
    {
        startTimer ((int)std::ceil (remainingMs));
        return;
    }

    saveNow();
}

void LibraryStore::notifyChanged()
{
    callListeners ([] (Listener& listener) { listener.libraryChanged(); });
}

void LibraryStore::saveAndNotify()
{
    scheduleSave();
    notifyChanged();
}

void LibraryStore::saveNowAndNotify()
{
    saveNow();
    notifyChanged();
}

//==============================================================================
juce::File LibraryStore::mediaFolder() const
{
    return libraryRoot.getChildFile ("Media");
}

juce::File LibraryStore::waveformsFolder() const
{
    return libraryRoot.getChildFile ("Waveforms");
}

juce::File LibraryStore::mediaFileFor (const Track& track) const
{
    return childFileNamed (mediaFolder(), track.fileName);
}

juce::File LibraryStore::videoFileFor (const Track& track) const
{
    if (track.videoFileName.isEmpty())
        return {};

    return childFileNamed (mediaFolder(), track.videoFileName);
}

juce::File LibraryStore::peaksFileFor (const juce::Uuid& trackId) const
{
    return waveformsFolder().getChildFile (trackId.toDashedString().toUpperCase() + ".peaks");
}

bool LibraryStore::hasMediaFile (const Track& track) const
{
    const auto file = mediaFileFor (track);
    return file != juce::File() && file.existsAsFile();
}

bool LibraryStore::hasVideoFile (const Track& track) const
{
    const auto file = videoFileFor (track);
    return file != juce::File() && file.existsAsFile();
}

} // namespace tarnwick
