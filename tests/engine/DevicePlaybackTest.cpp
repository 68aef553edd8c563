#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "support/AudioFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarnwick;
using namespace tarnwick::test;

// Plays through ALSA's "default" device, which scripts/test-services routes to
// a private PulseAudio server's null sink: the real device path without a
// sound card. That server keeps time loosely under load, so the test asks that
// the device consumes and never runs ahead of real time, not for its pace.
TEST (DevicePlayback, playsThroughTheSystemDefaultOutput)
{
    const auto alsaConfig = juce::SystemStats::getEnvironmentVariable ("TARNWICK_TEST_ALSA_CONFIG", {});

    if (alsaConfig.isEmpty() || juce::SystemStats::getEnvironmentVariable ("PULSE_SERVER", {}).isEmpty())
        GTEST_SKIP() << "no test sound server: scripts/test-services starts one with an ALSA route to it";

    // The system's configuration first, then ours, which makes the server ALSA's default.
    ::setenv ("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + alsaConfig).toRawUTF8(), 1);

    // Tests that ran before in this process may have given the manager only the
    // test device type.
    auto& manager = AudioOutput::instance().deviceManager;
    bool hasAlsa = false;
    for (auto* type : manager.getAvailableDeviceTypes())
        hasAlsa = hasAlsa || type->getTypeName() == "ALSA";
    if (!hasAlsa)
    {
        std::unique_ptr<juce::AudioIODeviceType> alsa (
            juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        alsa->scanForDevices();
        manager.addAudioDeviceType (std::move (alsa));
    }
    TestAudioDeviceType::selectType (manager, "ALSA");

    TemporaryFolder folder;
    const auto file = folder.child ("tone.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, 10 * 44100, 440.0, 44100.0), 44100.0));

    AudioEngine engine;
    ASSERT_TRUE (engine.load (file, 0.0));
    engine.setSpeed (0.8);
    engine.play();
    ASSERT_TRUE (engine.isPlaying()) << "the default output did not open";

    auto* device = AudioOutput::instance().deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "ALSA");
    EXPECT_EQ (device->getName(),
               AudioOutput::instance().deviceManager.getCurrentDeviceTypeObject()->getDeviceNames()[0])
        << "ALSA's default device comes first";

    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto elapsed = 0.0;

    while (engine.getPosition() < 0.05 && elapsed < 8.0)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }

    EXPECT_TRUE (engine.isPlaying());
    EXPECT_GE (engine.getPosition(), 0.05) << "the device consumed nothing in " << elapsed << " s";
    EXPECT_LT (engine.getPosition(), elapsed * 0.8 + 0.3);

    engine.pause();
    AudioOutput::instance().close();
}
