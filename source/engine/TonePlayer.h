#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace tarnwick
{
/** The reference tone: a sine at the pitch of a MIDI note, mixed on top of the
    playback on the shared output, gliding in and out with a 15 ms time constant
    so that notes start and stop without a click.

    The player model owns one and calls everything but the two audio callbacks
    on the message thread; the tone is registered with the device only while the
    reference keyboard is wanted. The device thread reads the note and level
    from atomics, so it never misses a block because the message thread was
    changing them. */
class TonePlayer : public juce::AudioIODeviceCallback, private juce::Timer
{
public:
    TonePlayer() = default;
    ~TonePlayer() override;

    /** Registers the tone with the output (opening it when needed). */
    void start();
    /** Fades out, then unregisters (once the fade is over, on a timer). */
    void stop();
    /** Sounds the note (69 is A 440 Hz), registering first when needed. */
    void playNote (int midiNote);
    /** Fades the tone out. */
    void silence();
    /** Level of a sounding note, clamped to [0.08, 1]; the peak is 0.3 × level. */
    void setLevel (double newLevel);

    double getFrequency() const { return frequency.load(); }
    double getLevel() const { return level; }
    bool isRegistered() const noexcept { return registered; }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

private:
    void registerWithOutput();
    void unregister();
    void timerCallback() override;

    // Message thread to device thread.
    std::atomic<double> frequency{440.0};
    std::atomic<double> targetLevel{0.0};

    // Device thread (and the message thread while unregistered).
    double phase = 0.0;
    double currentLevel = 0.0;
    double sampleRate = 44100.0;
    std::atomic<double> heardLevel{0.0}; // currentLevel, for the message thread

    // Message thread.
    double level = 0.6;
    bool wanted = false;
    bool registered = false;
    juce::uint32 stopRequestedAt = 0;

    JUCE_DECLARE_NON_COPYABLE (TonePlayer)
};

} // namespace tarnwick
