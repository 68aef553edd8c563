#pragma once

#include "engine/PeakOverview.h"
#include "library/AudioFileInfo.h"
#include "library/LibraryStore.h"
#include "model/PlayerModel.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tarnwick::test
{
/** Counts the model's change messages and listener calls. */
struct ModelObserver : juce::ChangeListener, PlayerModel::Listener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    void positionChanged (double seconds) override
    {
        ++positions;
        lastPosition = seconds;
    }
    void stateChanged() override { ++states; }

    int changes = 0;
    int positions = 0;
    int states = 0;
    double lastPosition = -1.0;
};

/** Writes a stereo WAV: silence for silentSeconds, then a 440 Hz tone, then
    silence for the last silentEndSeconds. */
inline bool writeTone (const juce::File& file, double seconds, double silentSeconds = 0.0,
                       double silentEndSeconds = 0.0, double rate = 44100.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    const auto frames = (int)(seconds * rate);
    juce::AudioBuffer<float> buffer (2, frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        const auto v = t < silentSeconds || t >= seconds - silentEndSeconds
                           ? 0.0f
                           : (float)(0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t));
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }

    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

/** A library root in a temporary folder, a store on it that saves at once, and a
    model on that store whose timer does not run (tests tick it by hand). */
class ModelFixture : public ::testing::Test
{
protected:
    static PlayerModel::Options fastOptions()
    {
        PlayerModel::Options options;
        options.timerIntervalMs = 0;
        options.loopAnalysisDelayMs = 30;
        options.infoMessageLifetimeMs = 200;
        return options;
    }

    juce::File root() const { return folder.child ("Library"); }
    juce::File media (const juce::String& name) const
    {
        return root().getChildFile ("Media").getChildFile (name);
    }

    std::unique_ptr<LibraryStore> makeStore (double saveDelaySeconds = 0.0) const
    {
        LibraryStore::Options options;
        options.root = root();
        options.saveDelaySeconds = saveDelaySeconds;
        options.probe = probeAudioFile;
        return std::make_unique<LibraryStore> (std::move (options));
    }

    /** A track whose media file is written when seconds > 0 and left missing otherwise. */
    Track addTrack (LibraryStore& store, const juce::String& title, double seconds,
                    double storedDuration = 0.0, double silentSeconds = 0.0, double silentEndSeconds = 0.0)
    {
        Track track (juce::Uuid(), title + ".wav", title, {}, {}, std::nullopt,
                     storedDuration > 0.0 ? storedDuration : seconds);

        if (seconds > 0.0)
        {
            EXPECT_TRUE (writeTone (media (track.fileName), seconds, silentSeconds, silentEndSeconds));
        }

        store.updateDocument ([&track] (LibraryDocument& document) { document.tracks.push_back (track); });
        return track;
    }

    void makeModel (std::unique_ptr<LibraryStore> store, PlayerModel::Options options = fastOptions())
    {
        model = std::make_unique<PlayerModel> (std::move (store), options);
        model->addChangeListener (&observer);
        model->addListener (&observer);
    }

    Track storedTrack (const juce::Uuid& id) const
    {
        const auto* track = model->store->findTrack (id);
        EXPECT_NE (track, nullptr);
        return track != nullptr ? *track : Track();
    }

    /** Delivers the change messages sent so far and counts them afresh. */
    int flushChanges()
    {
        observer.changes = 0;
        model->dispatchPendingMessages();
        return observer.changes;
    }

    static void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Runs the message loop until the condition holds or the time is up. */
    template <typename Condition> static bool runUntil (Condition condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            runMessageLoop (5);
        }

        return true;
    }

    void TearDown() override
    {
        if (model != nullptr)
        {
            model->removeChangeListener (&observer);
            model->removeListener (&observer);
        }

        model.reset();
    }

    TemporaryFolder folder;
    ModelObserver observer;
    std::unique_ptr<PlayerModel> model;
};

} // namespace tarnwick::test
