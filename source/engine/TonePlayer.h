#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace tarnwick
{
/** The reference tone: a sine at the pitch of a MIDI note, mixed on top of the
    playback on the shared output, gliding in and out with a 15 ms time constant
    so that notes start and stop without a click.

    The player model owns one and calls everything but the two audio callbacks
    on the message thread; the tone is registered with the device only while the
    reference keyboard is wanted. The device thread tries `toneLock` once per
    block and stays silent for that block when it is taken. */
class TonePlayer : public juce::AudioIODeviceCallback
{
public:
    TonePlayer() = default;
    ~TonePlayer() override;

    /** Registers the tone with the output (opening it when needed). */
    void start();
    /** Fades out and unregisters. */
    void stop();
    /** Sounds the note (69 is A 440 Hz), registering first when needed. */
    void playNote (int midiNote);
    /** Fades the tone out. */
    void silence();
    /** Level of a sounding note, clamped to [0.08, 1]; the peak is 0.3 × level. */
    void setLevel (double newLevel);

    double getFrequency() const;
    double getLevel() const;
    bool isRegistered() const noexcept { return registered; }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

private:
    void registerWithOutput();

    juce::SpinLock toneLock;
    double phase = 0.0;
    double frequency = 440.0;
    double targetLevel = 0.0;
    double currentLevel = 0.0;
    double sampleRate = 44100.0;
    double level = 0.6;
    bool wanted = false;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (TonePlayer)
};

} // namespace tarnwick
