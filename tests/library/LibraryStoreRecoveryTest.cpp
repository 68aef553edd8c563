/*
 * Checks that a LibraryStore loses no data when its files can't be read or written, and that its
 * background saves keep their order. On loading, the constructor moves or copies an unusable
 * library file aside, falls back on the backup and leaves a notice. On saving, beginSave hands the
 * text to a writer thread, while saveNow reports at once whether the write worked. The tests
 * prepare the folder before they build the store, and often build a second one to stand for the
 * next start.
 */
#include "library/LibraryJson.h"
#include "library/LibraryStore.h"
#include "support/FileSizeLimit.h"
#include "support/StoreFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick
{
using namespace tarnwick::test;

namespace
{
// Takes the bytes as UTF-8 without the guessing at encodings that loadFileAsString does, so texts
// compare exactly. A missing file gives an empty string.
juce::String fileText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

/** The text exactly, with line feeds as they are. */
void writeText (const juce::File& file, const juce::String& text)
{
    // JUCE would write "\r\n" by default, and the text read back would then differ. A failed
    // ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
}

LibraryDocument documentWith (const juce::String& title)
{
    LibraryDocument document;
    document.tracks.emplace_back (juce::Uuid(), title + ".wav", title, "", "", std::nullopt, 1.0);
    return document;
}

// Goes through updateDocument, so the store counts it as an edit to be saved, unlike a document
// built by hand. The audio file itself is never made.
void addTrackNamed (LibraryStore& store, const juce::String& title)
{
    store.updateDocument (
        [title] (LibraryDocument& document)
        { document.tracks.emplace_back (juce::Uuid(), title + ".wav", title, "", "", std::nullopt, 1.0); });
}

// Looks for folders as well as files, because a folder found in the library's place is put aside
// under the same kind of name.
juce::Array<juce::File> keptAside (const juce::File& root)
{
    return root.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false,
                                "library.unreadable-*.json");
}

juce::String titlesOf (const LibraryDocument& document)
{
    juce::StringArray titles;
    for (const auto& track : document.tracks)
        titles.add (track.title);
    return titles.joinIntoString (" ");
}
} // namespace

//==============================================================================
TEST (LibraryStoreRecovery, anUnreadableFileIsKeptAsideAndTheLibraryComesFromItsBackup)
{
    // Each of these once made the whole run unsaveable without a word.
    const char* unreadable[] = {
        "{ not json",
        R"({"tracks": [{"fileName": "a.wav"}]})",
        R"({"volume": 1e400})",
        R"({"tracks": [], "groups": [{"name": "\ud800"}]})",
        "",
    };

    for (const auto* text : unreadable)
    {
        for (const auto withBackup : {true, false})
        {
            SCOPED_TRACE (juce::String (text) + (withBackup ? " with a backup" : " without a backup"));
            TemporaryFolder temp;
            const auto file = temp.child ("library.json");
            const auto backup = temp.child ("library.json.bak");
            writeText (file, text);
            const auto backupText = dumpLibraryJson (documentWith ("Saved"));
            if (withBackup)
                writeText (backup, backupText);

            LibraryStore store (storeOptionsFor (temp.get(), 60.0));

            EXPECT_FALSE (store.isSavingBlocked());
            EXPECT_EQ (titlesOf (store.document()), withBackup ? "Saved" : "");

            const auto aside = keptAside (temp.get());
            ASSERT_EQ (aside.size(), 1);
            EXPECT_EQ (fileText (aside[0]), text) << "the copy is the file as it was";
            // The name holds a time with dashes in place of colons, milliseconds, and then "Z" or
            // an offset such as "+01-00".
            EXPECT_TRUE (
                std::regex_match (aside[0].getFileName().toStdString(),
                                  std::regex (R"(library\.unreadable-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3})"
                                              R"((Z|[+-]\d\d-\d\d)\.json)")))
                << aside[0].getFileName();
            EXPECT_TRUE (store.loadNotice().contains (aside[0].getFileName())) << store.loadNotice();
            EXPECT_TRUE (store.hasUnsavedChanges()) << "the recovered library replaces the unreadable file";

            addTrackNamed (store, "New");
            EXPECT_TRUE (store.saveNow());
            EXPECT_EQ (fileText (file), dumpLibraryJson (store.document()));
            // Without a backup both sides become empty strings and agree, and the check after this
            // one makes sure that the save created none.
            EXPECT_EQ (withBackup ? fileText (backup) : juce::String(),
                       withBackup ? backupText : juce::String())
                << "the backup is never replaced by the unreadable text";
            EXPECT_EQ (backup.exists(), withBackup);

            // Stands for the next start: the library file is sound again, so nothing is left to
            // report.
            LibraryStore next (storeOptionsFor (temp.get(), 60.0));
            EXPECT_TRUE (next.loadNotice().isEmpty());
            EXPECT_EQ (titlesOf (next.document()), withBackup ? "Saved New" : "New");
        }
    }
}

TEST (LibraryStoreRecovery, whatIsNoRegularFileIsMovedAsideUnreadAndNeverMetAgain)
{
    struct Case
    {
        // make puts the odd thing at the path it is given, before a store looks there.
        const char* name;
        std::function<void (const juce::File&)> make;
    };

    const Case cases[] = {
        {"a FIFO",
         [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }},
        {"a link to an endless device",
         [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); }},
        {"a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }},
        {"a sparse file of 1 GiB",
         [] (const juce::File& f)
         {
             ASSERT_TRUE (f.create());
             // Growing a file this way writes no data, so it takes up next to no disk space, yet
             // reading it whole would bring in 1 GiB of zeros.
             ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t)1 << 30), 0);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto file = temp.child ("library.json");
        c.make (file);
        writeText (temp.child ("library.json.bak"), dumpLibraryJson (documentWith ("Saved")));

        // A wait on the FIFO or an endless read from the device wouldn't come back at all; the 20
        // s are a wide margin for a slow machine.
        const auto started = std::chrono::steady_clock::now();
        {
            LibraryStore store (storeOptionsFor (temp.get(), 60.0));
            EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (20))
                << "nothing was read whole or waited for";
            EXPECT_FALSE (store.isSavingBlocked());
            EXPECT_EQ (titlesOf (store.document()), "Saved");
            // exists() follows a link to its target, so the link itself has to be asked about
            // separately.
            EXPECT_FALSE (file.exists() || file.isSymbolicLink()) << "moved, not copied";
            EXPECT_EQ (keptAside (temp.get()).size(), 1);
            EXPECT_TRUE (store.loadNotice().isNotEmpty());
            EXPECT_TRUE (store.saveNow());
        }

        // The first store is gone by now, and its save put a regular file where the odd thing was,
        // so this start has nothing to move.
        LibraryStore next (storeOptionsFor (temp.get(), 60.0));
        EXPECT_TRUE (next.loadNotice().isEmpty());
        EXPECT_EQ (titlesOf (next.document()), "Saved");
    }
}

TEST (LibraryStoreRecovery, whenTheFileCannotBeKeptAsideNothingIsWrittenOverIt)
{
    TemporaryFolder temp;
    const auto file = temp.child ("library.json");
    // More than 20000 bytes against a limit of 1000, so the copy aside can't be completed.
    const auto text = "{ broken " + juce::String::repeatedString ("x", 20000);
    writeText (file, text);

    // A full disk: the copy aside cannot be written.
    std::unique_ptr<LibraryStore> store;
    {
        // Holds only while the store loads. The save further down is refused although the disk has
        // room again, which shows that the block itself stops it.
        FileSizeLimit limit (1000);
        store = std::make_unique<LibraryStore> (storeOptionsFor (temp.get(), 60.0));
    }

    EXPECT_TRUE (store->isSavingBlocked());
    EXPECT_TRUE (store->loadNotice().contains ("no files can be added")) << store->loadNotice();
    EXPECT_EQ (keptAside (temp.get()).size(), 0);

    addTrackNamed (*store, "Lost");
    EXPECT_FALSE (store->saveNow());
    // The store is destroyed before the file is compared, so a last write from its destructor
    // would be noticed too.
    store.reset();
    EXPECT_EQ (fileText (file), text);
    EXPECT_FALSE (temp.child ("library.json.bak").exists());
}

TEST (LibraryStoreRecovery, aMissingFileIsLoadedFromTheBackupWhichStaysAsItIs)
{
    TemporaryFolder temp;
    const auto backup = temp.child ("library.json.bak");
    const auto backupText = dumpLibraryJson (documentWith ("Saved"));
    writeText (backup, backupText);

    LibraryStore store (storeOptionsFor (temp.get(), 60.0));
    EXPECT_EQ (titlesOf (store.document()), "Saved");
    EXPECT_TRUE (store.loadNotice().contains ("backup")) << store.loadNotice();

    // An empty library never reaches the backup, at the first save or later.
    store.updateDocument ([] (LibraryDocument& document) { document.tracks.clear(); });
    EXPECT_TRUE (store.saveNow());
    // The first save finds no library file to keep as a backup. By the second there is one, and it
    // is the empty library that mustn't replace the good backup.
    EXPECT_TRUE (store.saveNow());
    EXPECT_EQ (fileText (backup), backupText);
    EXPECT_EQ (titlesOf (*parseLibraryJson (fileText (temp.child ("library.json")))), "");

    // With neither a library nor a backup there is nothing to recover, so the notice must stay
    // empty.
    TemporaryFolder fresh;
    LibraryStore empty (storeOptionsFor (fresh.get(), 60.0));
    EXPECT_TRUE (empty.loadNotice().isEmpty()) << "a new library is no problem";
}

TEST (LibraryStoreRecovery, staleTemporaryFilesOfEarlierSavesAreRemoved)
{
    TemporaryFolder temp;
    writeText (temp.child ("library.json"), dumpLibraryJson (documentWith ("Kept")));
    // The two names that must go end in hexadecimal digits after "tmp-". "mine" doesn't, "tmpx"
    // lacks the dash, and "notes" isn't one of the library's files.
    for (const auto* name : {"library.json.tmp-1a2b3c", "library.json.bak.tmp-77", "notes.tmp-1",
                             "library.json.tmpx", "library.json.tmp-mine"})
        writeText (temp.child (name), "partial");

    LibraryStore store (storeOptionsFor (temp.get(), 60.0));
    EXPECT_TRUE (temp.child ("library.json.tmp-mine").exists()) << "not a name the saves make";
    EXPECT_FALSE (temp.child ("library.json.tmp-1a2b3c").exists());
    EXPECT_FALSE (temp.child ("library.json.bak.tmp-77").exists());
    EXPECT_TRUE (temp.child ("notes.tmp-1").exists()) << "not a name of ours";
    EXPECT_TRUE (temp.child ("library.json.tmpx").exists());
    EXPECT_EQ (titlesOf (store.document()), "Kept");

    // A library file that is a link is saved beside the file it leads to.
    TemporaryFolder elsewhere;
    // The store is still given the first folder, so it has to follow the link to find the partial
    // file next to "synced.json".
    ASSERT_TRUE (temp.child ("library.json").moveFileTo (elsewhere.child ("synced.json")));
    ASSERT_TRUE (elsewhere.child ("synced.json").createSymbolicLink (temp.child ("library.json"), true));
    writeText (elsewhere.child ("synced.json.tmp-abc"), "partial");
    LibraryStore linked (storeOptionsFor (temp.get(), 60.0));
    EXPECT_FALSE (elsewhere.child ("synced.json.tmp-abc").exists());
    EXPECT_EQ (titlesOf (linked.document()), "Kept");
}

TEST (LibraryStoreRecovery, aFullDiskLeavesBothTheFileAndItsBackupWhole)
{
    TemporaryFolder temp;
    const auto file = temp.child ("library.json");
    const auto backup = temp.child ("library.json.bak");
    const auto older = dumpLibraryJson (documentWith ("Older"));
    const auto current = dumpLibraryJson (documentWith ("Current"));
    writeText (backup, older);
    writeText (file, current);

    RecordingStoreListener listener;
    LibraryStore store (storeOptionsFor (temp.get(), 60.0));
    store.addListener (&listener);
    for (int i = 0; i < 40; ++i)
        addTrackNamed (store, "New " + juce::String (i));

    {
        // Half the size of the current file is too little for a full backup of it and for the new
        // library with its 40 extra tracks, so neither can be finished.
        FileSizeLimit limit ((rlim_t)current.getNumBytesAsUTF8() / 2);
        EXPECT_FALSE (store.saveNow());
    }

    EXPECT_EQ (fileText (backup), older) << "the old backup stays until a whole new one is written";
    EXPECT_EQ (fileText (file), current);
    EXPECT_EQ (listener.saveFailures.size(), 1);
    EXPECT_EQ (temp.get().findChildFiles (juce::File::findFiles, false, "*.tmp-*").size(), 0);

    // The same store tries again once the limit is lifted: the failed save kept the edits, and 1 +
    // 40 tracks arrive.
    EXPECT_TRUE (store.saveNow());
    EXPECT_EQ (fileText (backup), current) << "the backup is made with the first save that can be written";
    EXPECT_EQ (parseLibraryJson (fileText (file))->tracks.size(), 41u);
    store.removeListener (&listener);
}

//==============================================================================
TEST (LibraryStoreSaving, savesAreWrittenInOrderOnTheWritersThread)
{
    TemporaryFolder temp;
    std::mutex gate;
    // The test holds the gate from the start, so the writer gets stuck in its first write until
    // held.unlock().
    std::unique_lock held (gate);
    std::vector<juce::String> written;
    std::mutex writtenLock;
    std::atomic<int> writes{0};

    auto options = storeOptionsFor (temp.get(), 60.0);
    // Runs on the writer's thread. It counts before it waits at the gate, so the test can see that
    // a write has begun. An empty string reports success; any text would be the error.
    options.writeDocument = [&] (const std::string& text)
    {
        ++writes;
        const std::scoped_lock wait (gate);
        const std::scoped_lock guard (writtenLock);
        written.push_back (titlesOf (*parseLibraryJsonText (text)));
        return juce::String();
    };

    struct SavedCounter : RecordingStoreListener
    {
        void librarySaved() override { ++saves; }
        int saves = 0;
    } counter;

    // Built after everything that writeDocument refers to, so it is destroyed first and the writer
    // can't touch variables that are gone.
    LibraryStore store (options);
    store.addListener (&counter);

    addTrackNamed (store, "A");
    store.beginSave();
    // Waits until A's text is in the writer's hands. Without this, B could overtake A as well, and
    // the first entry in written would be missing.
    while (writes == 0)
        std::this_thread::yield();

    // The writer is held in its first write: the message thread goes on.
    for (const auto* title : {"B", "C", "D"})
    {
        addTrackNamed (store, title);
        store.beginSave();
    }
    EXPECT_TRUE (store.hasUnsavedChanges());

    held.unlock();
    // Must come after the unlock, or this thread would wait for a writer that is waiting for this
    // thread.
    EXPECT_TRUE (store.waitForSaves());

    // The copies of B and C were overtaken while they waited: D holds them.
    EXPECT_EQ (written, (std::vector<juce::String>{"A", "A B C D"}));
    EXPECT_FALSE (store.hasUnsavedChanges());
    // Equal serials mean that the newest edit is on disk, and not merely that some save went
    // through.
    EXPECT_EQ (store.savedEditSerial(), store.editSerial());
    EXPECT_GE (counter.saves, 1);
    store.removeListener (&counter);
}

TEST (LibraryStoreSaving, aFailedBackgroundSaveReachesTheListenersOnTheMessageThread)
{
    TemporaryFolder temp;
    auto options = storeOptionsFor (temp.get(), 60.0);
    options.writeDocument = [] (const std::string&) { return juce::String ("No space left on device"); };

    RecordingStoreListener listener;
    LibraryStore store (options);
    store.addListener (&listener);

    addTrackNamed (store, "A");
    store.beginSave();
    // Runs the message loop in steps of 10 ms, for about 4 s at most, and stops at the first
    // failure. Just sleeping wouldn't do, since the listener is called from that loop.
    const auto delivered = [&listener]
    {
        for (int i = 0; i < 400 && listener.saveFailures.isEmpty(); ++i)
            runMessageLoopFor (10);
        return listener.saveFailures.size();
    };
    EXPECT_EQ (delivered(), 1);
    EXPECT_TRUE (listener.saveFailures[0].contains ("No space left on device"));
    // The failed save must not mark the edit as saved, or it would be lost without another try.
    EXPECT_TRUE (store.hasUnsavedChanges());
    store.removeListener (&listener);
}

TEST (LibraryStoreSaving, destroyingTheStoreWaitsForTheSaveItBegan)
{
    TemporaryFolder temp;
    {
        LibraryStore store (storeOptionsFor (temp.get(), 60.0));
        for (int i = 0; i < 200; ++i)
            addTrackNamed (store, "T" + juce::String (i));
        // Nothing waits for this save: the scope ends at once, and only the destructor can see the
        // 200 tracks through to the disk.
        store.beginSave();
    }

    EXPECT_EQ (parseLibraryJson (fileText (temp.child ("library.json")))->tracks.size(), 200u);
}

TEST (LibraryStoreSaving, aPositionAloneSchedulesNoSaveAndGoesWithTheNextOne)
{
    TemporaryFolder temp;
    {
        // The test asks for no save here and counts on "Song" being on disk when the scope ends.
        LibraryStore first (storeOptionsFor (temp.get()));
        addTrackNamed (first, "Song");
    }
    const auto file = temp.child ("library.json");
    const auto before = fileText (file);

    RecordingStoreListener listener;
    // The 0.05 is short enough for a scheduled save to fall within the 300 ms the loop runs, so an
    // unchanged file means that none was scheduled.
    LibraryStore store (storeOptionsFor (temp.get(), 0.05));
    store.addListener (&listener);
    const auto id = store.document().tracks[0].id;

    store.setLastPosition (id, 42.5);
    runMessageLoopFor (300);
    EXPECT_EQ (fileText (file), before);
    // Listeners aren't told of a position either, though the store does count it as unsaved.
    EXPECT_EQ (listener.changes, 0);
    EXPECT_TRUE (store.hasUnsavedChanges());

    // A real edit does schedule a save, and that save writes the whole document, so the 42.5 set
    // earlier goes along with the color.
    store.updateTrack (id, [] (Track& track) { track.colorLabel = 3; });
    runMessageLoopFor (300);
    EXPECT_TRUE (store.waitForSaves());
    const auto saved = parseLibraryJson (fileText (file));
    EXPECT_EQ (saved->tracks[0].lastPosition, 42.5);
    EXPECT_EQ (saved->tracks[0].colorLabel, 3);
    store.removeListener (&listener);
}
} // namespace tarnwick
