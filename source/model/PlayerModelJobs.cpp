/*
 * Runs the model's passing and lasting notices, its busy status, and the background work behind
 * the peak overview, the waveform and the loop's pitch analysis. Work is started on the message
 * thread, runs on the job queue with copies of its inputs, and returns through postToModel with a
 * weak reference, where a deliver method stores the result and announces the change. Starting work
 * raises a generation number, and a delivery whose number is out of date is ignored. The jobs read
 * jobContext to learn that they should stop.
 */
#include "model/PlayerModel.h"

#include "model/PostToModel.h"

#include <cmath>
#include <limits>

namespace tarnwick
{
using model::postToModel;

namespace
{
constexpr double progressPostIntervalMs = 200.0;

/** The whole percentage of a fraction, truncated; anything outside 0 to 1 (a NaN
    included) is held to that range rather than overflowing the conversion. */
int wholePercent (double fraction)
{
    // A NaN fails the comparison and so becomes 0, which is why the test is written this way
    // round.
    const auto f = fraction > 0.0 ? std::min (fraction, 1.0) : 0.0;
    // Truncation keeps 100 for a fraction of 1 or more: 0.999 gives 99.
    return (int)(f * 100.0);
}

/** True when a throttled progress post is due; remembers the time of the post. */
bool progressPostDue (double& lastPostMs)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // The time is stored only when a post is due, so skipped calls don't push the next one back.
    if (now - lastPostMs <= progressPostIntervalMs)
        return false;

    lastPostMs = now;
    return true;
}
} // namespace

//==============================================================================
void PlayerModel::showInfoMessage (const juce::String& text)
{
    // lastingInfoMessage is left alone, so a lasting notice is only covered and comes back when
    // this one expires.
    JUCE_ASSERT_MESSAGE_THREAD
    infoMessage = text;
    sendChangeMessage();

    // A newer notice keeps its own full lifetime. The timer is ours, so a notice
    // still showing at shut-down goes with the model.
    infoMessageExpiry.startTimer (options.infoMessageLifetimeMs);
}

// The text is kept twice: infoMessage is what shows now, lastingInfoMessage is what returns after
// a passing notice. No countdown runs for it.
void PlayerModel::showLastingInfoMessage (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastingInfoMessage = text;
    infoMessageExpiry.stopTimer();
    infoMessage = text;
    sendChangeMessage();
}

void PlayerModel::dismissInfoMessage()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Dismissing the notice of a failed save is the moment to try it again.
    if (saveRetry.isTimerRunning())
        retryFailedSave();

    // Clearing only infoMessage would let the next passing notice bring the lasting one back when
    // it expires.
    lastingInfoMessage.reset();
    infoMessageExpiry.stopTimer();

    if (infoMessage.has_value())
    {
        infoMessage.reset();
        sendChangeMessage();
    }
}

void PlayerModel::InfoMessageExpiry::timerCallback()
{
    // JUCE timers repeat until stopped, and a notice expires once.
    stopTimer();

    // A passing notice gives the place back to a lasting one.
    if (model.infoMessage != model.lastingInfoMessage)
    {
        // Without a lasting notice this copies an empty optional, which clears the display.
        model.infoMessage = model.lastingInfoMessage;
        model.sendChangeMessage();
    }
}

void PlayerModel::librarySaveFailed (const juce::String& message)
{
    showInfoMessage (message);
    // A running timer is left as it is, so repeated failures don't keep postponing the next
    // attempt.
    if (!saveRetry.isTimerRunning())
        saveRetry.startTimer (options.saveRetryIntervalMs);
}

void PlayerModel::SaveRetry::timerCallback()
{
    model.retryFailedSave();
}

void PlayerModel::retryFailedSave()
{
    if (store->isSavingBlocked())
    {
        saveRetry.stopTimer();
        return;
    }

    // The timer stays on, so further attempts follow at the same interval until it is stopped.
    store->beginSave();
}

// A negative progress means that no percentage is known. The exact comparison works for the
// callbacks here because they pass whole hundredths or -1, so repeats cause no change message.
void PlayerModel::setBusyStatus (const juce::String& text, double progress)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (text == busyStatus && progress == busyProgress)
        return;

    busyStatus = text;
    busyProgress = progress;
    sendChangeMessage();
}

juce::String PlayerModel::busyStatusText() const
{
    if (busyStatus.isEmpty())
        return {};

    // Rounding matters because hundredths are inexact: 0.29 * 100.0 comes out just under 29, and
    // truncating would show 28%.
    if (busyProgress >= 0.0)
        return busyStatus + " " + juce::String ((int)std::lround (busyProgress * 100.0)) + "%";

    // The dots step every 400 ms with the clock: at 1000 ms there are 2 full periods, giving 3
    // dots, and at 1200 ms there are 3, giving 1. The text therefore changes without a change
    // message.
    const auto periods = (juce::int64)(juce::Time::getMillisecondCounterHiRes() / 400.0);
    const auto dots = (int)(periods % 3) + 1;
    return busyStatus + juce::String::repeatedString (".", dots);
}

// Returning false asks the work to stop; cancelFlag selects which flag in the job context does
// that, besides shutting down. The post time sits behind a shared pointer because the lambda's own
// captures are const and copies of the callback must share one throttle.
ProgressCallback PlayerModel::makeProgressCallback (const juce::String& label,
                                                   std::atomic<bool> JobContext::* cancelFlag)
{
    // The first call posts at once; later ones at most every 200 ms.
    auto lastPostMs = std::make_shared<double> (std::numeric_limits<double>::lowest());

    return [weak = weakReference(), context = jobContext, lastPostMs, label, cancelFlag] (double fraction)
    {
        // Checked ahead of the throttle, so a cancel is noticed on the next call even when no post
        // is due.
        if ((*context).*cancelFlag || context->shuttingDown)
            return false;

        if (progressPostDue (*lastPostMs))
        {
            const auto percent = wholePercent (fraction);
            postToModel (weak,
                         [label, percent] (PlayerModel& m) { m.setBusyStatus (label, percent / 100.0); });
        }

        return true;
    };
}

// A fraction of 0 or more is shown as a percentage after the label; a negative one means that only
// the status text counts, passed through phaseOf when one is given.
StatusProgressCallback
PlayerModel::makeStatusProgressCallback (const juce::String& label,
                                         std::function<juce::String (const juce::String&)> phaseOf)
{
    auto lastPostMs = std::make_shared<double> (std::numeric_limits<double>::lowest());
    auto lastPhase = std::make_shared<juce::String>();

    return [weak = weakReference(), context = jobContext, lastPostMs, lastPhase, label,
            phaseOf] (double fraction, const juce::String& status)
    {
        if (context->cancelRequested || context->shuttingDown)
            return false;

        if (fraction >= 0.0)
        {
            if (progressPostDue (*lastPostMs))
            {
                const auto percent = wholePercent (fraction);
                postToModel (weak,
                             [label, percent] (PlayerModel& m) { m.setBusyStatus (label, percent / 100.0); });
            }
        }
        else
        {
            const auto phase = phaseOf ? phaseOf (status) : status;

            // Phases aren't throttled, since a short one could be missed; only a change is posted,
            // and an empty phase leaves the current text in place.
            if (phase.isNotEmpty() && phase != *lastPhase)
            {
                *lastPhase = phase;
                postToModel (weak, [phase] (PlayerModel& m) { m.setBusyStatus (phase, -1.0); });
            }
        }

        return true;
    };
}

//==============================================================================
void PlayerModel::startPeaksJob (const Track& track)
{
    // Finished entries are removed first, so that the lookup below doesn't take completed work for
    // work under way.
    JUCE_ASSERT_MESSAGE_THREAD
    updateOverviewWork();

    if (auto found = overviewWork.find (track.id); found != overviewWork.end())
    {
        // The track's own work still under way serves this selection too.
        if (!found->second->superseded)
        {
            // Delivery reads this number from the shared work object, so raising it makes the job
            // already under way answer the new selection.
            found->second->generation = ++peaksGeneration;
            return;
        }

        // Superseded work has given way or is about to, so it is ended and replaced by a fresh
        // entry at current-track priority.
        found->second->dropped = true;
        overviewWork.erase (found);
    }

    // With A under way, selecting B makes A's job give way and carry on later as background work,
    // while B starts at current-track priority.
    for (auto& [id, work] : overviewWork)
        work->superseded = true;

    const auto peaks = store->peaksFileFor (track.id);
    auto work = std::make_shared<OverviewWork> (track.id, store->mediaFileFor (track), peaks);
    work->generation = ++peaksGeneration;
    overviewWork[track.id] = work;
    addOverviewJob (std::move (work), ModelJobQueue::Priority::currentTrack);
}

// One attempt at the work: use the stored overview if it can be read, otherwise compute and store
// it, then deliver it. An attempt that gives way keeps no partial result, so the next one starts
// over.
void PlayerModel::addOverviewJob (std::shared_ptr<OverviewWork> work, ModelJobQueue::Priority priority)
{
    const bool background = priority == ModelJobQueue::Priority::background;

    jobQueue.add (
        priority,
        [weak = weakReference(), context = jobContext, work, background,
         giveWay = jobQueue.currentTrackWorkWaiting()]
        {
            // Ended work is neither delivered nor queued again, unlike work that gives way.
            const auto ended = [&] { return context->shuttingDown.load() || work->dropped.load(); };
            // Current-track work gives way to another track's; background work to any
            // work for the current track that waits for a thread.
            const auto yields = [&] { return background ? giveWay() : work->superseded.load(); };
            const auto goOnLater = [&]
            {
                // Queuing again goes through the message thread, where overviewWork can be checked
                // to see whether this work is still wanted.
                postToModel (weak, [work] (PlayerModel& m) { m.resumeOverviewWork (work); });
            };

            if (ended())
                return;

            if (yields())
                return goOnLater();

            auto overview = readPeakOverview (work->peaks);

            if (!overview)
            {
                overview = computePeakOverview (work->media, [&] { return ended() || yields(); });

                if (!overview)
                {
                    // An empty overview can mean an interruption or a failure. Only giving way
                    // leads to another attempt; a failure is marked finished, so its entry is
                    // removed and a later selection can try again.
                    if (!ended() && yields())
                        return goOnLater();

                    work->finished = true;
                    return;
                }

                // Written here, off the message thread, and only for a track still in
                // the library: a deleted track never gets an overview back, even when
                // it left while the file was being written.
                if (work->trackInLibrary)
                {
                    writePeakOverview (*overview, work->peaks);

                    if (!work->trackInLibrary)
                        work->peaks.deleteFile();
                }
            }

            // The entry may be erased from now on; the posted call holds its own reference to the
            // work.
            work->finished = true;
            postToModel (weak, [work, result = std::move (*overview)] (PlayerModel& m)
                         { m.deliverPeakOverview (*work, result); });
        });
}

void PlayerModel::resumeOverviewWork (std::shared_ptr<OverviewWork> work)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = overviewWork.find (work->trackId);

    // Comparing the pointers matters: if the track was selected again meanwhile, the map holds a
    // newer entry under the same id and this one must not go on.
    if (found != overviewWork.end() && found->second == work && !work->dropped)
        addOverviewJob (std::move (work), ModelJobQueue::Priority::background);
}

void PlayerModel::updateOverviewWork()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto it = overviewWork.begin(); it != overviewWork.end();)
    {
        if (it->second->finished)
        {
            it = overviewWork.erase (it);
            continue;
        }

        // The job reads this flag around its file write, so it must be refreshed here while work
        // is unfinished.
        it->second->trackInLibrary = store->findTrack (it->first) != nullptr;
        ++it;
    }
}

// Background work for an earlier track also arrives here: if A was number 5 and B is now 6, A's
// overview may have been stored on disk but isn't shown.
void PlayerModel::deliverPeakOverview (const OverviewWork& work, PeakOverview overview)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (work.generation != peaksGeneration || currentTrackId != work.trackId)
        return;

    peakOverview = std::move (overview);
    ++peakOverviewSerial;
    notifyState();
    sendChangeMessage();
}

void PlayerModel::startWaveformJob (const Track& track)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int generation = ++trackGeneration;
    // Cleared at once, so the previous track's waveform doesn't stand in for the new one while it
    // is built.
    waveform.reset();

    jobQueue.add (
        ModelJobQueue::Priority::currentTrack,
        [weak = weakReference(), context = jobContext, generation, media = store->mediaFileFor (track),
         trackId = track.id]
        {
            if (context->shuttingDown)
                return;

            // Unlike overview work, a build for a track no longer selected is abandoned and not
            // resumed.
            auto pyramid = WaveformPyramid::build (
                media, [context, generation]
                { return context->shuttingDown.load() || context->trackGeneration.load() != generation; });

            if (pyramid != nullptr)
                postToModel (weak, [generation, trackId, pyramid] (PlayerModel& m)
                             { m.deliverWaveform (generation, trackId, pyramid); });
        });
}

void PlayerModel::deliverWaveform (int generation, const juce::Uuid& trackId,
                                   std::shared_ptr<WaveformPyramid> pyramid)
{
    // The job may have finished just before a newer one started, so the number is checked again
    // here on arrival.
    if (generation != trackGeneration || currentTrackId != trackId)
        return;

    waveform = std::move (pyramid);
    notifyState();
    sendChangeMessage();
}

//==============================================================================
void PlayerModel::scheduleLoopAnalysis()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Every call makes any pending or running analysis stale.
    const int generation = ++analysisGeneration;

    const Track* track = currentTrackId ? store->findTrack (*currentTrackId) : nullptr;
    // The loop ends are dereferenced below, which relies on isLoopLongEnough refusing a missing
    // one.
    const auto wanted = heatmapEnabled && keyboardVisible && track != nullptr &&
                        store->hasMediaFile (*track) && isLoopLongEnough (loopA, loopB);

    if (!wanted)
    {
        // The raised number already stops a running job; this also cancels a delayed start and
        // releases what it captured.
        loopAnalysisDelay.stopTimer();
        loopAnalysisDelay.start = nullptr;
        analysedProfile.reset();
        displayedProfile.reset();
        sendChangeMessage();
        return;
    }

    // A burst of changes within the delay starts one analysis, for the last state;
    // until it delivers, the keyboard keeps showing the previous one. The timer is
    // the model's own, so a delay still running at shut-down goes with the model.
    loopAnalysisDelay.start = [this, generation, trackId = track->id, media = store->mediaFileFor (*track),
                               a = *loopA, b = *loopB, bands = track->eqBands]
    {
        if (analysisGeneration == generation)
            startLoopAnalysisJob (generation, trackId, media, a, b, bands);
    };
    // Starting the timer again restarts its countdown: with a delay of 300 ms, changes at 0, 100
    // and 200 ms lead to one analysis at 500 ms. A delay of zero or less becomes 1 ms.
    loopAnalysisDelay.startTimer (std::max (1, options.loopAnalysisDelayMs));
}

void PlayerModel::LoopAnalysisDelay::timerCallback()
{
    stopTimer();

    // The function is taken out before it is called, so it runs once and its captures are released
    // afterwards.
    if (auto due = std::exchange (start, nullptr))
        due();
}

void PlayerModel::startLoopAnalysisJob (int generation, const juce::Uuid& trackId, juce::File media, double a,
                                        double b, std::vector<EqBand> bands)
{
    jobQueue.add (
        ModelJobQueue::Priority::currentTrack,
        [weak = weakReference(), context = jobContext, generation, trackId, media, a, b, bands]
        {
            if (context->shuttingDown || context->analysisGeneration != generation)
                return;

            // A newer loop makes the result useless, so the analysis stops at its next block.
            auto profile = analyseLoopPitches (media, a, b, bands,
                                               [context, generation] {
                                                   return context->shuttingDown.load() ||
                                                          context->analysisGeneration.load() != generation;
                                               });

            // A stopped analysis still returns a profile, which must not be delivered as if it
            // covered the whole loop.
            if (context->analysisGeneration != generation)
                return;

            postToModel (weak, [generation, trackId, result = std::move (profile)] (PlayerModel& m)
                         { m.deliverLoopAnalysis (generation, trackId, result); });
        });
}

void PlayerModel::deliverLoopAnalysis (int generation, const juce::Uuid& trackId, PitchProfile profile)
{
    // The heatmap or keyboard may have been turned off while the result was on its way.
    if (generation != analysisGeneration || currentTrackId != trackId || !heatmapEnabled || !keyboardVisible)
        return;

    analysedProfile = std::move (profile);
    // This must come before centring, which reads the displayed profile.
    selectAnalysisForPitch();

    if (displayedProfile)
        if (const auto centre = displayedProfile->centreNote())
            centreKeyStripOn (*centre);
}

void PlayerModel::selectAnalysisForPitch()
{
    if (analysedProfile)
    {
        // The shift is the nearest whole semitone: 2 semitones and 60 cents make 2.6, so 3.
        // Transposing from analysedProfile each time keeps shifts from adding up and needs no new
        // analysis when the pitch changes.
        const auto shift = (int)std::round ((semitones * 100 + cents) / 100.0);
        displayedProfile = analysedProfile->transposed (shift);
    }
    else
    {
        displayedProfile.reset();
    }

    sendChangeMessage();
}

} // namespace tarnwick
