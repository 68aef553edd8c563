/*
 * Checks the model's settings: how values are clamped, where they are written and when observers
 * are told, along with the undo stack and the video lookup. The fixture selects a track with a
 * stored length but no audio, so the settings have to work with nothing loaded. Most setters are
 * followed by a look at the model and at the stored track or document, since both must hold the
 * clamped value. flushChanges delivers waiting change messages and returns their number, so tests
 * call it once beforehand to start from zero.
 */
#include "model/ModelFixture.h"

namespace tarnwick::test
{
class PlayerModelSettings : public ModelFixture
{
protected:
    void SetUp() override
    {
        auto store = makeStore();
        track = addTrack (*store, "Track", 0.0, 60.0);
        makeModel (std::move (store));
        model->selectTrack (track.id, false);
    }

    Track track;
};

TEST_F (PlayerModelSettings, speedIsClampedAndStepsFromTheNearestMultipleOfAStep)
{
    struct Case
    {
        double from;
        int steps;
        double expected;
    };

    // Steps are 0.05 wide and count from the nearest multiple. 0.724 goes to 0.70 and one down to
    // 0.65, while 0.73 goes to 0.75 and one up to 0.80. The last two cases sit on the limits 2.0
    // and 0.25 and stay there.
    const Case cases[] = {
        {0.724, -1, 0.65}, {0.73, 1, 0.80}, {1.0, -1, 0.95}, {2.0, 1, 2.0}, {0.25, -1, 0.25},
    };

    for (const auto& c : cases)
    {
        // The field is set directly, so that each case starts from exactly its own value.
        model->speed = c.from;
        model->stepSpeed (c.steps);
        EXPECT_NEAR (model->speed, c.expected, 1e-12) << c.from << " " << c.steps;
    }

    model->setSpeed (3.0);
    EXPECT_DOUBLE_EQ (model->speed, 2.0);
    model->setSpeed (0.1);
    EXPECT_DOUBLE_EQ (model->speed, 0.25);
    // The library gets the clamped speed, not the 0.1 that was asked for.
    EXPECT_DOUBLE_EQ (storedTrack (track.id).speed, 0.25);
}

TEST_F (PlayerModelSettings, pitchAndBalanceAreClampedWithADeadZoneAroundTheCentre)
{
    model->setSemitones (13);
    model->setCents (-150);
    EXPECT_EQ (model->semitones, 12);
    EXPECT_EQ (model->cents, -100);
    EXPECT_EQ (storedTrack (track.id).semitones, 12);

    // 0.05 falls into the dead zone and becomes 0, while -0.08 is outside it and is kept as given,
    // without being shifted by the zone's width. -7.0 ends at the limit -1.
    const std::pair<double, double> balances[] = {{0.05, 0.0}, {-0.08, -0.08}, {-7.0, -1.0}, {0.5, 0.5}};

    for (const auto& [given, expected] : balances)
    {
        model->setChannelBlend (given);
        EXPECT_DOUBLE_EQ (model->channelBlend, expected) << given;
        EXPECT_DOUBLE_EQ (storedTrack (track.id).channelBlend, expected);
    }
}

TEST_F (PlayerModelSettings, everyWayToThePitchClampsAlikeAndAnUnchangedPitchTellsNobody)
{
    using Act = std::function<void (PlayerModel&)>;
    // act is the call under test, made from the given starting pitch. The last two numbers are the
    // pitch expected afterwards in the model and the library.
    struct Case
    {
        const char* name;
        int fromSemitones, fromCents;
        Act act;
        int semitones, cents;
    };

    const Case cases[] = {
        {"both beyond the top", 0, 0, [] (PlayerModel& m) { m.setPitch (13, 150); }, 12, 100},
        {"both beyond the bottom", 0, 0, [] (PlayerModel& m) { m.setPitch (-30, -250); }, -12, -100},
        {"a step past the top", 12, 95, [] (PlayerModel& m) { m.setPitch (m.semitones + 1, m.cents + 10); },
         12, 100},
        {"semitones alone", 2, 40, [] (PlayerModel& m) { m.setSemitones (-13); }, -12, 40},
        {"cents alone", 2, 40, [] (PlayerModel& m) { m.setCents (101); }, 2, 100},
        {"reset", 5, -30, [] (PlayerModel& m) { m.resetPitch(); }, 0, 0},
        {"the same again", 4, 10, [] (PlayerModel& m) { m.setPitch (4, 10); }, 4, 10},
        {"clamped to where it is", 12, 0, [] (PlayerModel& m) { m.setSemitones (20); }, 12, 0},
        {"reset at zero", 0, 0, [] (PlayerModel& m) { m.resetPitch(); }, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        model->setPitch (c.fromSemitones, c.fromCents);
        // Setting the starting pitch may itself send a change, which must not be counted for the
        // act.
        flushChanges();

        c.act (*model);
        // A change of both values still gives one message. "Clamped to where it is" gives none: 20
        // becomes 12, which is the pitch it had, so the comparison has to come after clamping.
        const auto changed = c.semitones != c.fromSemitones || c.cents != c.fromCents;
        EXPECT_EQ (flushChanges(), changed ? 1 : 0);
        EXPECT_EQ (model->semitones, c.semitones);
        EXPECT_EQ (model->cents, c.cents);
        EXPECT_EQ (storedTrack (track.id).semitones, c.semitones);
        EXPECT_EQ (storedTrack (track.id).cents, c.cents);
        // A semitone is 100 cents, so -12 semitones and 40 cents reach the engine as -1160.
        EXPECT_DOUBLE_EQ (model->engine.getPitchCents(), c.semitones * 100.0 + c.cents);
    }
}

TEST_F (PlayerModelSettings, resetSwitchesAnActiveLoopOffButKeepsItsEnds)
{
    // The fields are set without their setters, so the stored track does not know these values
    // until the reset writes it.
    model->loopA = 1.0;
    model->loopB = 2.0;
    model->loopEnabled = true;
    model->speed = 0.5;
    model->semitones = 3;
    model->monoSum = true;
    model->channelBlend = 0.4;

    model->resetPlaybackSettings();

    EXPECT_DOUBLE_EQ (model->speed, 1.0);
    EXPECT_EQ (model->semitones, 0);
    EXPECT_FALSE (model->monoSum);
    EXPECT_DOUBLE_EQ (model->channelBlend, 0.0);
    // The loop is switched off but its ends stay, so it can be switched on again without being
    // marked anew.
    EXPECT_FALSE (model->loopEnabled);
    EXPECT_EQ (model->loopA, std::optional<double> (1.0));
    EXPECT_FALSE (storedTrack (track.id).loopEnabled);
}

TEST_F (PlayerModelSettings, volumeIsClampedInTheModelAndTheDocument)
{
    model->setVolume (1.5);
    EXPECT_DOUBLE_EQ (model->volume, 1.0);
    EXPECT_DOUBLE_EQ (model->store->document().volume, 1.0);

    // The lower limit is checked in the document, which must not keep a value the model would
    // refuse.
    model->setVolume (-2.0);
    EXPECT_DOUBLE_EQ (model->store->document().volume, 0.0);
}

TEST_F (PlayerModelSettings, flagSettersWriteTheDocumentOnlyWhenTheValueChanges)
{
    using Setter = void (PlayerModel::*) (bool);
    // Pairs a setter with the document field it must write, so the same steps run for each flag. A
    // setter wired to another field fails the check of its own.
    struct Case
    {
        Setter setter;
        bool LibraryDocument::*key;
    };

    const Case cases[] = {
        {&PlayerModel::setDarkMode, &LibraryDocument::darkMode},
        {&PlayerModel::setNotesPanelVisible, &LibraryDocument::notesPanelVisible},
        {&PlayerModel::setEqPanelVisible, &LibraryDocument::eqPanelVisible},
        {&PlayerModel::setVideoVisible, &LibraryDocument::videoVisible},
        {&PlayerModel::setStopPausesInPlace, &LibraryDocument::stopPausesInPlace},
        {&PlayerModel::setHeatmapEnabled, &LibraryDocument::heatmapEnabled},
    };

    const auto libraryFile = root().getChildFile ("library.json");

    for (const auto& c : cases)
    {
        // The current value is read from the document, so the test does not depend on the flags'
        // defaults.
        const auto current = model->store->document().*c.key;
        flushChanges();

        // With the file gone, its existence later tells whether a save took place. The first call
        // passes the value already set and must leave it missing.
        libraryFile.deleteFile();
        (model.get()->*c.setter) (current);
        EXPECT_EQ (flushChanges(), 0);
        EXPECT_FALSE (libraryFile.exists()) << "saved without a change";

        (model.get()->*c.setter) (!current);
        EXPECT_EQ (flushChanges(), 1);
        EXPECT_EQ (model->store->document().*c.key, !current);
        // A real change is saved as well as announced, and the file is there once the messages
        // have been handled.
        EXPECT_TRUE (libraryFile.existsAsFile());
    }
}

TEST_F (PlayerModelSettings, anUnchangedVideoFrameIsNotWritten)
{
    flushChanges();
    // Passing the model's own frame back is the case of a view reporting a size that did not
    // change.
    model->setVideoFrame (model->videoFrame);
    EXPECT_EQ (flushChanges(), 0);

    auto frame = model->videoFrame;
    frame.w = 0.5;
    model->setVideoFrame (frame);
    EXPECT_DOUBLE_EQ (model->store->document().videoFrame.w, 0.5);
}

//==============================================================================
TEST_F (PlayerModelSettings, equaliserBandsAreClampedAndUnknownIdsWriteTheBandsBackUnchanged)
{
    // This is a copy, so raising its gain has no effect until setEqBand takes it. The limit is
    // then read from clamped() instead of being repeated here as a number.
    auto band = model->eqBands()[2];
    band.gain = 30.0;
    model->setEqBand (band);
    EXPECT_DOUBLE_EQ (storedTrack (track.id).eqBands[2].gain, band.clamped().gain);
    EXPECT_LT (storedTrack (track.id).eqBands[2].gain, 30.0);

    const auto before = storedTrack (track.id).eqBands;
    auto stranger = band;
    // No band has this id. The bands must come through as they were, with nothing replaced or
    // added.
    stranger.id = 99;
    model->setEqBand (stranger);
    EXPECT_EQ (storedTrack (track.id).eqBands, before);

    model->resetEq();
    EXPECT_EQ (storedTrack (track.id).eqBands, defaultEqBands());
}

TEST_F (PlayerModelSettings, keyStripScrollIsClampedAndToldOnlyWhenItMoves)
{
    // A strip 1274 wide in a view of 774 can scroll by 500, which is the upper limit in the pairs
    // below.
    model->setKeyStripExtent (1274.0, 774.0);
    observer.states = 0;

    const std::pair<double, double> scrolls[] = {{-20.0, 0.0}, {900.0, 500.0}, {250.0, 250.0}};
    for (const auto& [given, expected] : scrolls)
    {
        model->setKeyStripScroll (given);
        EXPECT_DOUBLE_EQ (model->keyStripScroll, expected);
    }

    model->setKeyStripScroll (250.0);
    // -20 is clamped to 0, where the strip already is, and the repeated 250 moves nothing. That
    // leaves the moves to 500 and to 250.
    EXPECT_EQ (observer.states, 2);

    // A positive amount scrolls back towards the start: 250 - 50 = 200.
    model->scrollKeyStrip (50.0);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 200.0);

    // The strip is now narrower than its view. The difference of -300 must become a limit of 0,
    // and the scroll of 200 must follow it down.
    model->setKeyStripExtent (500.0, 800.0);
    EXPECT_DOUBLE_EQ (model->keyStripMaxScroll, 0.0);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 0.0);
}

//==============================================================================
TEST_F (PlayerModelSettings, theStackKeepsTwentyFiveEntriesAndDropsTheOldestWithItsOnDrop)
{
    // Shared, since the entries left at the end run their on-drop at shut-down.
    auto dropped = std::make_shared<std::vector<int>>();
    auto undone = std::make_shared<std::vector<int>>();

    // The entries are numbered 0 to 25, one more than the stack holds, so the last push drops
    // entry 0.
    for (int i = 0; i < 26; ++i)
        model->pushUndo (
            "edit " + juce::String (i), [undone, i] { undone->push_back (i); },
            [dropped, i] { dropped->push_back (i); });

    EXPECT_EQ (*dropped, std::vector<int>{0});
    EXPECT_EQ (model->undoStack.size(), 25u);

    model->undo();
    model->undo();
    // Undo takes the newest entry first.
    EXPECT_EQ (*undone, (std::vector<int>{25, 24}));
    EXPECT_EQ (*dropped, std::vector<int>{0}); // undone entries are not dropped
}

TEST_F (PlayerModelSettings, undoOnAnEmptyStackSendsNothing)
{
    flushChanges();
    model->undo();
    EXPECT_EQ (flushChanges(), 0);
}

TEST_F (PlayerModelSettings, entriesLeftAtShutDownRunTheirOnDrop)
{
    int dropped = 0;
    model->pushUndo ("delete", {}, [&dropped] { ++dropped; });
    // This entry has neither an undo nor an on-drop function, and shut-down must pass over it
    // without calling an empty one.
    model->pushUndo ("rename", {}, {});
    model->pushUndo ("delete", {}, [&dropped] { ++dropped; });

    // Ends the model while the counter is still in scope, since the callbacks refer to it. The
    // test framework calls TearDown again afterwards, so it has to bear a second call.
    TearDown();
    EXPECT_EQ (dropped, 2);
}

TEST_F (PlayerModelSettings, theVideoIsLookedForOnDiskOncePerTrackAndRescan)
{
    const auto video = media ("clip.mp4");
    ASSERT_TRUE (video.replaceWithText ("video"));
    // The file is on disk, but the track does not name a video yet.
    EXPECT_FALSE (model->currentTrackHasVideo());

    model->store->updateTrack (track.id, [] (Track& t) { t.videoFileName = "clip.mp4"; });
    EXPECT_TRUE (model->currentTrackHasVideo()) << "a new video name is looked up";

    // Every change message asks; the disk is asked again only at a rescan.
    ASSERT_TRUE (video.deleteFile());
    // The file is gone and the answer stays true, because it was remembered with the name. Asking
    // the disk on each change message would be costly.
    EXPECT_TRUE (model->currentTrackHasVideo());
    model->rescanMissingMedia();
    EXPECT_FALSE (model->currentTrackHasVideo());
}
} // namespace tarnwick::test
