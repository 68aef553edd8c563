/*
 * Checks the library store against real folders: a test opens a store on a temporary root, edits
 * the document through updateDocument, then compares library.json, its backup and the folder's
 * contents with what is expected. Opening another store on the same root shows what survives a
 * run. Tests of the save delay run the message loop between edits, while those of failing saves
 * set a 60 second delay and call saveNow themselves. The root folder tests depend on environment
 * variables, which belong to the whole process, so they set the ones they rely on first.
 */
#include "library/LibraryStore.h"
#include "library/LibraryJson.h"
#include "support/StoreFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sys/resource.h>

namespace tarnwick
{
using namespace tarnwick::test;

namespace
{
// Decodes the raw bytes as UTF-8 and leaves line ends as they are, so a '\r' in the file would
// show. A missing file gives an empty string.
juce::String fileText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

void addTrackNamed (LibraryStore& store, const juce::String& title)
{
    store.updateDocument (
        [title] (LibraryDocument& document)
        { document.tracks.emplace_back (juce::Uuid(), title + ".wav", title, "", "", std::nullopt, 1.0); });
}

// Lists what lies directly in the folder, hidden entries included, so a temporary file left behind
// by a save raises the count even under a dotted name.
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}
} // namespace

TEST (LibraryStore, makesItsFoldersAndSavesWhatTheNextRunReads)
{
    TemporaryFolder temp;
    const auto root = temp.child ("deep").getChildFile ("Library");
    RecordingStoreListener listener;

    {
        LibraryStore store (storeOptionsFor (root));
        // The listener joins after loading, so the two changes expected below come from the two
        // updateDocument calls. It leaves before the store is destroyed.
        store.addListener (&listener);
        EXPECT_TRUE (root.getChildFile ("Media").isDirectory());
        EXPECT_TRUE (root.getChildFile ("Waveforms").isDirectory());
        EXPECT_FALSE (root.getChildFile ("library.json").exists()) << "loading writes nothing";

        addTrackNamed (store, "First");
        store.updateDocument ([] (LibraryDocument& document) { document.darkMode = true; });
        store.removeListener (&listener);
    }

    EXPECT_EQ (listener.changes, 2);
    const auto file = root.getChildFile ("library.json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (fileText (file).containsChar ('\r'));
    EXPECT_FALSE (root.getChildFile ("library.json.bak").exists()) << "nothing to back up on the first save";
    EXPECT_EQ (filesIn (root).size(), 3) << "no temporary file is left behind";

    LibraryStore reopened (storeOptionsFor (root));
    ASSERT_EQ (reopened.document().tracks.size(), 1u);
    EXPECT_EQ (reopened.document().tracks[0].title, "First");
    EXPECT_TRUE (reopened.document().darkMode);
    EXPECT_EQ (fileText (file), dumpLibraryJson (reopened.document()));
}

TEST (LibraryStore, backupHoldsTheFileFromBeforeTheRunsFirstSave)
{
    TemporaryFolder temp;
    {
        LibraryStore first (storeOptionsFor (temp.get()));
        addTrackNamed (first, "Original");
    }
    const auto before = fileText (temp.child ("library.json"));

    // This run saves twice. If each save made a backup, the second would replace it with a file
    // that already holds "Original" and "Second"; the backup must still hold "Original" alone.
    LibraryStore store (storeOptionsFor (temp.get()));
    addTrackNamed (store, "Second");
    addTrackNamed (store, "Third");

    EXPECT_EQ (fileText (temp.child ("library.json.bak")), before);
    EXPECT_EQ (store.document().tracks.size(), 3u);
    EXPECT_EQ (fileText (temp.child ("library.json")), dumpLibraryJson (store.document()));
}

TEST (LibraryStore, editsCloserThanTheDelayAreSavedOnceAfterTheLast)
{
    TemporaryFolder temp;
    const auto file = temp.child ("library.json");
    // Edits fall near 0, 150, 300 and 450 ms, so the third check comes near 450 ms. A 0.4 s timer
    // that later edits did not restart would have fired at 400 ms and left a file there.
    LibraryStore store (storeOptionsFor (temp.get(), 0.4));

    for (int i = 0; i < 4; ++i)
    {
        // Taken before the edit, so the measured time is never shorter than the time since the
        // store saw it. The limit of 390 leaves 10 ms for timer rounding.
        const auto editedAt = juce::Time::getMillisecondCounterHiRes();
        addTrackNamed (store, "T" + juce::String (i));
        runMessageLoopFor (150);

        // A busy machine may sleep past the delay; only a save before it is wrong.
        if (juce::Time::getMillisecondCounterHiRes() - editedAt < 390.0)
        {
            EXPECT_FALSE (file.exists()) << "saved " << i << " edits in";
        }
    }

    runMessageLoopFor (600);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (parseLibraryJson (fileText (file))->tracks.size(), 4u);
    EXPECT_FALSE (store.hasUnsavedChanges());
}

TEST (LibraryStore, savesAtMostTheLongestDelayAfterTheFirstUnsavedEdit)
{
    TemporaryFolder temp;
    const auto file = temp.child ("library.json");
    auto options = storeOptionsFor (temp.get(), 0.4);
    options.longestSaveDelaySeconds = 1.0;
    LibraryStore store (options);

    // An edit every 100 ms, as the playhead position is written while playing,
    // would put a plain debounced save off for ever.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::optional<double> savedAfterMs;

    // Gives up after 30 rounds, about 3 s, so a store that keeps postponing its save leaves the
    // value empty instead of hanging the test.
    for (int i = 0; i < 30 && !savedAfterMs; ++i)
    {
        store.updateDocument ([i] (LibraryDocument& document) { document.volume = i / 100.0; });
        runMessageLoopFor (100);

        if (file.exists())
            savedAfterMs = juce::Time::getMillisecondCounterHiRes() - start;
    }

    ASSERT_TRUE (savedAfterMs.has_value());
    // A save before 1000 ms, less 10 ms for rounding, would mean that the 0.4 s delay ran out
    // although edits kept coming. The upper bound is loose for slow machines.
    EXPECT_GE (*savedAfterMs, 990.0);
    EXPECT_LT (*savedAfterMs, 2500.0);
}

TEST (LibraryStore, saveThatCannotBeWrittenCompletelyKeepsThePreviousFile)
{
    TemporaryFolder temp;
    const auto file = temp.child ("library.json");
    {
        LibraryStore first (storeOptionsFor (temp.get()));
        addTrackNamed (first, "Kept");
    }
    const auto before = fileText (file);

    RecordingStoreListener listener;
    LibraryStore store (storeOptionsFor (temp.get(), 60.0));
    store.addListener (&listener);

    for (int i = 0; i < 50; ++i)
        addTrackNamed (store, "New " + juce::String (i));

    // A file size limit stands in for a full disk: writes stop part-way.
    std::signal (SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error; the signal's default action
    // would end the test process.
    rlimit original{};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    // Leaves room for a backup of the old file and for the start of the new one. Fifty more tracks
    // need well over 2000 bytes, so the write breaks off part-way. Lowering just the soft limit
    // lets an ordinary process raise it again.
    limited.rlim_cur = (rlim_t)before.getNumBytesAsUTF8() + 2000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    // Nothing is asserted until the limit is lifted: it holds for the whole process, and leaving
    // the test early would keep it in force for later ones.
    const auto saved = store.saveNow();
    setrlimit (RLIMIT_FSIZE, &original);

    EXPECT_FALSE (saved);
    EXPECT_EQ (fileText (file), before);
    ASSERT_EQ (listener.saveFailures.size(), 1);
    EXPECT_TRUE (listener.saveFailures[0].startsWith ("Couldn't save the library"))
        << listener.saveFailures[0];
    EXPECT_EQ (store.saveProblem(), listener.saveFailures[0]);
    EXPECT_TRUE (store.hasUnsavedChanges());
    EXPECT_EQ (filesIn (temp.get()).size(), 4)
        << "Media, Waveforms, the file and its backup; no partial file";

    // The failed save left the edits in memory, so a retry writes the kept track and the fifty new
    // ones, 51 in all. Success clears the problem without another report to the listener.
    EXPECT_TRUE (store.saveNow());
    EXPECT_TRUE (store.saveProblem().isEmpty());
    EXPECT_EQ (parseLibraryJson (fileText (file))->tracks.size(), 51u);
    EXPECT_EQ (listener.saveFailures.size(), 1);
    store.removeListener (&listener);
}

TEST (LibraryStore, saveIntoAFolderThatCannotHoldFilesFails)
{
    TemporaryFolder temp;
    // The root's place holds a plain file, so nothing can be made inside it.
    const auto root = temp.child ("root");
    root.replaceWithText ("x");

    LibraryStore store (storeOptionsFor (root, 60.0));
    addTrackNamed (store, "Nowhere");
    EXPECT_FALSE (store.saveNow());
    EXPECT_TRUE (store.saveProblem().isNotEmpty());
    EXPECT_EQ (fileText (root), "x");
}

TEST (LibraryStore, trackFilesAreLocatedInsideTheLibraryOnly)
{
    TemporaryFolder temp;
    LibraryStore store (storeOptionsFor (temp.get()));
    const auto media = temp.child ("Media");

    Track track;
    track.fileName = "take.wav";
    EXPECT_EQ (store.mediaFileFor (track), media.getChildFile ("take.wav"));
    EXPECT_FALSE (store.hasMediaFile (track));
    media.getChildFile ("take.wav").createDirectory();
    EXPECT_FALSE (store.hasMediaFile (track)) << "a folder of that name is no media file";

    media.getChildFile ("other.mp4").replaceWithText ("v");
    EXPECT_EQ (store.videoFileFor (track), juce::File());
    EXPECT_FALSE (store.hasVideoFile (track));
    track.videoFileName = "other.mp4";
    EXPECT_TRUE (store.hasVideoFile (track));

    // Names from the file are names, not paths.
    temp.child ("outside.wav").replaceWithText ("o");
    // From Media, "../outside.wav" leads to the file just written, so a store that joined names as
    // paths would find it. Backslashes are refused too, although Linux allows them in file names.
    // Each name must give the empty juce::File.
    for (const auto* name : {"", ".", "..", "../outside.wav", "sub/take.wav", "..\\outside.wav", "\\"})
    {
        track.fileName = name;
        track.videoFileName = name;
        EXPECT_EQ (store.mediaFileFor (track), juce::File()) << name;
        EXPECT_FALSE (store.hasMediaFile (track)) << name;
        EXPECT_FALSE (store.hasVideoFile (track)) << name;
    }

    // juce::File::getChildFile takes a leading ~ as the start of an absolute path, so a plain call
    // with this name would lead out of Media.
    track.fileName = "~root.wav";
    EXPECT_EQ (store.mediaFileFor (track).getParentDirectory(), media) << "a leading ~ is part of the name";

    // The id is given in lower case and the file name expected in upper case, which matters on a
    // case-sensitive file system.
    const auto id = uuidFromString ("abcdef01-2345-6789-abcd-ef0123456789");
    EXPECT_EQ (store.peaksFileFor (id),
               temp.child ("Waveforms").getChildFile ("ABCDEF01-2345-6789-ABCD-EF0123456789.peaks"));
}

TEST (LibraryStore, defaultRootTakesOverTheFormerFolderOnlyWhenItIsMissing)
{
    TemporaryFolder temp;
    const auto data = temp.child ("data");
    setEnvironment ("XDG_DATA_HOME", data.getFullPathName());
    setEnvironment ("TARNWICK_LIBRARY_ROOT", std::nullopt);

    const auto former = data.getChildFile ("Brackfen");
    former.getChildFile ("Media").createDirectory();
    {
        // The library is written under Other and moved afterwards, which leaves the former folder
        // with Media and library.json but no Waveforms.
        LibraryStore first (storeOptionsFor (data.getChildFile ("Other")));
        addTrackNamed (first, "Old");
    }
    data.getChildFile ("Other")
        .getChildFile ("library.json")
        .moveFileTo (former.getChildFile ("library.json"));

    {
        // A root given on purpose never takes anything over.
        LibraryStore chosen (storeOptionsFor (data.getChildFile ("Chosen")));
        EXPECT_TRUE (former.isDirectory());
    }

    // With no root given, the store uses data/Tarnwick. That folder does not exist yet, so
    // Brackfen is taken over: its old path is gone, its track is loaded and the Waveforms folder
    // it lacked is made.
    LibraryStore::Options defaults;
    defaults.saveDelaySeconds = 0.0;
    LibraryStore store (defaults);

    EXPECT_EQ (store.root(), data.getChildFile ("Tarnwick"));
    EXPECT_FALSE (former.exists());
    ASSERT_EQ (store.document().tracks.size(), 1u);
    EXPECT_EQ (store.document().tracks[0].title, "Old");
    EXPECT_TRUE (store.root().getChildFile ("Waveforms").isDirectory());

    // With the root in place, a new former folder is left alone.
    former.createDirectory();
    LibraryStore again (defaults);
    EXPECT_TRUE (former.isDirectory());
    EXPECT_EQ (again.document().tracks.size(), 1u);
}

TEST (LibraryFolders, rootFromTheEnvironment)
{
    TemporaryFolder temp;
    setEnvironment ("HOME", temp.get().getFullPathName());

    // Unset, empty and relative values count alike and fall back to .local/share under HOME. An
    // absolute value is used, with Tarnwick added to it.
    setEnvironment ("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ (defaultLibraryRootFolder(), temp.get().getChildFile (".local/share/Tarnwick"));
    setEnvironment ("XDG_DATA_HOME", juce::String());
    EXPECT_EQ (defaultLibraryRootFolder(), temp.get().getChildFile (".local/share/Tarnwick"));
    setEnvironment ("XDG_DATA_HOME", juce::String ("relative/data"));
    EXPECT_EQ (defaultLibraryRootFolder(), temp.get().getChildFile (".local/share/Tarnwick"));
    setEnvironment ("XDG_DATA_HOME", temp.child ("xdg").getFullPathName());
    EXPECT_EQ (defaultLibraryRootFolder(), temp.child ("xdg").getChildFile ("Tarnwick"));

    setEnvironment ("TARNWICK_LIBRARY_ROOT", std::nullopt);
    EXPECT_EQ (libraryRootFolder(), defaultLibraryRootFolder());
    setEnvironment ("TARNWICK_LIBRARY_ROOT", juce::String());
    EXPECT_EQ (libraryRootFolder(), defaultLibraryRootFolder());
    setEnvironment ("TARNWICK_LIBRARY_ROOT", temp.child ("lib").getFullPathName());
    EXPECT_EQ (libraryRootFolder(), temp.child ("lib"));

    temp.child ("work").createDirectory();
    // A relative library root is resolved against the working directory, unlike a relative
    // XDG_DATA_HOME, which is ignored.
    temp.child ("work").setAsCurrentWorkingDirectory();
    setEnvironment ("TARNWICK_LIBRARY_ROOT", juce::String ("my lib"));
    EXPECT_EQ (libraryRootFolder(), temp.child ("work").getChildFile ("my lib"));
}

TEST (LibraryFolders, validUtf8Names)
{
    EXPECT_EQ (withValidUtf8 (juce::String::fromUTF8 ("Tänze.wav")), juce::String::fromUTF8 ("Tänze.wav"));
    // The three bytes after "a" encode a surrogate, which UTF-8 does not allow. They must become
    // U+FFFD while the text around them stays; how many replacement characters appear is left
    // open.
    const auto surrogate = withValidUtf8 (juce::String (juce::CharPointer_UTF8 ("a\xed\xa0\x80.wav")));
    EXPECT_TRUE (surrogate.startsWith ("a") && surrogate.endsWith (".wav") && surrogate.containsChar (0xfffd))
        << surrogate;
    EXPECT_EQ (juce::String (withValidUtf8 (surrogate)), surrogate);
}
} // namespace tarnwick
