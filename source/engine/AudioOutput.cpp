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
    waitUntilSettled();

    if (isListening)
        deviceManager.removeChangeListener (this);
}

bool AudioOutput::ensureOpen()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A release under way finishes first; an opening under way counts as open.
    if (job.joinable() && (!isOpen || jobFinished.load()))
        waitUntilSettled();

    if (isOpen)
        return jobRunning() || deviceManager.getCurrentAudioDevice() != nullptr;

    if (wasReleased)
    {
        isOpen = true;
        startJob ([this] { reopenFailed = !(reopenDefault() || openDefault()); });
        return true;
    }

    isOpen = openDefault();

    if (isOpen)
        followTheSystem();

    return isOpen;
}

void AudioOutput::openAhead()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isOpen || wasReleased || job.joinable())
        return;

    followTheSystem();

    // Counts as open, as an opening again after a release does; one that
    // fails leaves the output closed for the next ensureOpen to try.
    isOpen = true;
    startJob ([this] { reopenFailed = !openDefault(); });
}

void AudioOutput::followTheSystem()
{
    if (isListening)
        return;

    deviceManager.addChangeListener (this);
    isListening = true;
}

void AudioOutput::startJob (std::function<void()> work)
{
    jobFinished = false;
    job = std::thread (
        [this, work = std::move (work)]
        {
            work();
            jobFinished = true;
        });
}

void AudioOutput::waitUntilSettled()
{
    if (job.joinable())
        job.join();

    // An opening that failed leaves the output closed: the next ensureOpen
    // tries the full search for a device, and says whether it found one.
    if (reopenFailed.exchange (false))
    {
        isOpen = false;
        wasReleased = false;
    }
}

bool AudioOutput::openDefault()
{
    return deviceManager.initialiseWithDefaultDevices (0, 2).isEmpty() &&
           deviceManager.getCurrentAudioDevice() != nullptr;
}

bool AudioOutput::reopenDefault()
{
    // The setup of the device let go, on whatever the system now calls its
    // default: the same device opens with the rate and block it had, without
    // the full search of a first open.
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
    waitUntilSettled();

    if (!isOpen)
        return;

    isOpen = false;
    wasReleased = true;
    failedSwitchKey.clear();
    startJob ([this] { deviceManager.closeAudioDevice(); });
}

void AudioOutput::close()
{
    JUCE_ASSERT_MESSAGE_THREAD
    waitUntilSettled();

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

    // An opening under way looks for the default itself.
    if (!isOpen || jobRunning())
        return;

    waitUntilSettled();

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
