/*
 * Tests the work PlayerModel does in the background and how the results reach it: loop analysis,
 * waveforms and peak overviews, then notices, save errors and progress. SetUp builds a 3 s and a 2
 * s track and selects the first, so that track's jobs may still be running when a test begins.
 * Results are delivered while the message loop runs, so a test decides when they can land by
 * calling runUntil or runMessageLoop. To decide when jobs start, it fills the pool with blockers
 * and releases them later.
 */
#include "model/ModelFixture.h"

#include <thread>

namespace tarnwick::test
{
namespace
{
/** Holds a pool thread until released. */
struct PoolBlocker : juce::ThreadPoolJob
{
    // The flag is held by reference and must outlive the job.
    explicit PoolBlocker (const std::atomic<bool>& releasedFlag)
        : juce::ThreadPoolJob ("blocker"), released (releasedFlag)
    {
    }

    JobStatus runJob() override
    {
        started = true;
        // Checking shouldExit lets the pool stop a blocker that no test released.
        while (!shouldExit() && !released)
            juce::Thread::sleep (1);
        return jobHasFinished;
    }

    const std::atomic<bool>& released;
    // Shows that a thread is really occupied, not just that the job is queued.
    std::atomic<bool> started{false};
};
} // namespace

class PlayerModelJobs : public ModelFixture
{
protected:
    /** Fills both pool threads until released, so that new jobs wait. The flags
        outlive the model, whose shut-down stops a blocker still held. */
    void blockThePool()
    {
        // The set-up's selection finishes its own jobs first, so that none is left behind these.
        ASSERT_TRUE (runUntil ([this] { return model->pool.getNumJobs() == 0; }));

        PoolBlocker* blockers[] = {new PoolBlocker (firstThreadReleased),
                                   new PoolBlocker (secondThreadReleased)};
        // With true the pool deletes each blocker once it has finished. The pointers can still be
        // read below, because the blockers keep running until a flag is set.
        for (auto* blocker : blockers)
            model->pool.addJob (blocker, true);
        for (auto* blocker : blockers)
            ASSERT_TRUE (runUntil ([blocker] { return blocker->started.load(); }));
    }

    void releaseThePool() { firstThreadReleased = secondThreadReleased = true; }

    // Two flags let a test free a single thread, so that the waiting jobs run one after another.
    std::atomic<bool> firstThreadReleased{false}, secondThreadReleased{false};

    std::optional<PeakOverview> overviewInFile (const Track& t) const
    {
        // Gives an empty result while there is no readable file, so a test can poll it until the
        // job has written one.
        return readPeakOverview (model->store->peaksFileFor (t.id));
    }

    std::optional<PeakOverview> overviewOfMedia (const Track& t) const
    {
        // Computed afresh from the media file, as the expected value for overviews that were
        // delivered or stored.
        return computePeakOverview (media (t.fileName));
    }

    void SetUp() override
    {
        auto store = makeStore();
        track = addTrack (*store, "Tone", 3.0);
        other = addTrack (*store, "Other", 2.0);
        makeModel (std::move (store));

        // The flag itself, so that no test opens the audio output for the tone.
        model->keyboardVisible = true;
        model->selectTrack (track.id, false);
    }

    void setLoop (double a, double b)
    {
        // Writing the two ends starts nothing by itself; applyLoop makes the model act on them.
        model->loopA = a;
        model->loopB = b;
        model->applyLoop();
    }

    Track track, other;
};

TEST_F (PlayerModelJobs, aBurstOfLoopChangesAnalysesOnlyTheLastLoop)
{
    // The message loop does not run between these calls, so each loop replaces the one before it
    // and only 0.4 to 1.9 is left to analyse.
    setLoop (0.0, 0.5);
    setLoop (0.1, 0.6);
    setLoop (0.2, 0.7);
    setLoop (0.3, 0.8);
    setLoop (0.4, 1.9);

    ASSERT_TRUE (runUntil ([this] { return model->analysedProfile.has_value(); }));
    EXPECT_DOUBLE_EQ (model->analysedProfile->startSeconds, 0.4);
    EXPECT_DOUBLE_EQ (model->analysedProfile->endSeconds, 1.9);
    EXPECT_TRUE (model->displayedProfile.has_value());

    // Nothing else arrives later: the earlier loops never started.
    runMessageLoop (200);
    EXPECT_DOUBLE_EQ (model->analysedProfile->startSeconds, 0.4);
}

TEST_F (PlayerModelJobs, aLoopOfExactlyTheMinimumIsAnalysedAndAShorterOneClearsTheHeatMap)
{
    // In doubles 1.15 - 1.1 comes out slightly below 0.05, so the check for the minimum has to
    // allow for rounding to accept this loop.
    setLoop (1.1, 1.15);
    ASSERT_TRUE (runUntil ([this] { return model->analysedProfile.has_value(); }));

    setLoop (1.1, 1.14);
    // The old profile goes as soon as the loop is applied, before the message loop has run.
    EXPECT_FALSE (model->analysedProfile.has_value());
    EXPECT_FALSE (model->displayedProfile.has_value());
}

TEST_F (PlayerModelJobs, switchingTheHeatMapOrTheKeyboardOffDropsAPendingAnalysis)
{
    using Switch = std::function<void (PlayerModel&)>;
    const Switch switches[] = {[] (PlayerModel& m) { m.setHeatmapEnabled (false); },
                               [] (PlayerModel& m) { m.setKeyboardVisible (false); }};

    for (const auto& switchOff : switches)
    {
        // Both are set in each round, because the first round leaves the heat map off and the
        // second would then have no analysis to drop.
        model->heatmapEnabled = true;
        model->keyboardVisible = true;
        setLoop (0.5, 1.5);
        switchOff (*model);

        // Long enough for a pending analysis to start and arrive if it had not been dropped.
        runMessageLoop (400);
        EXPECT_FALSE (model->analysedProfile.has_value());
        EXPECT_FALSE (model->displayedProfile.has_value());
    }
}

TEST_F (PlayerModelJobs, theHeatMapFollowsThePitchInWholeSemitones)
{
    PitchProfile profile;
    // A made-up profile with one note stands in for an analysis, so the shift can be read from its
    // only key.
    profile.strengthByNote = {{60, 1.0}};
    model->analysedProfile = profile;

    // 11 semitones and 50 cents make 11.5, which rounds to 12, and 60 + 12 = 72.
    model->semitones = 11;
    model->cents = 50;
    model->applyPitch();
    ASSERT_TRUE (model->displayedProfile.has_value());
    EXPECT_EQ (model->displayedProfile->strengthByNote.begin()->first, 72);

    // Minus 50 cents is -0.5 semitones, which rounds away from zero to -1 and gives 59. Cutting
    // off the fraction would leave 60.
    model->semitones = 0;
    model->cents = -50;
    model->applyPitch();
    EXPECT_EQ (model->displayedProfile->strengthByNote.begin()->first, 59);
}

TEST_F (PlayerModelJobs, theOverviewAndPyramidOfOnlyTheLastOfTwoQuickSelectionsArrive)
{
    model->selectTrack (other.id, false);
    model->selectTrack (track.id, false);

    ASSERT_TRUE (runUntil ([this] { return model->waveform != nullptr && model->peakOverview.has_value(); }));
    // The length tells the tracks apart: 3 s for this one, 2 s for the other.
    EXPECT_NEAR (model->waveform->lengthInSeconds(), 3.0, 1e-3);

    // The first track's overview was still written for its next selection.
    ASSERT_TRUE (runUntil ([this] { return model->store->peaksFileFor (other.id).existsAsFile(); }));
    // Time for a late result of the other track to arrive, which must not replace what is shown.
    runMessageLoop (100);
    EXPECT_EQ (model->currentTrackId, std::optional<juce::Uuid> (track.id));
    EXPECT_NEAR (model->waveform->lengthInSeconds(), 3.0, 1e-3);
}

TEST_F (PlayerModelJobs, theTrackAWalkLandsOnGetsItsOverviewBeforeTheTracksWalkedOver)
{
    std::vector<Track> walkedOver;
    for (int i = 0; i < 3; ++i)
        walkedOver.push_back (addTrack (*model->store, "Walked over " + juce::String (i), 30.0));
    const auto landing = addTrack (*model->store, "Landing", 1.0);

    // Every selection's jobs are queued before any starts, as in a quick walk, and
    // then one thread takes them in turn.
    blockThePool();
    for (const auto& t : walkedOver)
        model->selectTrack (t.id, false);
    model->selectTrack (landing.id, false);

    // What was made before the landing track's overview, seen as it arrives.
    struct Arrival : PlayerModel::Listener
    {
        Arrival (PlayerModel& m, const std::vector<Track>& tracks) : model (m), walkedOver (tracks) {}

        void stateChanged() override
        {
            // The empty check makes this record once, at the first change that shows an overview.
            // Later changes would also see files made afterwards.
            if (model.peakOverview && madeBefore.empty())
                for (const auto& t : walkedOver)
                    madeBefore.push_back (model.store->peaksFileFor (t.id).exists());
        }

        PlayerModel& model;
        const std::vector<Track>& walkedOver;
        std::vector<bool> madeBefore;
    } arrival (*model, walkedOver);
    model->addListener (&arrival);
    // The listener is a local object, so it must be detached even when a failed ASSERT leaves the
    // test early.
    const juce::ScopeGuard detach { [&] { model->removeListener (&arrival); } };
    // Only one thread is freed. With two, another track's overview could be made alongside the
    // landing track's, and the order would prove nothing.
    firstThreadReleased = true;

    ASSERT_TRUE (runUntil ([this] { return model->peakOverview.has_value(); }));
    secondThreadReleased = true;
    EXPECT_EQ (model->peakOverview, overviewOfMedia (landing));
    EXPECT_EQ (arrival.madeBefore, std::vector<bool> (walkedOver.size(), false))
        << "an overview of a track walked over went first";

    // The tracks walked over still get their overviews, whole, for their next selection.
    for (const auto& t : walkedOver)
    {
        ASSERT_TRUE (runUntil ([&] { return overviewInFile (t).has_value(); })) << t.title;
        EXPECT_EQ (overviewInFile (t), overviewOfMedia (t)) << t.title;
    }
    EXPECT_EQ (model->currentTrackId, std::optional<juce::Uuid> (landing.id));
    EXPECT_EQ (model->peakOverview, overviewOfMedia (landing));
}

TEST_F (PlayerModelJobs, selectingTheTrackAgainWhileItsOverviewIsMadeStillDeliversIt)
{
    blockThePool();
    // With both threads held, the job of the first selection is still waiting when the same track
    // is selected again.
    model->selectTrack (other.id, false);
    model->selectTrack (other.id, false);
    releaseThePool();

    ASSERT_TRUE (runUntil ([this] { return model->peakOverview.has_value(); }));
    EXPECT_EQ (model->peakOverview, overviewOfMedia (other));
}

TEST_F (PlayerModelJobs, theOverviewJobWritesItsFileWithoutTheMessageThread)
{
    model->selectTrack (other.id, false);

    // The message loop does not run here, so no delivery can write the file.
    const auto file = model->store->peaksFileFor (other.id);
    // The wait is written out by hand because runUntil would run the message loop and let
    // deliveries through.
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (!file.existsAsFile() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (2);

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (overviewInFile (other), overviewOfMedia (other));
}

//==============================================================================
TEST_F (PlayerModelJobs, aNoticeClearsItselfUnlessANewerOneReplacedIt)
{
    // A notice lives 200 ms here.
    const auto now = [] { return juce::Time::getMillisecondCounter(); };
    const auto firstShown = now();
    model->showInfoMessage ("first");
    // Showing the second notice at about 120 ms puts its end near 320 ms. At 230 ms the first
    // one's time is up and the second has some 90 ms left.
    runUntil ([&] { return now() >= firstShown + 120; });
    const auto secondShown = now();
    model->showInfoMessage ("second");

    // The first one's time is up, but it no longer shows and clears nothing.
    // On a machine too busy to look before the second one's time is up too,
    // there is nothing to tell.
    runUntil ([&] { return now() >= firstShown + 230; });
    if (now() < secondShown + 200)
    {
        EXPECT_EQ (model->infoMessage, std::optional<juce::String> ("second"));
    }

    ASSERT_TRUE (runUntil ([this] { return !model->infoMessage.has_value(); }, 2000));
}

TEST_F (PlayerModelJobs, aNoticeStillShowingAtShutDownGoesWithTheModel)
{
    // Under the leak checker a notice whose expiry outlived the model was reported.
    model->showInfoMessage ("still showing");
    model.reset();
    // Longer than the 200 ms a notice lives, so an expiry still pending would come due here, with
    // the model gone.
    runMessageLoop (300);
}

TEST_F (PlayerModelJobs, aSaveThatCannotBeWrittenBecomesANotice)
{
    // A folder where the library file should be: the save cannot replace it.
    const auto libraryFile = root().getChildFile ("library.json");
    ASSERT_TRUE (libraryFile.deleteFile());
    ASSERT_TRUE (libraryFile.createDirectory());

    // Gives the save a new value to write.
    model->setVolume (0.3);
    model->store->saveNow();

    ASSERT_TRUE (model->infoMessage.has_value());
    EXPECT_TRUE (model->infoMessage->startsWith ("Couldn't save the library"));
    EXPECT_TRUE (libraryFile.isDirectory());
}

TEST_F (PlayerModelJobs, progressIsPostedAboutFiveTimesASecondAndTheFirstCallAtOnce)
{
    auto progress = model->makeProgressCallback ("Downloading");
    int posts = 0;
    auto lastSeen = model->busyProgress;

    const auto start = juce::Time::getMillisecondCounter();
    for (int i = 0; juce::Time::getMillisecondCounter() - start < 1000; ++i)
    {
        // Each call passes a higher value until 1.0, so a post shows up as a change of
        // busyProgress and can be counted.
        EXPECT_TRUE (progress (std::min (1.0, i / 1000.0)));
        runMessageLoop (1);

        if (model->busyProgress != lastSeen)
        {
            ++posts;
            lastSeen = model->busyProgress;
        }

        // The first call must post within its own pass, without waiting for an interval to go by.
        if (i == 0)
        {
            EXPECT_EQ (posts, 1);
        }
    }

    // Posts 200 ms apart, at 0, 200, 400, 600 and 800 ms, make five in a second; one more or less
    // is allowed for timing.
    EXPECT_GE (posts, 4);
    EXPECT_LE (posts, 6);
    EXPECT_EQ (model->busyStatus, "Downloading");
    EXPECT_TRUE (model->busyStatusText().startsWith ("Downloading "));
    EXPECT_TRUE (model->busyStatusText().endsWith ("%"));
}

TEST_F (PlayerModelJobs, aCancelledProgressCallbackAnswersFalseAndPostsNothing)
{
    auto progress = model->makeProgressCallback ("Downloading");
    // The flag is set after the callback was made, so the callback has to look at it when called.
    model->cancelRequested = true;

    EXPECT_FALSE (progress (0.5));
    runMessageLoop (20);
    EXPECT_TRUE (model->busyStatus.isEmpty());
}

TEST_F (PlayerModelJobs, statusLinesPostEachNewPhaseOnceAtOnce)
{
    // The function turns a line of the tool into the phase to show. An empty result means the line
    // names no phase, so "noise" leaves the status as it was.
    auto progress = model->makeStatusProgressCallback (
        "Downloading", [] (const juce::String& line)
        { return line.startsWith ("[info]") ? juce::String ("Reading the page") : juce::String(); });

    // Called from a pool thread, as the download tool's runner does.
    std::thread runner (
        [&progress]
        {
            progress (-1.0, "[info] one");
            progress (-1.0, "[info] two");
            progress (-1.0, "noise");
        });
    // All three calls are over before the message loop runs and delivers what they posted.
    runner.join();

    runMessageLoop (20);
    EXPECT_EQ (model->busyStatus, "Reading the page");
    EXPECT_LT (model->busyProgress, 0.0);
    // With a negative progress the phase is followed by a dot instead of a percentage.
    EXPECT_TRUE (model->busyStatusText().startsWith ("Reading the page."));
}

TEST_F (PlayerModelJobs, busyStatusChangesOnlyWhenTextOrProgressDiffer)
{
    model->setBusyStatus ("Downloading", 0.25);
    EXPECT_EQ (model->busyStatusText(), "Downloading 25%");
    // Takes the first call's change out of the count, so that the next flush counts only the
    // repeated call.
    flushChanges();

    model->setBusyStatus ("Downloading", 0.25);
    EXPECT_EQ (flushChanges(), 0);

    model->setBusyStatus ({}, -1.0);
    EXPECT_TRUE (model->busyStatusText().isEmpty());
}

} // namespace tarnwick::test
