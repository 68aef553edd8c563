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

    if (wasReleased && reopenDefault())
    {
        isOpen = true;
        return true;
    }

    const auto error = deviceManager.initialiseWithDefaultDevices (0, 2);

    isOpen = error.isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr;
    wasReleased = false;

    if (isOpen && !isListening)
    {
        deviceManager.addChangeListener (this);
        isListening = true;
    }

    return isOpen;
}

bool AudioOutput::reopenDefault()
{
    // The setup of the device let go, on whatever the system now calls its
    // default: the same device opens with the rate and block it had, without
    // the full search of a first open.
    wasReleased = false;
    auto* type = deviceManager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return false;

    auto setup = deviceManager.getAudioDeviceSetup();
    const auto names = type->getDeviceNames (false);
    const auto defaultIndex = type->getDefaultDeviceIndex (false);

    if (juce::isPositiveAndBelow (defaultIndex, names.size()) && names[defaultIndex] != setup.outputDeviceName)
    {
        setup.outputDeviceName = names[defaultIndex];
        setup.sampleRate = 0;
        setup.bufferSize = 0;
    }

    if (setup.outputDeviceName.isEmpty())
        return false;

    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    return error.isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr;
}

void AudioOutput::release()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isOpen)
        return;

    deviceManager.closeAudioDevice();
    isOpen = false;
    wasReleased = true;
    failedSwitchKey.clear();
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
    wasReleased = false;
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
