#include "engine/AudioOutput.h"

namespace tarnwick
{
AudioOutput& AudioOutput::instance()
{
    static AudioOutput output;
    return output;
}

AudioOutput::~AudioOutput()
{
    if (isListening)
        deviceManager.removeChangeListener (this);
}

bool AudioOutput::ensureOpen()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isOpen)
        return deviceManager.getCurrentAudioDevice() != nullptr;

    const auto error = deviceManager.initialiseWithDefaultDevices (0, 2);

    isOpen = error.isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr;

    if (isOpen && !isListening)
    {
        deviceManager.addChangeListener (this);
        isListening = true;
    }

    return isOpen;
}

void AudioOutput::close()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isListening)
    {
        isListening = false;
        deviceManager.removeChangeListener (this);
    }

    deviceManager.closeAudioDevice();
    isOpen = false;
    failedSwitchKey.clear();
}

void AudioOutput::changeListenerCallback (juce::ChangeBroadcaster*)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isOpen)
        return;

    auto* type = deviceManager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return;

    const auto names = type->getDeviceNames (false);
    const auto defaultIndex = type->getDefaultDeviceIndex (false);

    if (!juce::isPositiveAndBelow (defaultIndex, names.size()))
        return;

    const auto& defaultName = names[defaultIndex];
    auto setup = deviceManager.getAudioDeviceSetup();

    if (setup.outputDeviceName == defaultName && deviceManager.getCurrentAudioDevice() != nullptr)
    {
        failedSwitchKey.clear();
        return;
    }

    const auto attemptKey = names.joinIntoString ("\n") + "\n>" + defaultName;

    if (attemptKey == failedSwitchKey)
        return;

    setup.outputDeviceName = defaultName;
    setup.sampleRate = 0;
    setup.bufferSize = 0;
    deviceManager.setAudioDeviceSetup (setup, true);

    if (deviceManager.getCurrentAudioDevice() == nullptr)
        failedSwitchKey = attemptKey;
    else
        failedSwitchKey.clear();
}

} // namespace tarnwick
