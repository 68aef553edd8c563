#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <map>

namespace tarnwick::test
{
class TestAudioDevice;

/** A sound card for tests: a device type whose devices render only when the
    test asks, block by block, through the device manager's real callback (so
    every registered callback, the engine and the tone, runs as it would on a
    sound card, mixed by the device manager).

    Install it before anything opens the output; the device manager then offers
    no other type, and AudioOutput::ensureOpen opens its default device:

        auto& type = TestAudioDeviceType::install (AudioOutput::instance().deviceManager);
        engine.load (file, 0.0);
        engine.play();                                  // opens "Test Output"
        auto* device = type.currentDevice();
        auto sound = device->render (20, [&] { engine.fillAhead (0.5); });

    Rendering runs on the calling thread. The engine's own producer fills the
    ring every 25 ms in real time; a test that renders faster than that calls
    the engine's fillAhead before each block (the hook above). Device changes:
    setDevices changes the list and the default and tells the device manager,
    as a system would. Message thread only. */
class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    /** Adds the type to the manager (which owns it), makes it the manager's
        current type and returns it. Every call starts a test afresh, so tests
        that share a process never see each other's devices: the output is
        closed, and the type has its one "Test Output" again, the rate and
        block size given, no failing devices and no counted attempts. */
    static TestAudioDeviceType& install (juce::AudioDeviceManager& manager, double sampleRate = 44100.0,
                                         int blockSize = 512);

    /** Closes the process's output and makes the named type its current one,
        with no device open (a device test switches to "ALSA" this way). */
    static void selectType (juce::AudioDeviceManager& manager, const juce::String& typeName);

    TestAudioDeviceType (double sampleRate, int blockSize);

    /** Rate and block size of devices opened from now on (0 in a setup means these). */
    double defaultSampleRate;
    int defaultBlockSize;

    /** Replaces the device list and its default, then tells the listeners. */
    void setDevices (const juce::StringArray& names, int defaultIndex);
    /** Devices with these names fail to open. */
    juce::StringArray failingDevices;
    /** How often a device of that name was asked to open. */
    int openAttempts (const juce::String& name) const;

    /** The started device of the manager this type was installed in, or null. */
    TestAudioDevice* currentDevice() const;

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    friend class TestAudioDevice;

    juce::StringArray names{"Test Output"};
    int defaultIndex = 0;
    std::map<juce::String, int> attempts;
    juce::AudioDeviceManager* manager = nullptr;
};

/** One test device; see TestAudioDeviceType. */
class TestAudioDevice : public juce::AudioIODevice
{
public:
    TestAudioDevice (const juce::String& name, TestAudioDeviceType& type);
    ~TestAudioDevice() override;

    /** Runs the callback for one block into lastBlock(). Allocation-free. */
    void renderBlock();
    const juce::AudioBuffer<float>& lastBlock() const noexcept { return block; }

    /** Renders numBlocks blocks and returns them joined; beforeEachBlock runs
        before every block (for example to fill the engine's ring). */
    juce::AudioBuffer<float> render (int numBlocks, const std::function<void()>& beforeEachBlock = {});

    /** Hands the callback a null pointer for that output channel. */
    void setOutputChannelNull (int channel, bool isNull);

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override { return {64, 128, 256, 512, 1024, 2048}; }
    int getDefaultBufferSize() override { return type.defaultBlockSize; }
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    TestAudioDeviceType& type;
    bool opened = false;
    juce::String lastError;
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::BigInteger outputs;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::AudioBuffer<float> block;
    std::array<float*, 2> outputPointers{};
    std::array<bool, 2> nullChannel{};
};

} // namespace tarnwick::test
