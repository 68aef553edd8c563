#include "library/LibraryStore.h"

#include "library/LibraryJson.h"
#include "library/LibraryReadAhead.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFiles.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
constexpr const char* documentFileName = "library.json";
constexpr const char* backupFileName = "library.json.bak";
constexpr const char* pendingMediaFileName = "pending-media.json";

/** Far above any real library (5,000 tracks with twenty notes each take 41 MB):
    anything larger is not a library, and is never read whole. */
constexpr size_t largestLibraryBytes = (size_t)512 << 20;

/** Above this an unreadable file is moved aside rather than copied. */
constexpr size_t largestCopiedAsideBytes = (size_t)64 << 20;

/** "library.unreadable-" + the local time in ISO 8601 with ":" as "-" + ".json",
    with "-2", "-3", … before ".json" when that name is taken. */
juce::File unreadableCopyFor (const juce::File& root)
{
    const auto stem =
        "library.unreadable-" + juce::Time::getCurrentTime().toISO8601 (true).replaceCharacter (':', '-');
    auto candidate = root.getChildFile (stem + ".json");

    for (int number = 2; platform::somethingIsAt (candidate) && number < 1000; ++number)
        candidate = root.getChildFile (stem + "-" + juce::String (number) + ".json");

    return candidate;
}

struct ReadDocument
{
    platform::RegularFileRead::Outcome outcome = platform::RegularFileRead::Outcome::missing;
    std::optional<LibraryDocument> document;
    std::string bytes;
    juce::String problem;
};

ReadDocument readDocumentFile (const juce::File& file)
{
    auto read = platform::readRegularFile (file, largestLibraryBytes, libraryTextPadding);
    ReadDocument result;
    result.outcome = read.outcome;
    result.problem = read.problem;

    if (read.outcome == platform::RegularFileRead::Outcome::read)
    {
        const auto padded = read.bytes.capacity() >= read.bytes.size() + libraryTextPadding;
        result.document = readLibraryText (read.bytes, LibraryJsonParser::fast, padded).document;
        result.bytes = std::move (read.bytes);
    }

    return result;
}
} // namespace

LibraryStore::LibraryStore (Options options)
    : saveDelaySeconds (options.saveDelaySeconds), longestSaveDelaySeconds (options.longestSaveDelaySeconds),
      probe (options.probe ? std::move (options.probe) : probeAudioFile),
      writeDocument (std::move (options.writeDocument))
{
    JUCE_ASSERT_MESSAGE_THREAD
    libraryRoot = options.root ? *options.root : defaultLibraryRootFolder();

    // Only the default root may take over the former folder: a root chosen on
    // purpose is used as it is.
    if (!options.root)
        takeOverFormerLibraryFolder (libraryRoot);

    mediaFolder().createDirectory();
    waveformsFolder().createDirectory();
    load();

    writer = std::make_unique<LibraryWriter> (
        libraryRoot.getChildFile (documentFileName), libraryRoot.getChildFile (backupFileName), backupWanted,
        [this] { resultDelivery.triggerAsyncUpdate(); }, writeDocument);

    // A library recovered at loading replaces the unreadable file with the next save.
    if (hasUnsavedChanges() && !savingBlocked)
        scheduleSave();
}

LibraryStore::LibraryStore() : LibraryStore (Options{})
{
}

LibraryStore::~LibraryStore()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    writer.reset();
    resultDelivery.cancelPendingUpdate();
}

void LibraryStore::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.add (listener);
}

void LibraryStore::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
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
    using Outcome = platform::RegularFileRead::Outcome;

    removeStaleTemporaryFiles();

    if (auto early = takeLibraryReadAhead (libraryRoot))
    {
        libraryDocument = std::move (*early);
        return;
    }

    const auto file = libraryRoot.getChildFile (documentFileName);
    auto main = readDocumentFile (file);

    if (main.document)
    {
        libraryDocument = std::move (*main.document);
        return;
    }

    const auto fromBackup = [this]
    {
        auto backup = readDocumentFile (libraryRoot.getChildFile (backupFileName));

        if (!backup.document)
            return false;

        libraryDocument = std::move (*backup.document);
        return true;
    };

    // Nothing at all is a new library; a readable backup means the file was lost.
    if (main.outcome == Outcome::missing)
    {
        backupWanted = false;

        if (fromBackup())
        {
            loadProblem = "library.json was missing: the library comes from its backup, library.json.bak.";
            markEdited();
        }
        else if (platform::somethingIsAt (libraryRoot.getChildFile (backupFileName)))
        {
            loadProblem =
                "library.json was missing and its backup could not be read: the library starts empty.";
        }

        return;
    }

    // The unreadable file is kept for the user and is never the backup; the
    // backup it would have replaced is what the library comes from.
    backupWanted = false;
    const auto kept = unreadableCopyFor (libraryRoot);
    const auto copied = main.outcome == Outcome::read && main.bytes.size() <= largestCopiedAsideBytes;
    const auto problem = keepAside (file, copied ? &main.bytes : nullptr, kept);
    const auto loaded = fromBackup();
    const juce::String outcome (loaded ? "the library comes from its backup" : "the library starts empty");

    if (problem.isNotEmpty())
    {
        savingBlocked = true;
        loadProblem = "library.json could not be read nor kept aside (" + problem + "): " + outcome +
                      ", but nothing is saved and no files can be added. Free some disk space or make the "
                      "library folder writable, then start Tarnwick again.";
        return;
    }

    markEdited();
    // What happened first: the name of the kept copy is long.
    loadProblem =
        "library.json could not be read: " + outcome + ". The file is kept as " + kept.getFileName() + ".";
}

juce::String LibraryStore::keepAside (const juce::File& file, const std::string* bytes,
                                      const juce::File& kept)
{
    // A file of a library's size is copied and checked, so "library.json" stays
    // as it is until a save replaces it; anything else (large, a FIFO, a device,
    // a link to one, a file that cannot be read) is renamed, which moves the
    // entry itself and reads nothing, so it is never met again.
    if (bytes == nullptr)
        return platform::renameWithoutReplacing (file, kept);

    if (const auto failure = platform::replaceFileAtomically (kept, bytes->data(), bytes->size());
        failure.isNotEmpty())
        return failure;

    const auto check = platform::readRegularFile (kept, bytes->size());

    if (check.outcome == platform::RegularFileRead::Outcome::read && check.bytes == *bytes)
        return {};

    kept.deleteFile();
    return check.problem.isNotEmpty() ? check.problem : juce::String ("the copy did not read back the same");
}

void LibraryStore::removeStaleTemporaryFiles()
{
    // A save that was killed leaves the temporary file it was writing, as large
    // as the library, beside its target.
    const auto removeBeside = [] (const juce::File& target)
    { platform::removeUnfinishedReplacements (target.getParentDirectory(), target.getFileName()); };

    for (const auto* name : {documentFileName, backupFileName, pendingMediaFileName})
    {
        const auto file = libraryRoot.getChildFile (name);
        removeBeside (file);

        // Saves write through a link, beside the file it leads to.
        if (file.isSymbolicLink())
            if (const auto target = file.getLinkedTarget(); target != file)
                removeBeside (target);
    }

    for (const auto& entry :
         juce::RangedDirectoryIterator (libraryRoot, false, "library.unreadable-*.tmp-*",
                                        juce::File::findFiles | juce::File::ignoreHiddenFiles))
        entry.getFile().deleteFile();
}

//==============================================================================
bool LibraryStore::saveNow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    beginSave();
    return waitForSaves();
}

void LibraryStore::beginSave()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    firstUnsavedEditMs.reset();

    if (savingBlocked)
        return;

    // The copy is all the message thread pays: the writer does the rest.
    lastTicket = writer->write (libraryDocument, changeSerial);
}

bool LibraryStore::waitForSaves()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (savingBlocked)
        return false;

    if (lastTicket == 0)
        return lastSaveProblem.isEmpty();

    const auto result = writer->waitFor (lastTicket);
    takeSaveResults();
    return result.failure.isEmpty();
}

void LibraryStore::takeSaveResults()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto results = writer != nullptr ? writer->takeResults() : std::vector<LibraryWriter::Result>();
    bool saved = false;

    for (const auto& result : results)
    {
        if (result.failure.isEmpty())
        {
            writtenSerial = std::max (writtenSerial, result.serial);
            lastSaveProblem.clear();
            saved = true;
            continue;
        }

        // The edits stay in memory; the next edit schedules another try, again
        // within the longest save delay from then.
        lastSaveProblem = "Couldn't save the library (" + result.failure +
                          "). Free some disk space or make the library folder writable; "
                          "your changes are kept and saved with the next change.";
        const auto message = lastSaveProblem;
        callListeners ([&message] (Listener& listener) { listener.librarySaveFailed (message); });
    }

    if (saved)
    {
        forgetArrivalsSaved();
        callListeners ([] (Listener& listener) { listener.librarySaved(); });
    }
}

void LibraryStore::scheduleSave()
{
    JUCE_ASSERT_MESSAGE_THREAD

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
    // the first unsaved edit, so a stream of edits cannot put the save off.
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

    beginSave();
}

void LibraryStore::markEdited()
{
    ++changeSerial;
}

void LibraryStore::notifyChanged()
{
    callListeners ([] (Listener& listener) { listener.libraryChanged(); });
}

void LibraryStore::saveAndNotify()
{
    markEdited();
    scheduleSave();
    notifyChanged();
}

void LibraryStore::saveNowAndNotify()
{
    markEdited();

    if (saveDelaySeconds <= 0.0)
        saveNow();
    else
        beginSave();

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
