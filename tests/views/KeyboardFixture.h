#pragma once

#include "engine/AudioOutput.h"
#include "model/ModelFixture.h"
#include "support/TestAudioDevice.h"
#include "ui/Rendering.h"

namespace tarnwick::test
{
/** A model whose reference tone plays into a test sound card, so a test can
    hear whether a key or chip still sounds. */
class KeyboardFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel (makeStore());
    }

    void TearDown() override
    {
        // A loop analysis waits a moment before it starts; let those still
        // waiting fire, so none is left behind when the test ends.
        runMessageLoop (4 * fastOptions().loopAnalysisDelayMs);
        ModelFixture::TearDown();
    }

    /** The tone's peak over the last of a few blocks: about 0.18 while a note
        sounds at the default level, 0 once it has faded out. */
    float heardLevel()
    {
        auto* device = soundCard.currentDevice();
        if (device == nullptr)
            return 0.0f;
        const auto sound = device->render (24);
        return sound.getMagnitude (0, sound.getNumSamples() - 512, 512);
    }

    /** A current track whose media file exists, with a loop of a second. */
    Track selectTrackWithLoop()
    {
        auto track = addTrack (*model->store, "Tune", 2.0);
        model->selectTrack (track.id, false);
        model->loopA = 0.5;
        model->loopB = 1.5;
        return track;
    }

    static PitchProfile profileOf (std::map<int, double> strengths, double start = 0.5, double end = 1.5)
    {
        PitchProfile profile;
        profile.strengthByNote = std::move (strengths);
        profile.startSeconds = start;
        profile.endSeconds = end;
        return profile;
    }

    TestAudioDeviceType& soundCard = TestAudioDeviceType::install (AudioOutput::instance().deviceManager);
    SchemeRestorer schemeRestorer;
};

/** A drag step at `at` of a press at `down`, both in the component's coordinates. */
inline juce::MouseEvent dragEvent (juce::Component& component, juce::Point<float> down, juce::Point<float> at,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, down, now, 1, true);
}

inline constexpr float soundingLevel = 0.05f;
inline constexpr float silentLevel = 0.001f;
} // namespace tarnwick::test
