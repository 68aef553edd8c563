/*
 * Checks that the reference tone sounds at the set level and gives way to a recording, and when
 * the analysis of a loop is wanted. The tone is measured in what the test sound card renders, so
 * the whole path from playTone to the output is covered. Recording needs a sound server, and that
 * test is skipped without one.
 */
#include "engine/AudioOutput.h"
#include "model/OperationsFixture.h"
#include "support/TestAudioDevice.h"
#include "support/TestSoundServer.h"

namespace tarnwick::test
{
namespace
{
class PlayerModelTone : public OperationsFixture
{
protected:
    // Renders 24 blocks and returns the peak of the last 512 samples in the first channel, so that
    // a change of level has had time to settle. With no open device the answer is silence.
    float heardLevel()
    {
        auto* device = soundCard.currentDevice();
        if (device == nullptr)
            return 0.0f;
        const auto sound = device->render (24);
        return sound.getMagnitude (0, sound.getNumSamples() - 512, 512);
    }

    // Installed when the fixture is constructed, so the test card is in place before a test makes
    // its model.
    TestAudioDeviceType& soundCard = TestAudioDeviceType::install (AudioOutput::instance().deviceManager);
    TestSink sink;
};

TEST_F (PlayerModelTone, theToneSoundsAtItsLevelButNotWhileRecording)
{
    if (testSoundServer().isEmpty())
        GTEST_SKIP() << "no test sound server (scripts/test-services sets PULSE_SERVER)";

    auto options = fastOptions();
    options.recorder.server = testSoundServer();
    options.recorder.device = sink.name;
    makeModel (makeStore(), options);

    model->setToneLevel (0.5);
    EXPECT_DOUBLE_EQ (model->toneLevel(), 0.5);
    model->playTone (81);
    // Notes are numbered as in MIDI, where 69 is A at 440 Hz. 81 is twelve semitones higher and so
    // twice the frequency.
    EXPECT_DOUBLE_EQ (model->tonePlayer.getFrequency(), 880.0);
    // Full level gives a peak of 0.3, so half of it gives 0.15.
    EXPECT_NEAR (heardLevel(), 0.15f, 0.01f);
    model->setToneLevel (2.0);
    EXPECT_NEAR (heardLevel(), 0.3f, 0.01f) << "the level is at most 1, and a sounding tone follows";
    model->silenceTone();
    EXPECT_LT (heardLevel(), 0.001f);

    // The recorder would capture the tone with what it records.
    ASSERT_EQ (model->startRecording(), "");
    model->playTone (69);
    EXPECT_LT (heardLevel(), 0.001f);
    model->cancelRecording();

    model->playTone (69);
    EXPECT_GT (heardLevel(), 0.1f);
    model->silenceTone();
}

TEST_F (PlayerModelTone, aLoopAnalysisIsWantedOnlyWhenOneWouldRun)
{
    makeModel (makeStore());
    auto present = addTrack (*model->store, "Present", 2.0);
    auto missing = addTrack (*model->store, "Missing", 0.0, 2.0);
    model->keyboardVisible = true;

    struct Case
    {
        const char* what;
        std::optional<juce::Uuid> track;
        std::optional<double> a, b;
        bool heatmap, keyboard, wanted;
    };
    // The first case meets the conditions and the others each break one of them. The loop from 0.5
    // to 0.52 lasts 20 ms, which is too short to analyse.
    for (const auto& c : std::vector<Case>{{"a loop to analyse", present.id, 0.5, 1.5, true, true, true},
                                           {"no track", std::nullopt, 0.5, 1.5, true, true, false},
                                           {"media missing", missing.id, 0.5, 1.5, true, true, false},
                                           {"no loop end", present.id, 0.5, std::nullopt, true, true, false},
                                           {"too short", present.id, 0.5, 0.52, true, true, false},
                                           {"heat map off", present.id, 0.5, 1.5, false, true, false},
                                           {"keyboard hidden", present.id, 0.5, 1.5, true, false, false}})
    {
        if (c.track)
            model->selectTrack (*c.track, false);
        else
            model->unloadCurrentTrack();
        // Set after the selection, because selecting or unloading a track changes the model's own
        // loop.
        model->loopA = c.a;
        model->loopB = c.b;
        model->heatmapEnabled = c.heatmap;
        model->keyboardVisible = c.keyboard;
        EXPECT_EQ (model->isLoopAnalysisWanted(), c.wanted) << c.what;
    }
}
} // namespace
} // namespace tarnwick::test
