/*
 * Runs whole imports on real files: paths of audio, video and folders go in, rows for review come
 * out, and committed rows become tracks with copies in the library's media folder. importFiles
 * starts a job and returns at once, so the tests run the message loop until busy falls before they
 * read importReview. Decoded sound lies in a temporary WAV in the excerpts folder, which goes once
 * its row is copied in or cancelled, while the user's own files stay. Other tests stop jobs
 * midway, cut passages out of tracks or plant leftovers of an earlier run.
 */
#include "model/OperationsFixture.h"

#include <filesystem>

namespace tarnwick::test
{
namespace
{
// Has ffmpeg synthesise a sine tone of the given length. The parent folder is made first because
// ffmpeg does not create missing folders for its output.
bool writeFlac (const juce::File& file, double seconds)
{
    file.getParentDirectory().createDirectory();
    return runFfmpeg (
        {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=" + juce::String (seconds)},
        file);
}

// Gives -1 for a file that cannot be opened, so that it is not mistaken for a readable file with
// no frames.
juce::int64 framesIn (const juce::File& wav)
{
    auto reader = openReader (wav);
    return reader != nullptr ? reader->lengthInSamples : -1;
}

/** count hard links to the file, in a folder beside it: many files at little cost. */
std::vector<juce::String> linksTo (const juce::File& file, const juce::String& folderName, int count)
{
    const auto linkFolder = file.getParentDirectory().getChildFile (folderName);
    linkFolder.createDirectory();
    std::vector<juce::String> paths;
    for (int i = 0; i < count; ++i)
    {
        // The index keeps the names apart: one.wav gives "one 0.wav", "one 1.wav" and so on.
        const auto link = linkFolder.getChildFile (file.getFileNameWithoutExtension() + " " +
                                                   juce::String (i) + file.getFileExtension());
        // Hard links work only within one file system, which the folder beside the source ensures.
        // This overload throws on failure, for instance when the link already exists.
        std::filesystem::create_hard_link (file.getFullPathName().toStdString(),
                                           link.getFullPathName().toStdString());
        paths.push_back (link.getFullPathName());
    }
    return paths;
}

// Counts files at any depth, and gives 0 for a folder that does not exist.
int filesBelow (const juce::File& dir)
{
    int count = 0;
    if (dir.isDirectory())
        for ([[maybe_unused]] const auto& entry :
             juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFiles))
            ++count;
    return count;
}
} // namespace

class Importing : public OperationsFixture
{
};

TEST_F (Importing, filesFromEveryKindOfSourceBecomeTracksThatCanBeDeletedUndoneAndCut)
{
    makeModel (makeStore());

    const auto wav = userWav ("song.wav", 12.0);
    const auto m4a = userFile ("tune.m4a");
    ASSERT_TRUE (writeTaggedM4a (m4a, 3.0, "Blue Tune", "Ann Player"));
    ASSERT_TRUE (writeFlac (userFile ("set/inner/deep.flac"), 2.0));
    // Found while walking a folder, a file that is no audio is passed over without a notice.
    userFile ("set/readme.txt").replaceWithText ("not audio");

    importAndWait (
        {wav.getFullPathName(), m4a.getFullPathName(), folder.child ("user/set").getFullPathName()});

    ASSERT_TRUE (model->importReview.has_value());
    // A copy, because the commit below empties importReview while the rows are still needed to
    // check their paths.
    const auto rows = *model->importReview;
    ASSERT_EQ (rows.size(), 3u);
    // The M4A takes its title from its tag, the other two from their file names. The rows keep the
    // order in which the paths were given.
    EXPECT_EQ (reviewTitles(), (std::vector<juce::String>{"song", "Blue Tune", "deep"}));
    EXPECT_EQ (rows[1].soloist, "Ann Player");
    EXPECT_NEAR (rows[0].duration, 12.0, 0.01);
    EXPECT_NEAR (rows[1].duration, 3.0, 0.1);
    EXPECT_NEAR (rows[2].duration, 2.0, 0.01);
    EXPECT_TRUE (juce::File (rows[1].path).isAChildOf (PlayerModel::excerptsFolder()));
    EXPECT_FALSE (model->infoMessage.has_value()) << model->infoMessage.value_or (juce::String());

    commitAndWait (rows);

    const auto& tracks = model->store->document().tracks;
    ASSERT_EQ (tracks.size(), 3u);
    for (const auto& track : tracks)
    {
        EXPECT_EQ (track.eqBands, defaultEqBands());
        EXPECT_TRUE (media (track.fileName).existsAsFile());
    }
    // Nothing was current before, so the first of the new tracks becomes current, without starting
    // to play.
    EXPECT_EQ (model->currentTrackId, tracks[0].id);
    EXPECT_FALSE (model->playing);
    EXPECT_FALSE (model->importReview.has_value());
    EXPECT_FALSE (juce::File (rows[1].path).exists()) << "the decoded WAV is temporary";
    EXPECT_TRUE (m4a.existsAsFile()) << "the user's own file stays";
    // A second store opened on the same folder sees only what has reached the disk.
    EXPECT_EQ (LibraryStore ({root(), 0.0}).document().tracks.size(), 3u) << "saved at once";

    // Delete the first two, which alone make up a group, then take it back.
    const auto song = tracks[0].id, tune = tracks[1].id, deep = tracks[2].id;
    model->selectedTrackIds = {song, tune};
    model->trackGroupNamePrompt = PlayerModel::GroupNamePrompt{std::nullopt, "Pair"};
    model->commitTrackGroupName();
    ASSERT_EQ (model->store->document().groups.size(), 1u);

    // The third id belongs to no track and is dropped from the pending set.
    model->requestDeleteTracks ({song, tune, juce::Uuid()});
    ASSERT_EQ (model->pendingDeleteTracks, (std::set<juce::Uuid>{song, tune}));
    model->commitDeleteTracks();

    EXPECT_EQ (model->store->document().tracks.size(), 1u);
    EXPECT_TRUE (model->store->document().groups.empty());
    // The current track was among those deleted, so the selection is cleared and the position goes
    // back to 0.
    EXPECT_FALSE (model->currentTrackId.has_value());
    EXPECT_EQ (model->position, 0.0);
    EXPECT_EQ (model->undoStack.back().label, "delete of 2 tracks");

    // A group made after the deletion survives its undo.
    model->selectedTrackIds = {deep};
    model->trackGroupNamePrompt = PlayerModel::GroupNamePrompt{std::nullopt, "Solo"};
    model->commitTrackGroupName();

    model->undo();

    const auto& restored = model->store->document();
    ASSERT_EQ (restored.tracks.size(), 3u);
    EXPECT_EQ (restored.tracks[0].id, song);
    EXPECT_EQ (restored.tracks[1].id, tune);
    EXPECT_EQ (restored.tracks[2].id, deep);
    ASSERT_EQ (restored.groups.size(), 2u);
    // The order of the two groups after the undo is left open, so they are told apart by name.
    const auto& pair = restored.groups[0].name == "Pair" ? restored.groups[0] : restored.groups[1];
    const auto& solo = restored.groups[0].name == "Pair" ? restored.groups[1] : restored.groups[0];
    EXPECT_EQ (pair.name, "Pair");
    // Compared as sets, because the order of the members does not matter here.
    EXPECT_EQ (std::set<juce::Uuid> (pair.members.begin(), pair.members.end()),
               (std::set<juce::Uuid>{song, tune}));
    EXPECT_EQ (solo.name, "Solo");
    EXPECT_EQ (solo.members, (std::vector<juce::Uuid>{deep}));
    EXPECT_FALSE (model->currentTrackId.has_value()) << "undo lists the tracks but selects nothing";
    EXPECT_TRUE (model->tracksWithMissingMedia.empty());

    // A passage of 10.00 to 10.05 s at 44.1 kHz is 2205 frames.
    model->selectSingleTrack (song);
    ASSERT_TRUE (model->canMakeTrackFromSelection (10.0, 10.05));
    model->makeTrackFromSelection (10.0, 10.05);
    // busy is set before makeTrackFromSelection returns; otherwise the wait below could end before
    // the job had begun.
    EXPECT_TRUE (model->busy);
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));

    ASSERT_TRUE (model->importReview.has_value());
    ASSERT_EQ (model->importReview->size(), 1u);
    const auto excerpt = model->importReview->front();
    // Both ends lie within the same second, so 0:10 stands on either side of the en dash (U+2013).
    EXPECT_EQ (excerpt.title, juce::String ("song (0:10") + juce::String::charToString (0x2013) + "0:10)");
    EXPECT_EQ (framesIn (juce::File (excerpt.path)), 2205);

    commitAndWait ({excerpt});
    EXPECT_EQ (model->store->document().tracks.size(), 4u);
    EXPECT_EQ (model->currentTrackId, song) << "a current track stays current";
    EXPECT_FALSE (juce::File (excerpt.path).exists());
}

TEST_F (Importing, rowsArrivingWhileTheReviewIsPendingJoinItAndOnlyAnsweredRowsLoseTheirFiles)
{
    makeModel (makeStore());
    const auto first = userWav ("first.wav", 1.0);
    const auto m4a = userFile ("second.m4a");
    ASSERT_TRUE (writeTaggedM4a (m4a, 1.0, "Second", "Someone"));

    // Two imports started back to back: the later one no longer drops the earlier.
    model->importFiles ({first.getFullPathName()}, "Name Downloaded Audio", {});
    model->importFiles ({m4a.getFullPathName()}, {}, {});
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));

    ASSERT_EQ (reviewTitles().size(), 2u);
    // The first import brought a title of its own and the second none, so neither may name the
    // joint sheet.
    EXPECT_EQ (model->importSheetTitle, "") << "rows of different kinds share the plain title";

    // Copied so that the two references below stay valid when the commit takes a row out of
    // importReview.
    const auto rows = *model->importReview;
    // The two jobs may finish in either order, so the rows are told apart by title.
    const auto& secondRow = rows[0].title == "Second" ? rows[0] : rows[1];
    const auto& firstRow = rows[0].title == "Second" ? rows[1] : rows[0];

    // A sheet built before the second row arrived saves only what it showed.
    commitAndWait ({firstRow});
    ASSERT_TRUE (model->importReview.has_value());
    ASSERT_EQ (model->importReview->size(), 1u);
    EXPECT_EQ (model->importReview->front().id, secondRow.id);
    EXPECT_TRUE (juce::File (secondRow.path).existsAsFile()) << "an unanswered row keeps its decoded file";

    // Cancelling answers the rows still open: their decoded files go, and the track committed
    // before stays.
    model->cancelImport();
    EXPECT_FALSE (model->importReview.has_value());
    EXPECT_FALSE (juce::File (secondRow.path).exists());
    EXPECT_EQ (model->store->document().tracks.size(), 1u);
}

TEST_F (Importing, anExcerptFinishingDuringAnImportJoinsTheReview)
{
    makeModel (makeStore());
    const auto source = userWav ("source.wav", 3.0);
    importAndWait ({source.getFullPathName()});
    commitAndWait (*model->importReview);
    ASSERT_TRUE (model->currentTrackId.has_value());

    // The excerpt is still being cut when the import starts, and busy must not fall until both are
    // done.
    model->makeTrackFromSelection (1.0, 2.0);
    model->importFiles ({userWav ("other.wav", 1.0).getFullPathName()}, {}, {});
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));

    auto titles = reviewTitles();
    // Either job may deliver first, so the titles are sorted before they are compared.
    std::sort (titles.begin(), titles.end());
    EXPECT_EQ (titles, (std::vector<juce::String>{
                           "other", "source (0:01" + juce::String::charToString (0x2013) + "0:02)"}));
}

TEST_F (Importing, aDownloadedFileGivesItsTagsAndItsFolderGoesWithTheRow)
{
    makeModel (makeStore());
    // A folder of the link-* form directly below the excerpts folder is treated as belonging to
    // one download and is removed as a whole with its row.
    const auto linkFolder = PlayerModel::excerptsFolder().getChildFile ("link-1");
    const auto download = linkFolder.getChildFile ("clip.m4a");
    ASSERT_TRUE (writeTaggedM4a (download, 1.0, "Downloaded Title", "Streamer"));

    importAndWait ({download.getFullPathName()}, "Name Downloaded Audio");

    ASSERT_EQ (reviewTitles(), (std::vector<juce::String>{"Downloaded Title"}));
    EXPECT_EQ (model->importReview->front().soloist, "Streamer");
    EXPECT_EQ (model->importSheetTitle, "Name Downloaded Audio");
    EXPECT_FALSE (download.exists()) << "the download is deleted once decoded";
    // The decoded WAV lies beside the download instead of directly in the excerpts folder, so
    // removing the one folder removes everything.
    EXPECT_TRUE (juce::File (model->importReview->front().path).isAChildOf (linkFolder));

    model->cancelImport();
    EXPECT_FALSE (linkFolder.exists());
    EXPECT_TRUE (PlayerModel::excerptsFolder().isDirectory());
}

TEST_F (Importing, aRowThatCannotBeCopiedKeepsItsFileAndIsNamedInANotice)
{
    makeModel (makeStore());
    const auto m4a = userFile ("kept.m4a");
    ASSERT_TRUE (writeTaggedM4a (m4a, 1.0, "Kept", "Me"));
    importAndWait ({m4a.getFullPathName()});
    ASSERT_TRUE (model->importReview.has_value());
    const auto row = model->importReview->front();

    // "Media" turned into a plain file: nothing can be copied into it.
    ASSERT_TRUE (root().getChildFile ("Media").deleteRecursively());
    // A plain file under the folder's name makes the copy fail even for root, whom missing write
    // permission would not stop.
    ASSERT_TRUE (root().getChildFile ("Media").replaceWithText ("in the way"));

    commitAndWait ({row});

    EXPECT_TRUE (model->store->document().tracks.empty());
    // The row was answered but not taken in. Its decoded file is the only result of the work, so
    // it must not be deleted as after a successful copy.
    EXPECT_TRUE (juce::File (row.path).existsAsFile());
    ASSERT_TRUE (model->infoMessage.has_value());
    EXPECT_EQ (*model->infoMessage, "couldn't copy 1: " + juce::File (row.path).getFileName());
}

TEST_F (Importing, unreadableFilesAreNamedAndTheReadableOnesStillOffered)
{
    makeModel (makeStore());
    std::vector<juce::String> paths{userWav ("good.wav", 0.5).getFullPathName()};
    // Files named directly are reported when they cannot be read, even the a.txt that a folder
    // walk would pass over. Five bad files are one more than the notice lists by name.
    for (auto name : {"a.txt", "b.wav", "c.mp3", "d.flac", "e.m4a"})
    {
        userFile (name).replaceWithText ("not audio at all");
        paths.push_back (userFile (name).getFullPathName());
    }

    importAndWait (paths);

    EXPECT_EQ (reviewTitles(), (std::vector<juce::String>{"good"}));
    ASSERT_TRUE (model->infoMessage.has_value());
    EXPECT_TRUE (model->infoMessage->startsWith ("skipped 5: ")) << *model->infoMessage;
    EXPECT_TRUE (model->infoMessage->endsWith (" +1 more")) << *model->infoMessage;
}

TEST_F (Importing, aFileThatCannotBeReadToItsEndIsOfferedWithWhatCameBeforeAndNamedInANotice)
{
    makeModel (makeStore());

    // Half an M4A whose index says 20 s: the sound stops where the file does.
    const auto whole = userFile ("whole.m4a");
    // faststart puts the index at the front of the file. With the index at the end, cutting the
    // file in half would lose it, and nothing could be opened at all.
    ASSERT_TRUE (runFfmpeg (
        {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=20", "-c:a", "aac", "-movflags", "+faststart"}, whole));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto damaged = userFile ("damaged.m4a");
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    importAndWait ({damaged.getFullPathName(), userWav ("good.wav", 0.5).getFullPathName()});

    EXPECT_EQ (reviewTitles(), (std::vector<juce::String>{"damaged", "good"}));
    // Half the bytes of 20 s hold about 10 s of sound. The tolerance allows for the index and for
    // a data rate that is not quite even.
    EXPECT_NEAR (model->importReview->front().duration, 10.0, 1.0);
    // Both sides must agree in full, so the undamaged good.wav is not named in the notice.
    EXPECT_EQ (model->infoMessage, juce::String ("couldn't read to the end 1: damaged.m4a"));
}

TEST_F (Importing, nothingReadableOpensNoSheetAndCommittingNothingAddsNothing)
{
    makeModel (makeStore());
    ASSERT_TRUE (folder.child ("user/empty").createDirectory());
    importAndWait ({folder.child ("user/empty").getFullPathName()});
    // An empty folder gives neither rows nor a notice, since no file was skipped.
    EXPECT_FALSE (model->importReview.has_value());
    EXPECT_FALSE (model->infoMessage.has_value());

    model->importFiles ({}, {}, {});
    // With no paths no job is started, so busy never rises and nothing has to be waited for.
    EXPECT_FALSE (model->busy);

    commitAndWait ({});
    EXPECT_TRUE (model->store->document().tracks.empty());
}

TEST_F (Importing, removingTemporaryFilesNeverTouchesFilesOutsideTheModelsOwnFolders)
{
    makeModel (makeStore());
    const auto own = userWav ("mine.wav", 0.2);
    const auto temp = PlayerModel::excerptsFolder().getChildFile ("link-7/sound.wav");
    ASSERT_TRUE (temp.getParentDirectory().createDirectory());
    ASSERT_TRUE (temp.replaceWithText ("x"));
    const auto recording = PlayerModel::recordingsFolder().getChildFile ("Recording 01 Feb 10.00.wav");
    ASSERT_TRUE (recording.replaceWithText ("x"));
    // Has the same name as the recording but lies in the user's folder: the place of a file
    // decides, not its name.
    const auto lookalike = userFile ("Recording 01 Feb 10.00.wav");
    ASSERT_TRUE (lookalike.replaceWithText ("x"));

    AddedFile a, b, c;
    a.path = own.getFullPathName();
    // The first row mixes a user's file with a temporary one, so each path has to be judged by
    // itself, videoPath included.
    a.videoPath = temp.getFullPathName();
    b.path = recording.getFullPathName();
    c.path = lookalike.getFullPathName();
    PlayerModel::removeExcerptFiles ({a, b, c});

    EXPECT_TRUE (own.existsAsFile());
    EXPECT_TRUE (lookalike.existsAsFile());
    EXPECT_FALSE (temp.exists());
    // The link-7 folder goes too, once its only file is deleted.
    EXPECT_FALSE (temp.getParentDirectory().exists());
    EXPECT_FALSE (recording.exists());
}
// A run cut off mid-import leaves its copies in "Media". The next start looks
// for them off the message thread, but always before its own first copy, which
// would otherwise take a name a leftover holds and could then be taken for one.
TEST_F (Importing, leftoversOfACutOffImportGoAfterTheStartAndBeforeTheFirstCopy)
{
    // Puts the times in the order a cut-off run leaves them: library.json an hour back, the
    // leftovers now, and the next start at least 40 ms later. One leftover has a finished name and
    // the other that of a copy in progress.
    const auto plantLeftovers = [this]
    {
        makeStore()->saveNow();
        ASSERT_TRUE (root().getChildFile ("library.json")
                         .setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
        ASSERT_TRUE (media ("song.wav").replaceWithText ("never taken in"));
        ASSERT_TRUE (media (".copying-0123.part").replaceWithText ("half a copy"));
        // Left by an earlier run: older than this run's start.
        juce::Thread::sleep (40);
    };
    const auto leftoversGone = [this]
    { return !media ("song.wav").exists() && !media (".copying-0123.part").exists(); };

    plantLeftovers();
    makeModel (makeStore());
    // The clean-up runs off the message thread, so its result has to be waited for.
    EXPECT_TRUE (runUntil (leftoversGone)) << "without an import too";
    // Closed before the loop below plants new leftovers, so that this model has no part in what
    // happens to them.
    model.reset();

    // An import at once, before the message loop has run; a race shows only
    // now and then, so it is given a few chances.
    const auto wav = userWav ("song.wav", 0.2);
    for (int run = 0; run < 4; ++run)
    {
        plantLeftovers();
        makeModel (makeStore());
        AddedFile row;
        // The source is called song.wav like the leftover. If the copy came before the clean-up,
        // that name would still be taken.
        row.path = wav.getFullPathName();
        row.title = "song";
        commitAndWait ({row});

        ASSERT_EQ (model->store->document().tracks.size(), 1u) << run;
        EXPECT_EQ (model->store->document().tracks[0].fileName, "song.wav") << "the leftover's name is free";
        // The size shows that the file holds the imported sound and not the text that was planted.
        EXPECT_EQ (media ("song.wav").getSize(), wav.getSize());
        EXPECT_FALSE (media (".copying-0123.part").exists());

        model.reset();
        // Each round starts from an empty library, so the track count of 1 holds for every round.
        root().deleteRecursively();
    }
}

TEST_F (Importing, aVideosSoundIsOfferedWithTheVideoAndBothAreCopiedIn)
{
    makeModel (makeStore());
    const auto video = userFile ("clip.mp4");
    // Makes one second of tiny test picture with a tone, mapped by ffmpeg into one file with both
    // a video and an audio stream.
    ASSERT_TRUE (runFfmpeg ({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi",
                             "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-c:a",
                             "aac", "-shortest"},
                            video));

    importAndWait ({video.getFullPathName()});

    ASSERT_EQ (reviewTitles(), (std::vector<juce::String>{"clip"}));
    const auto row = model->importReview->front();
    // The row points to two places: videoPath is the user's own file, path the sound decoded from
    // it into the excerpts folder.
    EXPECT_EQ (row.videoPath, video.getFullPathName());
    EXPECT_TRUE (juce::File (row.path).isAChildOf (PlayerModel::excerptsFolder()));

    commitAndWait ({row});
    ASSERT_EQ (model->store->document().tracks.size(), 1u);
    const auto track = model->store->document().tracks[0];
    EXPECT_TRUE (model->store->hasVideoFile (track));
    // After the commit the temporary sound goes, while the video the user chose stays where it
    // was.
    EXPECT_FALSE (juce::File (row.path).exists());
    EXPECT_TRUE (video.existsAsFile());
}

TEST_F (Importing, anExcerptThatCannotBeCutSaysWhyAndLeavesNoFile)
{
    auto store = makeStore();
    const auto track = addTrack (*store, "Broken", 0.0, 30.0);
    // The file is spoilt after the track was added, so the library still lists a playable length
    // and the selection is accepted. The failure comes only in the job.
    ASSERT_TRUE (media (track.fileName).replaceWithText ("not a WAV at all"));
    makeModel (std::move (store));
    model->selectTrack (track.id, false);

    ASSERT_TRUE (model->canMakeTrackFromSelection (1.0, 2.0));
    // 0.04 s is too short for a track, whereas a passage of 0.05 s is accepted.
    EXPECT_FALSE (model->canMakeTrackFromSelection (1.0, 1.04));
    model->makeTrackFromSelection (1.0, 2.0);
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));

    EXPECT_FALSE (model->importReview.has_value());
    EXPECT_EQ (model->infoMessage, juce::String ("Couldn't open the track's audio."));
    EXPECT_EQ (countFiles (PlayerModel::excerptsFolder()), 0);
}
TEST_F (Importing, tenThousandFilesAreReadInTheJobWithProgressAndCancelStopsItAndItsRows)
{
    makeModel (makeStore());
    const auto one = userWav ("one.wav", 0.1);
    const auto paths = linksTo (one, "many", 10000);

    // The request only hands the paths over; the job reads them.
    model->importFiles (paths);
    // These hold straight after the call, before the message loop has run, while there are no rows
    // yet.
    EXPECT_TRUE (model->busy);
    EXPECT_TRUE (model->isReadingImport());
    EXPECT_FALSE (model->importReview.has_value());

    // importReading may be empty until the job reports, so it is tested before it is read. The
    // wait ends at the first finished file.
    ASSERT_TRUE (
        runUntil ([this] { return model->importReading && model->importReading->filesDone > 0; }, 30000));
    const auto reading = *model->importReading;
    EXPECT_EQ (reading.filesFound, 10000);
    EXPECT_TRUE (reading.status.startsWith ("Reading ")) << reading.status;
    // There are enough files that the job is caught partway: the count and the fraction must both
    // lie short of the end.
    EXPECT_LT (reading.filesDone, 10000);
    EXPECT_GT (reading.fraction, 0.0);
    EXPECT_LT (reading.fraction, 1.0);
    EXPECT_TRUE (model->hasPendingPrompt()) << "the sheet shows the reading";

    model->cancelImport();
    // The reading disappears from the sheet inside cancelImport, while busy lasts until the job
    // has noticed and ended.
    EXPECT_FALSE (model->importReading.has_value());
    EXPECT_FALSE (model->hasPendingPrompt());
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));
    EXPECT_FALSE (model->isReadingImport());
    EXPECT_FALSE (model->importReview.has_value()) << "no rows arrive after Cancel";
    EXPECT_FALSE (model->infoMessage.has_value());

    // The cancel is of that import alone.
    importAndWait ({one.getFullPathName()});
    // An earlier cancel must not linger in the model, or this import would stop as well.
    EXPECT_EQ (reviewTitles(), (std::vector<juce::String>{"one"}));
}

TEST_F (Importing, aJobToldToStopEndsAtOnceAndTakesItsDecodedFilesWithIt)
{
    makeModel (makeStore());
    std::vector<juce::String> paths;
    for (auto name : {"a.m4a", "b.m4a", "c.m4a"})
    {
        ASSERT_TRUE (writeTaggedM4a (userFile (name), 1.0, name, "Ann"));
        paths.push_back (userFile (name).getFullPathName());
    }
    // Three M4As and 100 links to a WAV make the 103 files that the statuses below count.
    const auto wavs = linksTo (userWav ("take.wav", 0.1), "takes", 100);
    paths.insert (paths.end(), wavs.begin(), wavs.end());

    // One run of the job: where it is stopped and how many rows it should still hand back.
    struct Case
    {
        const char* stopAt; // the status at which the job is told to stop; empty: never
        size_t rows;
    };
    // The first case stops while decoding, the second while reading and the third runs through. A
    // stopped job gives no rows, not even for files it had already finished.
    for (const auto& c :
         {Case{"Decoding 2 of 3 files", 0}, Case{"Reading 33 of 103 files", 0}, Case{"", 103}})
    {
        // Declared inside the loop, so each case starts with nothing recorded.
        bool stopped = false;
        juce::StringArray statusesAfterStop;
        std::vector<double> fractions;

        // Calls the job directly and takes its result as the return value, without the model's
        // review in between. The callback is given each report and answers whether the job should
        // go on.
        const auto result = PlayerModel::runImportJob (
            {paths, {}, {}}, *model->store,
            [&] (const PlayerModel::ImportReading& reading)
            {
                // The comma expression records the status and then returns false, whatever adding
                // it to the list gives back. Every later question gets the same no.
                if (stopped)
                    return statusesAfterStop.addIfNotAlreadyThere (reading.status), false;
                fractions.push_back (reading.fraction);
                // The report that matches stopAt sets the flag and is itself answered with false.
                // An empty stopAt never sets it.
                stopped = juce::String (c.stopAt).isNotEmpty() && reading.status == c.stopAt;
                return !stopped;
            });

        EXPECT_EQ (stopped, juce::String (c.stopAt).isNotEmpty()) << c.stopAt;
        // Asked again on its way out, it has started no other file.
        for (const auto& status : statusesAfterStop)
            EXPECT_EQ (status, c.stopAt);
        EXPECT_EQ (result.files.size(), c.rows) << c.stopAt;
        // Progress must not run backwards when the job passes from decoding to reading.
        EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end())) << c.stopAt;
        // Only the M4As are decoded, so a full run leaves three files and a stopped run none. The
        // WAVs are read where they lie.
        EXPECT_EQ (filesBelow (PlayerModel::excerptsFolder()), (int)c.rows > 0 ? 3 : 0) << c.stopAt;
        EXPECT_TRUE (userFile ("a.m4a").existsAsFile());

        // Clears the decoded files of the full run as the model would once its rows are answered.
        PlayerModel::removeExcerptFiles (result.files);
    }
}
} // namespace tarnwick::test
