/*
 * Records from a real test sound server and follows a take from start to library. A test plays a
 * tone into its own sink, waits until the recorder has heard it, ends the recording in some way,
 * then waits for the model to stop being busy and reads the import review. The ways of ending are
 * a normal stop, a stop before any sound, closing the model, losing the device, a full disk and a
 * crash. Files waiting in the recordings folder link one model to the next, which offers them
 * again.
 */
#include "model/OperationsFixture.h"
#include "model/RecordingName.h"
#include "support/FileSizeLimit.h"
#include "support/TestSoundServer.h"

namespace tarnwick::test
{
namespace
{
// Largest absolute sample of the first channel. An unreadable file gives -1, which no real peak
// can be, so a comparison with an expected level fails instead of passing by chance.
float peakOf (const juce::File& file)
{
    auto reader = openReader (file);
    if (reader == nullptr)
        return -1.0f;
    juce::Range<float> range;
    reader->readMaxLevels (0, reader->lengthInSamples, &range, 1);
    return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would leave only the helper, and the test would run on.
#define SKIP_WITHOUT_SOUND_SERVER()                                                                          \
    if (testSoundServer().isEmpty())                                                                         \
    GTEST_SKIP() << "no test sound server (scripts/test-services sets PULSE_SERVER)"
} // namespace

class Recording : public OperationsFixture
{
protected:
    // Records from this test's own sink, so other sounds on the same server stay out of the take.
    void makeRecordingModel (std::unique_ptr<LibraryStore> store)
    {
        auto options = fastOptions();
        options.recorder.server = testSoundServer();
        options.recorder.device = sink.name;
        makeModel (std::move (store), options);
    }

    juce::File quietTone (double seconds) const
    {
        const auto file = userFile ("tone.wav");
        writeWav (file, 44100.0, 2, (juce::int64) (seconds * 44100.0), 16,
                  [] (int, juce::int64 frame) {
                      // Both channels get the same wave, so the single channel read by peakOf
                      // speaks for the file. The peak of 0.1 is low enough for normalising to make
                      // a clear difference.
                      return 0.1f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 *
                                                     (double)frame / 44100.0);
                  });
        return file;
    }

    // Finished recordings on disk that no library has taken in. Takes still under their temporary
    // name are left out by the name check.
    std::vector<juce::File> waitingRecordings() const
    {
        std::vector<juce::File> found;
        for (const auto& entry :
             juce::RangedDirectoryIterator (PlayerModel::recordingsFolder(), false, "*.wav"))
            if (isDatedRecordingName (entry.getFile().getFileName()))
                found.push_back (entry.getFile());
        return found;
    }

    TestSink sink;
};

TEST_F (Recording, whatThePlaybackDevicePlaysBecomesANormalisedTrackWithADatedName)
{
    SKIP_WITHOUT_SOUND_SERVER();
    ASSERT_TRUE (sink.isValid());
    auto store = makeStore();
    const auto before = addTrack (*store, "Before", 2.0);
    makeRecordingModel (std::move (store));
    model->selectTrack (before.id, false);

    ASSERT_EQ (model->startRecording(), "");
    EXPECT_EQ (model->startRecording(), "") << "a second start changes nothing";
    // Starting puts the current track and the selection aside. The id kept in trackBeforeRecording
    // is what allows a discarded recording to bring the track back.
    EXPECT_FALSE (model->currentTrackId.has_value());
    EXPECT_TRUE (model->selectedTrackIds.empty());
    EXPECT_EQ (model->trackBeforeRecording, before.id);

    ASSERT_TRUE (sink.play (quietTone (1.0)));
    // Playing alone is not enough: a stop before the recorder has heard anything throws the take
    // away, as the next test shows.
    ASSERT_TRUE (runUntil ([this] { return model->recorder.hasHeardAudio(); }));

    // Taken just before the stop that names the recording. The minute may turn between the two
    // calls, so the name for one minute later is accepted as well.
    const auto stoppedAt = juce::Time::getCurrentTime();
    model->stopRecordingAndSave();
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));

    ASSERT_TRUE (model->importReview.has_value());
    ASSERT_EQ (model->importReview->size(), 1u);
    // A copy, because the row is still read after the commit below.
    const auto row = model->importReview->front();
    EXPECT_EQ (model->importSheetTitle, "Name Recording");
    EXPECT_TRUE (row.title == datedRecordingName (stoppedAt) ||
                 row.title == datedRecordingName (stoppedAt + juce::RelativeTime::minutes (1)))
        << row.title;
    EXPECT_EQ (juce::File (row.path).getParentDirectory(), PlayerModel::recordingsFolder());
    // 0.891 is 1 dB below full scale: 10^(-1/20).
    EXPECT_NEAR (peakOf (juce::File (row.path)), 0.891f, 0.01f) << "raised from 0.1";

    commitAndWait ({row});
    const auto& tracks = model->store->document().tracks;
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[1].title, row.title);
    EXPECT_EQ (model->currentTrackId, tracks[1].id) << "no track was current, so the new one is";
    EXPECT_FALSE (juce::File (row.path).exists()) << "the recording's temporary file goes once it is saved";
}

TEST_F (Recording, stoppingBeforeAnySoundDiscardsItAndBringsThePreviousTrackBack)
{
    SKIP_WITHOUT_SOUND_SERVER();
    ASSERT_TRUE (sink.isValid());
    auto store = makeStore();
    const auto before = addTrack (*store, "Before", 2.0);
    makeRecordingModel (std::move (store));
    model->selectTrack (before.id, false);
    // A position other than 0, so that the check below can tell a restored position from a track
    // merely loaded afresh.
    model->seek (1.5);

    ASSERT_EQ (model->startRecording(), "");
    // No tone was played, so there is nothing to keep. The checks follow without running the
    // message loop: the discard and the return to the old track are complete when this call ends.
    model->stopRecordingAndSave();

    EXPECT_FALSE (model->recorder.isRecording());
    EXPECT_EQ (model->currentTrackId, before.id);
    EXPECT_FALSE (model->playing);
    EXPECT_NEAR (model->position, 1.5, 0.01);
    EXPECT_FALSE (model->busy);
    EXPECT_TRUE (waitingRecordings().empty());
}

TEST_F (Recording, closingWhileRecordingKeepsTheRecordingForTheNextStart)
{
    SKIP_WITHOUT_SOUND_SERVER();
    ASSERT_TRUE (sink.isValid());
    makeRecordingModel (makeStore());

    ASSERT_EQ (model->startRecording(), "");
    ASSERT_TRUE (sink.play (quietTone (0.5)));
    ASSERT_TRUE (runUntil ([this] { return model->recorder.hasHeardAudio(); }));

    // Called by hand to close the model in the middle of a recording, as quitting would.
    // GoogleTest calls it again after the test, by then for the second model.
    TearDown();
    ASSERT_EQ (waitingRecordings().size(), 1u);

    makeRecordingModel (makeStore());
    // The new model knows nothing of the take except the file in the recordings folder.
    model->offerUnsavedRecordings();
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));

    ASSERT_TRUE (model->importReview.has_value());
    ASSERT_EQ (model->importReview->size(), 1u);
    EXPECT_EQ (model->importSheetTitle, "Name Recording");

    // Cancelling the sheet deletes the file; otherwise it would be offered again at each start.
    model->cancelImport();
    EXPECT_TRUE (waitingRecordings().empty()) << "a cancelled recording is not offered again";
}

TEST_F (Recording, aDeviceThatGoesAwayEndsTheRecordingWithANoticeAndKeepsWhatWasRecorded)
{
    SKIP_WITHOUT_SOUND_SERVER();
    ASSERT_TRUE (sink.isValid());
    makeRecordingModel (makeStore());

    ASSERT_EQ (model->startRecording(), "");
    ASSERT_TRUE (sink.play (quietTone (0.5)));
    ASSERT_TRUE (runUntil ([this] { return model->recorder.hasHeardAudio(); }));

    sink.unload();
    ASSERT_TRUE (runUntil (
        [this]
        {
            // Called on each poll, so that noticing the end of the recorder does not depend on
            // when the model's own timer is due.
            model->timerCallback();
            return !model->recorder.isRecording();
        }));

    ASSERT_TRUE (model->infoMessage.has_value());
    EXPECT_TRUE (model->infoMessage->startsWith ("The recording stopped because the playback device went "
                                                 "away. What was recorded is kept as \"Recording "))
        << *model->infoMessage;

    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));
    ASSERT_TRUE (model->importReview.has_value());
    ASSERT_EQ (model->importReview->size(), 1u);
    // The tone lasts 0.5 s. The bound leaves a little room for sound lost at either end.
    EXPECT_GT (model->importReview->front().duration, 0.4);
}

TEST_F (Recording, aFullDiskStopsTheRecordingAndWhatWasWrittenIsOfferedWithAPlainNotice)
{
    SKIP_WITHOUT_SOUND_SERVER();
    ASSERT_TRUE (sink.isValid());
    makeRecordingModel (makeStore());
    // Written before the limit applies: 2 s of 16-bit stereo take 352,800 bytes, more than the
    // 256,000 allowed below.
    const auto tone = quietTone (2.0);

    ASSERT_EQ (model->startRecording(), "");
    {
        // About 0.7 s of 32-bit stereo at 44.1 kHz fit; normalising finds no room either.
        FileSizeLimit limit (250 * 1024);
        ASSERT_TRUE (sink.play (tone));
        ASSERT_TRUE (runUntil (
            [this]
            {
                model->timerCallback();
                return !model->recorder.isRecording();
            }));
        // Waits inside the block, so the limit also holds while the take is normalised. The
        // recording must be offered even when that step cannot write its result.
        ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));
    }

    // The time is given in whole seconds, and a take of about 0.7 s therefore reads 0:00.
    EXPECT_EQ (model->infoMessage, juce::String ("The disk is full: the recording was stopped at 0:00 and kept."));
    ASSERT_TRUE (model->importReview.has_value());
    ASSERT_EQ (model->importReview->size(), 1u);
    EXPECT_EQ (model->importSheetTitle, "Name Recording");
    EXPECT_GT (model->importReview->front().duration, 0.25);
}

TEST_F (Recording, aTakeCutOffByACrashIsMendedAndOfferedAgainAtTheNextStart)
{
    ASSERT_TRUE (PlayerModel::recordingsFolder().createDirectory());
    const auto left = PlayerModel::recordingsFolder().getChildFile (
        "TarnWick-Recording-0123456789abcdef0123456789abcdef.wav");
    // One second of sound: 48,000 frames of 8 bytes each.
    ASSERT_TRUE (writeWav (left, 48000.0, 2, 48000, 32));
    {
        // As a killed recorder leaves it: its header last brought up to date
        // before the final second, and a part frame at the end.
        juce::FileOutputStream out (left, 0);
        // Bytes 4 to 7 of a WAV file hold the size of all that follows them. An old, far too small
        // value goes there.
        out.setPosition (4);
        out.writeInt (1000);
        out.setPosition (100); // the "data" chunk's size, after the padding and format chunks
        // 8000 bytes are 1000 frames, about 0.02 s. A reader that believed this header would lose
        // nearly the whole second that is expected back below.
        out.writeInt (8000);
        out.setPosition (left.getSize());
        // Three bytes are less than one 8-byte frame, so mending has to leave them out.
        out.writeRepeatedByte (1, 3);
    }
    const auto stoppedAt = juce::Time (2026, 11, 27, 6, 17, 30, 0, true);
    // Set after the stream is closed, since writing would move it on. The recovered take is named
    // after this time, which is where 06.17 comes from.
    ASSERT_TRUE (left.setLastModificationTime (stoppedAt));

    const auto empty = PlayerModel::recordingsFolder().getChildFile (
        "TarnWick-Recording-fedcba9876543210fedcba9876543210.wav");
    // A header with no frames behind it, as a take would leave that was cut off before any sound.
    ASSERT_TRUE (writeWav (empty, 48000.0, 2, 0, 32));

    // A normalising cut off beside a finished recording: the recording is whole.
    // It is the older and the longer one, so it takes longest to normalise and
    // still comes first.
    const auto finished = PlayerModel::recordingsFolder().getChildFile ("Recording 27 Dec 06.10.wav");
    ASSERT_TRUE (writeWav (finished, 48000.0, 2, 4 * 48000, 32));
    const auto halfWritten = finished.getSiblingFile (finished.getFileName() + ".tmp-3fa2c4d5e6f70811");
    ASSERT_TRUE (halfWritten.replaceWithText (juce::String::repeatedString ("x", 8000)));
    ASSERT_TRUE (finished.setLastModificationTime (juce::Time (2026, 11, 27, 6, 10, 0, 0, true)));

    // The model is made only once the folder holds all four files, just as a new start would find
    // them.
    makeRecordingModel (makeStore());
    model->offerUnsavedRecordings();
    // Checked before the message loop runs, so the notice is there as soon as the call returns. It
    // speaks of one recording, because the finished one needed no mending.
    EXPECT_EQ (model->infoMessage, juce::String ("A recording from 27 Dec 06.17 was recovered."));
    ASSERT_TRUE (runUntil ([this] { return !model->busy; }, 30000));

    ASSERT_TRUE (model->importReview.has_value());
    ASSERT_EQ (model->importReview->size(), 2u);
    EXPECT_EQ (model->importSheetTitle, "Name Recording");
    // The order follows the time of recording and not the order in which the normalising jobs
    // finish.
    EXPECT_EQ (model->importReview->front().title, "Recording 27 Dec 06.10");
    EXPECT_EQ (model->importReview->back().title, "Recording 27 Dec 06.17");
    // The full second is back, so the length was taken from the data in the file and not from the
    // old header.
    EXPECT_NEAR (model->importReview->back().duration, 1.0, 0.001);
    EXPECT_FALSE (left.exists());
    EXPECT_FALSE (empty.exists()) << "a take with no sound is not offered";
    EXPECT_FALSE (halfWritten.exists()) << "nor is anything left of a normalising cut off";
}

TEST_F (Recording, aRecorderThatCannotStartSaysWhyAndLeavesTheTrackCurrent)
{
    auto store = makeStore();
    const auto before = addTrack (*store, "Before", 2.0);
    auto options = fastOptions();
    // A socket path in the test's own folder where nothing listens. This test needs no sound
    // server and so does not skip.
    options.recorder.server = "unix:" + folder.child ("no-server-here").getFullPathName();
    makeModel (std::move (store), options);
    model->selectTrack (before.id, false);

    const auto error = model->startRecording();

    EXPECT_TRUE (error.isNotEmpty());
    // The caller gets the reason as the return value, and the user sees the same text as a notice.
    EXPECT_EQ (model->infoMessage, error);
    EXPECT_EQ (model->currentTrackId, before.id);
    EXPECT_FALSE (model->recorder.isRecording());
}
} // namespace tarnwick::test
