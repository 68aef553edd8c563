/*
 * Stands in for a sound card: nothing here runs on a clock, so audio moves only when a test asks
 * for a block. Installing the type registers it with a device manager and makes it current; the
 * manager then creates devices through it, and each device reads its defaults and simulated
 * failures from the type when it opens. A started callback is driven on the caller's own thread,
 * and its output is collected in a buffer the test can inspect.
 */
#include "support/TestAudioDevice.h"

#include "engine/AudioOutput.h"

namespace tarnwick::test
{
// Every call resets the device list, defaults, failures and attempt counts, so a test sees nothing
// of an earlier one that used the same manager.
TestAudioDeviceType& TestAudioDeviceType::install (juce::AudioDeviceManager& manager, double sampleRate,
                                                   int blockSize)
{
    // Once per manager: tests that share a process share the type.
    static std::map<juce::AudioDeviceManager*, TestAudioDeviceType*> installed;
    TestAudioDeviceType* type = nullptr;

    if (auto found = installed.find (&manager); found != installed.end())
    {
        type = found->second;
    }
    else
    {
        auto made = std::make_unique<TestAudioDeviceType> (sampleRate, blockSize);
        // The plain pointer is taken before the move, because the manager owns the type from then
        // on and the map only refers to it.
        type = made.get();
        type->manager = &manager;
        manager.addAudioDeviceType (std::move (made));
        installed[&manager] = type;
    }

    selectType (manager, "Test");
    type->defaultSampleRate = sampleRate;
    type->defaultBlockSize = blockSize;
    type->names = {"Test Output"};
    type->defaultIndex = 0;
    type->failingDevices.clear();
    // Cleared after selectType, so an open caused by switching types is not counted as an attempt.
    type->attempts.clear();
    return *type;
}

void TestAudioDeviceType::selectType (juce::AudioDeviceManager& manager, const juce::String& typeName)
{
    auto& output = AudioOutput::instance();
    jassert (&manager == &output.deviceManager);
    output.close();

    // Switching opens the new type's default device at once; it is closed
    // again so that the output opens it itself, on demand.
    if (manager.getCurrentAudioDeviceType() != typeName)
    {
        manager.setCurrentAudioDeviceType (typeName, true);
        output.close();
    }
}

TestAudioDeviceType::TestAudioDeviceType (double sampleRate, int blockSize)
    : juce::AudioIODeviceType ("Test"), defaultSampleRate (sampleRate), defaultBlockSize (blockSize)
{
}

void TestAudioDeviceType::setDevices (const juce::StringArray& newNames, int newDefaultIndex)
{
    // The new list is stored before the listeners are called, so one that asks for the names at
    // once gets the new ones.
    names = newNames;
    defaultIndex = newDefaultIndex;
    callDeviceChangeListeners();
}

int TestAudioDeviceType::openAttempts (const juce::String& name) const
{
    const auto found = attempts.find (name);
    return found == attempts.end() ? 0 : found->second;
}

TestAudioDevice* TestAudioDeviceType::currentDevice() const
{
    // Null before install has set the manager, and also when the current device belongs to another
    // type.
    return manager == nullptr ? nullptr : dynamic_cast<TestAudioDevice*> (manager->getCurrentAudioDevice());
}

juce::StringArray TestAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? juce::StringArray() : names;
}

int TestAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? -1 : defaultIndex;
}

int TestAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A device whose name setDevices has since removed gives -1 as well, from indexOf.
    return device == nullptr || asInput ? -1 : names.indexOf (device->getName());
}

juce::AudioIODevice* TestAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                        const juce::String&)
{
    if (outputDeviceName.isEmpty())
        return nullptr;

    // The caller owns the device, which keeps referring to this type and so must not outlive it.
    return new TestAudioDevice (outputDeviceName, *this);
}

//==============================================================================
TestAudioDevice::TestAudioDevice (const juce::String& name, TestAudioDeviceType& owner)
    : juce::AudioIODevice (name, "Test"), type (owner), sampleRate (owner.defaultSampleRate),
      blockSize (owner.defaultBlockSize)
{
}

TestAudioDevice::~TestAudioDevice()
{
    close();
}

juce::Array<double> TestAudioDevice::getAvailableSampleRates()
{
    return {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, type.defaultSampleRate};
}

juce::String TestAudioDevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels,
                                    double newSampleRate, int bufferSizeSamples)
{
    // Counted before the failure check, so openAttempts includes refused opens.
    ++type.attempts[getName()];

    if (type.failingDevices.contains (getName()))
    {
        lastError = "The device cannot be opened";
        return lastError;
    }

    sampleRate = newSampleRate > 0.0 ? newSampleRate : type.defaultSampleRate;
    blockSize = bufferSizeSamples > 0 ? bufferSizeSamples : type.defaultBlockSize;
    outputs = outputChannels;
    // Keeps at most the first two channels: with bits 0 to 3 set, the highest is 3 and the range
    // starting at 2 clears bits 2 and 3.
    outputs.setRange (2, outputs.getHighestBit() + 1, false);
    block.setSize (2, blockSize);
    block.clear();
    opened = true;
    lastError.clear();
    return {};
}

void TestAudioDevice::close()
{
    stop();
    opened = false;
}

void TestAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (!opened || newCallback == nullptr || callback == newCallback)
        return;

    // The old callback is told it has stopped before the new one prepares, and the new one is
    // stored only once prepared, so renderBlock cannot reach it too early.
    stop();
    newCallback->audioDeviceAboutToStart (this);
    callback = newCallback;
}

void TestAudioDevice::stop()
{
    // The callback is emptied before it is notified, so a repeated stop, such as close from the
    // destructor, notifies nobody twice.
    if (auto* old = std::exchange (callback, nullptr))
        old->audioDeviceStopped();
}

void TestAudioDevice::setOutputChannelNull (int channel, bool isNull)
{
    nullChannel[(size_t)channel] = isNull;
}

void TestAudioDevice::renderBlock()
{
    // Clearing first leaves silence when there is no callback, and in a channel handed over as
    // null.
    block.clear();

    if (callback == nullptr)
        return;

    for (int c = 0; c < 2; ++c)
        outputPointers[(size_t)c] = nullChannel[(size_t)c] ? nullptr : block.getWritePointer (c);

    const juce::AudioIODeviceCallbackContext context{};
    callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputPointers.data(), 2, blockSize, context);
}

// Block i lands at i * blockSize: with 3 blocks of 512 the result holds 1536 samples and the last
// starts at 1024. The block size must stay the same throughout, as the result is sized beforehand.
juce::AudioBuffer<float> TestAudioDevice::render (int numBlocks, const std::function<void()>& beforeEachBlock)
{
    juce::AudioBuffer<float> result (2, numBlocks * blockSize);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (beforeEachBlock)
            beforeEachBlock();

        renderBlock();

        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, i * blockSize, block, c, 0, blockSize);
    }

    return result;
}

} // namespace tarnwick::test
