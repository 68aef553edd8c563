/*
 * Checks how a LibraryStore turns outside files into tracks, and what it clears away after an
 * import that was cut off. copyIntoMedia writes copies under temporary names; addCopiedFiles then
 * pairs them with their rows, gives them their final names and appends the tracks, while addFiles
 * does the whole import in one call. All but one of the tests put fakeProbe in the options, so a
 * file holding plain text can pass as audio. The tests of cut-off imports leave files behind in
 * one run, then build a second store on the same folder and let it clean up.
 */
#include "library/LibraryJson.h"
#include "library/LibraryStore.h"
#include "support/MediaFixtures.h"
#include "support/StoreFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace tarnwick
{
using namespace tarnwick::test;

namespace
{
/** A probe that reads nothing: every file is 2 s long, and "tagged" files have tags. */
std::optional<AudioFileInfo> fakeProbe (const juce::File& file)
{
    // An empty result marks the file as no readable audio, and inspectFiles then names it among
    // the skipped.
    if (file.getFileName().startsWith ("unreadable"))
        return std::nullopt;

    AudioFileInfo info;
    // Differs from the 3.5 s in rowFor, so a probed duration can't be mistaken for one that a row
    // carried.
    info.duration = 2.0;

    // Other names leave the tags empty, which lets the tests see the file name step in: "b.WAV" is
    // offered with the title "b".
    if (file.getFileName().startsWith ("tagged"))
    {
        info.title = "Tag Title";
        info.artist = "Tag Artist";
    }

    return info;
}

LibraryStore::Options importOptions (const juce::File& root)
{
    auto options = storeOptionsFor (root);
    options.probe = fakeProbe;
    return options;
}

// Builds a row without inspectFiles, so a test can also pass a path that doesn't exist. With no
// title given, the store has to find one itself.
AddedFile rowFor (const juce::File& file, const juce::String& title = {})
{
    AddedFile row;
    row.path = file.getFullPathName();
    row.title = title;
    row.duration = 3.5;
    return row;
}

juce::String names (const std::vector<Track>& tracks)
{
    juce::StringArray list;
    for (const auto& track : tracks)
        list.add (track.fileName);
    return list.joinIntoString (" ");
}
} // namespace

TEST (LibraryStoreImport, inspectFilesOffersReadableAudioAndNamesTheRest)
{
    TemporaryFolder temp;
    LibraryStore store (importOptions (temp.child ("lib")));

    const auto drop = temp.child ("drop");
    for (const auto* name : {"b.WAV", "a.mp3", "notes.txt", "sub/c.flac", "tagged.aiff", "unreadable.wav"})
    {
        drop.getChildFile (name).getParentDirectory().createDirectory();
        drop.getChildFile (name).replaceWithText ("x");
    }
    const auto notes = drop.getChildFile ("notes.txt");
    // The dot belongs to the folder and "take" has no extension, so a search for the last dot in
    // the whole path would wrongly find one.
    const auto dotted = temp.child ("my.songs").getChildFile ("take");
    dotted.getParentDirectory().createDirectory();
    dotted.replaceWithText ("x");

    const auto result =
        store.inspectFiles ({drop.getFullPathName(), notes.getFullPathName(), dotted.getFullPathName()});

    juce::StringArray offered;
    // Each row becomes "path below drop=title/soloist", so a tagged file reads "/tagged.aiff=Tag
    // Title/Tag Artist": the artist tag is offered as the soloist.
    for (const auto& row : result.files)
        offered.add (row.path.fromLastOccurrenceOf (drop.getFullPathName(), false, false) + "=" + row.title +
                     "/" + row.soloist);

    EXPECT_EQ (offered.joinIntoString (" "),
               "/a.mp3=a/ /b.WAV=b/ /sub/c.flac=c/ /tagged.aiff=Tag Title/Tag Artist");
    // "notes.txt" is reached twice, inside the dropped folder and as a path of its own, yet it is
    // named once.
    EXPECT_EQ (juce::StringArray (result.skipped.data(), (int)result.skipped.size()).joinIntoString (" "),
               "unreadable.wav notes.txt take");

    ASSERT_FALSE (result.files.empty());
    EXPECT_EQ (result.files[0].duration, 2.0);
    EXPECT_TRUE (result.files[0].videoPath.isEmpty());
    EXPECT_TRUE (result.files[0].instrument.isEmpty());
    EXPECT_NE (result.files[0].id, result.files[1].id);
}

TEST (LibraryStoreImport, inspectFilesStopsWhenAskedTo)
{
    TemporaryFolder temp;
    // Declared before the store, whose probe holds a reference to it, so the counter outlives
    // every use.
    int probes = 0;
    auto options = importOptions (temp.child ("lib"));
    options.probe = [&probes] (const juce::File& file)
    {
        ++probes;
        return fakeProbe (file);
    };
    LibraryStore store (options);

    std::vector<juce::String> paths;
    for (int i = 0; i < 10; ++i)
    {
        temp.child (juce::String (i) + ".wav").replaceWithText ("x");
        paths.push_back (temp.child (juce::String (i) + ".wav").getFullPathName());
    }

    double lastFraction = -1.0;
    int calls = 0;
    const auto result = store.inspectFiles (paths,
                                            [&] (double fraction)
                                            {
                                                EXPECT_GE (fraction, lastFraction);
                                                lastFraction = fraction;
                                                // Calls 1 to 14 return true and the 15th returns
                                                // false, which asks for the stop. Ten files can only
                                                // reach 15 calls if progress is reported more than
                                                // once a file.
                                                return ++calls < 15;
                                            });

    // A stopped look gives back nothing at all, not the part it had finished, so half a result
    // can't pass for a whole one.
    EXPECT_TRUE (result.files.empty());
    EXPECT_TRUE (result.skipped.empty());
    EXPECT_LT (probes, 10);
}

TEST (LibraryStoreImport, defaultProbeSkipsAnEmptyWav)
{
    TemporaryFolder temp;
    // Keeps the store's own probe, which is why this test needs real WAV files.
    LibraryStore store (storeOptionsFor (temp.child ("lib")));
    ASSERT_TRUE (writeWav (temp.child ("empty.wav"), 44100.0, 2, 0));
    ASSERT_TRUE (writeWav (temp.child ("tone.wav"), 44100.0, 1, 22050));

    const auto result = store.inspectFiles (
        {temp.child ("empty.wav").getFullPathName(), temp.child ("tone.wav").getFullPathName()});
    ASSERT_EQ (result.files.size(), 1u);
    // 22050 frames at 44100 Hz last 0.5 s. The other file is a WAV too, but with no frames it has
    // nothing to play and is skipped.
    EXPECT_DOUBLE_EQ (result.files[0].duration, 0.5);
    EXPECT_EQ (result.skipped, std::vector<juce::String>{"empty.wav"});
}

TEST (LibraryStoreImport, addFilesCopiesUnderFreeNamesAndAppendsTracks)
{
    TemporaryFolder temp;
    const auto root = temp.child ("lib");
    RecordingStoreListener listener;
    LibraryStore store (importOptions (root));
    store.addListener (&listener);

    const auto media = root.getChildFile ("Media");
    // With "take.wav" and "take-2.wav" gone, the first copy has to become "take-3.wav" and the
    // second "take-4.wav". "README" has no extension, so its number goes at the end: "README-2".
    media.getChildFile ("take.wav").replaceWithText ("old");
    media.getChildFile ("take-2.wav").replaceWithText ("old");
    media.getChildFile ("README").replaceWithText ("old");

    const auto source = temp.child ("take.wav");
    source.replaceWithText ("new take");
    temp.child ("README").replaceWithText ("readme");
    temp.child ("clip.mp4").replaceWithText ("video");

    auto first = rowFor (source);
    // Untidy on purpose: the track must get "Electric Guitar/Voice", trimmed and with a capital
    // after the slash as well.
    first.instrument = "  electric guitar/voice ";
    first.soloist = "Bird";
    first.videoPath = temp.child ("clip.mp4").getFullPathName();
    // The same source again: rows aren't merged, and each one gets a copy and a track of its own.
    auto second = rowFor (source, "Again");
    const auto noExtension = rowFor (temp.child ("README"), "Readme");
    // Nothing is ever written at this path. The row must drop out without stopping the others, and
    // its name must reach the listener.
    auto missing = rowFor (temp.child ("gone.wav"), "Gone");

    const auto added = store.addFiles ({first, second, noExtension, missing});
    store.removeListener (&listener);

    EXPECT_EQ (names (added), "take-3.wav take-4.wav README-2");
    EXPECT_EQ (media.getChildFile ("take-3.wav").loadFileAsString(), "new take");
    EXPECT_EQ (media.getChildFile ("take.wav").loadFileAsString(), "old");
    EXPECT_EQ (source.loadFileAsString(), "new take") << "the user's file stays";

    ASSERT_EQ (added.size(), 3u);
    EXPECT_EQ (added[0].title, "take") << "an empty title takes the source's name";
    EXPECT_EQ (added[0].soloist, "Bird");
    EXPECT_EQ (added[0].instrument, "Electric Guitar/Voice");
    EXPECT_EQ (added[0].duration, 3.5);
    EXPECT_EQ (added[0].videoFileName, "clip.mp4");
    EXPECT_TRUE (media.getChildFile ("clip.mp4").existsAsFile());
    EXPECT_TRUE (added[0].eqBands == defaultEqBands());
    EXPECT_EQ (added[1].title, "Again");
    EXPECT_TRUE (added[1].videoFileName.isEmpty());

    ASSERT_EQ (listener.notCopied.size(), 1u);
    EXPECT_EQ (listener.notCopied[0], std::vector<juce::String>{"gone.wav"});
    // Three tracks went in, but the listeners hear of one change for the whole call.
    EXPECT_EQ (listener.changes, 1);

    ASSERT_EQ (store.document().tracks.size(), 3u);
    EXPECT_EQ (store.document().tracks[2].id, added[2].id);
    const auto saved = parseLibraryJson (root.getChildFile ("library.json").loadFileAsString());
    ASSERT_TRUE (saved.has_value()) << "added files are saved at once";
    EXPECT_EQ (saved->tracks.size(), 3u);
}

TEST (LibraryStoreImport, addFilesWithNothingCopiedStillSavesAndTells)
{
    TemporaryFolder temp;
    RecordingStoreListener listener;
    LibraryStore store (importOptions (temp.child ("lib")));
    store.addListener (&listener);

    // A call whose only row fails and a call with no rows each count as a change, which gives the
    // 2 below.
    EXPECT_TRUE (store.addFiles ({rowFor (temp.child ("gone.wav"))}).empty());
    EXPECT_TRUE (store.addFiles ({}).empty());
    store.removeListener (&listener);

    EXPECT_EQ (listener.changes, 2);
    EXPECT_TRUE (temp.child ("lib").getChildFile ("library.json").existsAsFile());
}

TEST (LibraryStoreImport, copiesAreMadeOffTheMessageThreadAndACancelLeavesNone)
{
    TemporaryFolder temp;
    LibraryStore store (importOptions (temp.child ("lib")));
    const auto media = temp.child ("lib").getChildFile ("Media");

    // Four blocks of 1 MiB make the copy long enough to report progress several times. The inner
    // scope closes the stream, so the whole file is on disk before it is copied.
    const auto big = temp.child ("big.wav");
    {
        juce::FileOutputStream out (big);
        const std::vector<char> block ((size_t)1 << 20, 'x');
        for (int i = 0; i < 4; ++i)
            out.write (block.data(), block.size());
    }
    // Opening a FIFO to read waits until someone writes to it. Nobody does here, so a store that
    // tried would hang this test at the join.
    const auto fifo = temp.child ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    std::vector<double> fractions;
    std::vector<MediaCopy> copies;
    // Stands in for a worker thread while the test's own thread plays the message thread. The join
    // comes before any check, so copies and fractions need no lock.
    std::thread pool (
        [&]
        {
            copies = store.copyIntoMedia ({rowFor (big), rowFor (fifo)},
                                          [&fractions] (double f)
                                          {
                                              fractions.push_back (f);
                                              return true;
                                          });
        });
    pool.join();

    // One entry for each row, in the same order, with an empty name where the copy failed.
    // addCopiedFiles relies on this to match copies to rows by position.
    ASSERT_EQ (copies.size(), 2u);
    EXPECT_TRUE (copies[0].fileName.startsWith (LibraryStore::temporaryCopyPrefix));
    EXPECT_TRUE (copies[1].fileName.isEmpty()) << "a FIFO is never opened, so nothing waits on it";
    EXPECT_GE (fractions.size(), 4u);
    EXPECT_DOUBLE_EQ (fractions.back(), 1.0);
    EXPECT_TRUE (store.document().tracks.empty()) << "copying alone adds nothing";

    // The rows are built anew, so only their place in the list ties them to the copies. The FIFO's
    // empty entry yields no track.
    const auto added = store.addCopiedFiles ({rowFor (big), rowFor (fifo)}, copies);
    ASSERT_EQ (added.size(), 1u);
    EXPECT_EQ (media.getChildFile ("big.wav").getSize(), big.getSize());

    // Lets five reports pass and stops at the sixth, while there is still copying to do.
    int calls = 0;
    const auto cancelled =
        store.copyIntoMedia ({rowFor (big), rowFor (big)}, [&calls] (double) { return ++calls < 6; });
    EXPECT_TRUE (cancelled.empty());
    // The one match is the "big.wav" taken in above.
    EXPECT_EQ (media.findChildFiles (juce::File::findFiles, false, "big*").size(), 1)
        << "the copies a cancel stopped are removed";
}

TEST (LibraryStoreImport, namesThatAreNotUtf8AreMadeValidInMedia)
{
    TemporaryFolder temp;
    LibraryStore store (importOptions (temp.child ("lib")));

    // Linux allows any bytes in a name; this one holds an encoded surrogate.
    const auto rawPath = temp.get().getFullPathName().toStdString() + "/take\xed\xa0\x80.wav";
    {
        // A standard stream passes the bytes to the system unchanged. The unnamed stream closes at
        // the end of the statement, so the text is written out by then.
        std::ofstream (rawPath) << "audio";
    }
    ASSERT_TRUE (std::filesystem::exists (rawPath));

    AddedFile row;
    row.path = juce::String (juce::CharPointer_UTF8 (rawPath.c_str()));
    const auto added = store.addFiles ({row});

    ASSERT_EQ (added.size(), 1u);
    // Mending a valid name changes nothing, so equality here means the stored name was valid
    // already.
    EXPECT_EQ (added[0].fileName, withValidUtf8 (added[0].fileName));
    // U+FFFD stands where the bad bytes were: they are replaced, not silently dropped.
    EXPECT_TRUE (added[0].fileName.containsChar (0xfffd));
    EXPECT_TRUE (store.hasMediaFile (added[0]));

    const auto saved = parseLibraryJson (temp.child ("lib").getChildFile ("library.json").loadFileAsString());
    ASSERT_TRUE (saved.has_value());
    // The name must survive the trip through JSON unchanged, or the next run would look for a file
    // that isn't there.
    EXPECT_EQ (saved->tracks.at (0).fileName, added[0].fileName);
}

TEST (LibraryStoreImport, uniqueMediaFile)
{
    TemporaryFolder temp;
    LibraryStore store (importOptions (temp.get()));
    const auto media = temp.child ("Media");

    EXPECT_EQ (store.uniqueMediaFile ("a.b.wav"), media.getChildFile ("a.b.wav"));
    media.getChildFile ("a.b.wav").createDirectory();
    // The number goes before the last extension only: "a.b-2.wav", not "a-2.b.wav".
    EXPECT_EQ (store.uniqueMediaFile ("a.b.wav"), media.getChildFile ("a.b-2.wav"))
        << "a folder takes the name too";
    // juce::File reads a leading "~" as a path from the home folder, so simply asking "Media" for
    // a child of this name would lead out of it.
    EXPECT_EQ (store.uniqueMediaFile ("~home.wav").getParentDirectory(), media);
}
} // namespace tarnwick

namespace tarnwick
{
using namespace tarnwick::test;

// A copy keeps a temporary name until the library takes it in, so that a run cut
// off in between, however many saves other edits made meanwhile, leaves a file
// the next start knows to remove.
TEST (LibraryStoreImport, aCopyTakesItsNameInMediaOnlyWhenTheLibraryTakesItIn)
{
    TemporaryFolder temp;
    const auto source = temp.child ("big.wav");
    ASSERT_TRUE (source.replaceWithData (std::string (3 << 20, 'x').data(), 3 << 20));
    {
        LibraryStore store (importOptions (temp.child ("lib")));
        // Gathers every name that shows up in "Media" during the copy, hidden ones included, since
        // the search doesn't ask to leave them out.
        juce::StringArray seenWhileCopying;
        auto copies = store.copyIntoMedia ({rowFor (source)},
                                           [&] (double)
                                           {
                                               for (const auto& file : store.mediaFolder().findChildFiles (
                                                        juce::File::findFiles, false, "*"))
                                                   seenWhileCopying.addIfNotAlreadyThere (file.getFileName());
                                               return true;
                                           });

        ASSERT_EQ (copies.size(), 1u);
        // One name over all the reports: the temporary name doesn't change on the way, and
        // "big.wav" doesn't appear early.
        ASSERT_EQ (seenWhileCopying.size(), 1) << seenWhileCopying.joinIntoString (" ");
        EXPECT_TRUE (seenWhileCopying[0].startsWith (LibraryStore::temporaryCopyPrefix)) << seenWhileCopying[0];
        EXPECT_EQ (copies[0].fileName, seenWhileCopying[0]);

        // Copied, and another edit saved, but never taken in: the run is cut off here.
        store.updateDocument ([] (LibraryDocument& d) { d.volume = 0.5; });
        // This save makes the library file newer than the copy, so the cleanup can't go by age and
        // has to know the copy by its temporary name.
        ASSERT_TRUE (store.saveNow());
    }
    // The next run starts a while later.
    juce::Thread::sleep (40);
    {
        LibraryStore store (importOptions (temp.child ("lib")));
        store.removeLeftoverMediaCopies();
        EXPECT_EQ (store.mediaFolder().getNumberOfChildFiles (juce::File::findFiles), 0);

        auto copies = store.copyIntoMedia ({rowFor (source)});
        const auto added = store.addCopiedFiles ({rowFor (source)}, copies);
        ASSERT_EQ (added.size(), 1u);
        EXPECT_EQ (added[0].fileName, "big.wav");
        // addCopiedFiles writes the final name back into the caller's entry, which held the
        // temporary one until now.
        EXPECT_EQ (copies[0].fileName, "big.wav");
        // A single file means the copy was renamed, not copied a second time.
        EXPECT_EQ (store.mediaFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
        EXPECT_EQ (store.mediaFolder().getChildFile ("big.wav").getSize(), 3 << 20);
    }
}

// A copy taken in is listed as arriving until a save names it. Cut off before
// that save (after other saves, so the copy is older than the library file), it
// goes at the next start; a listed copy the saved library names stays.
TEST (LibraryStoreImport, aCopyTakenInButNeverSavedGoesAtTheNextStart)
{
    TemporaryFolder temp;
    const auto root = temp.child ("lib");
    const auto source = temp.child ("take.wav");
    ASSERT_TRUE (source.replaceWithText ("sound"));
    {
        LibraryStore store (importOptions (root));
        auto copies = store.copyIntoMedia ({rowFor (source)});
        ASSERT_EQ (store.addCopiedFiles ({rowFor (source)}, copies).size(), 1u);
        ASSERT_TRUE (store.saveNow());
        EXPECT_FALSE (store.pendingMediaFile().exists()) << "named by a save, so no longer pending";
    }

    const auto media = root.getChildFile ("Media");
    // Made older than the library file, so that its entry in the "arriving" list is the only sign
    // that it was left over. The month counts from 0, so this is a day in January.
    ASSERT_TRUE (media.getChildFile ("take-2.wav").replaceWithText ("sound"));
    ASSERT_TRUE (media.getChildFile ("take-2.wav").setLastModificationTime (juce::Time (2000, 0, 1, 0, 0)));
    ASSERT_TRUE (root.getChildFile ("pending-media.json")
                     .replaceWithText (R"({"removed":[],"arriving":["take.wav","take-2.wav","../take.wav"]})"));

    LibraryStore store (importOptions (root));
    store.removeLeftoverMediaCopies();
    // Listed as arriving too, but the saved library names it, and that outweighs the list.
    EXPECT_TRUE (media.getChildFile ("take.wav").existsAsFile());
    EXPECT_FALSE (media.getChildFile ("take-2.wav").exists());
    EXPECT_TRUE (source.existsAsFile()) << "nothing outside Media";
    EXPECT_FALSE (store.pendingMediaFile().exists());
}

TEST (LibraryStoreImport, leftoversOfCutOffImportsGoButNoNamedOrOlderFile)
{
    TemporaryFolder temp;
    const auto root = temp.child ("lib");
    // An hour back leaves room for file times on both sides of the save that still lie before this
    // run.
    const auto lastSave = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    {
        LibraryStore store (importOptions (root));
        const auto source = temp.child ("kept.wav");
        ASSERT_TRUE (source.replaceWithText ("sound"));
        ASSERT_EQ (store.addFiles ({rowFor (source)}).size(), 1u);
        ASSERT_TRUE (store.saveNow());
    }
    const auto media = root.getChildFile ("Media");
    // Sets the time after the text, because writing the text would set it to now.
    const auto write = [] (const juce::File& file, juce::Time modified)
    {
        EXPECT_TRUE (file.replaceWithText ("x"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
    };
    const auto later = lastSave + juce::RelativeTime::minutes (1);
    // Newer than the save, as an orphan would be, so only its being named in the library can keep
    // it.
    write (media.getChildFile ("kept.wav"), later);
    // No track names it, but it was there before the last save, so it counts as the user's own and
    // stays.
    write (media.getChildFile ("users-own.wav"), lastSave - juce::RelativeTime::minutes (1));
    write (media.getChildFile ("orphan.wav"), later);
    // Far older than the save and still to be removed: for a temporary name the age doesn't
    // matter.
    write (media.getChildFile (".copying-0123.part"), lastSave - juce::RelativeTime::hours (5));
    write (root.getChildFile ("beside-media.wav"), later);
    // Links and folders are never an import's: newer or not, they stay.
    ASSERT_TRUE (
        root.getChildFile ("beside-media.wav").createSymbolicLink (media.getChildFile ("linked.wav"), false));
    ASSERT_TRUE (media.getChildFile ("folder.wav").createDirectory());
    // Comes after every save of the setup, since another save would move the time the other files
    // are measured against.
    ASSERT_TRUE (root.getChildFile ("library.json").setLastModificationTime (lastSave));
    // All of it left by an earlier run, older than this run's start.
    juce::Thread::sleep (40);

    LibraryStore store (importOptions (root));
    auto removal = store.prepareLeftoverMediaRemoval();
    // What reaches "Media" once the look was prepared is this run's own.
    write (media.getChildFile ("recorded since.wav"), later);
    // Both new files carry a time in the past, just as "orphan.wav" does, so their age can't be
    // what spares them. What counts is that they came after the preparation and before run().
    write (media.getChildFile (".copying-4567.part"), later);
    removal.run();
    EXPECT_TRUE (media.getChildFile ("recorded since.wav").existsAsFile());
    EXPECT_TRUE (media.getChildFile (".copying-4567.part").existsAsFile());

    EXPECT_TRUE (media.getChildFile ("kept.wav").existsAsFile());
    EXPECT_TRUE (media.getChildFile ("users-own.wav").existsAsFile());
    EXPECT_FALSE (media.getChildFile ("orphan.wav").exists());
    EXPECT_FALSE (media.getChildFile (".copying-0123.part").exists());
    EXPECT_TRUE (root.getChildFile ("beside-media.wav").existsAsFile());
    EXPECT_TRUE (media.getChildFile ("linked.wav").isSymbolicLink());
    EXPECT_TRUE (media.getChildFile ("folder.wav").isDirectory());
}
} // namespace tarnwick
