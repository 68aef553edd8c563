#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace tarnwick
{
class AudioEngine;

/** The reference tone: a sine at the pitch of a MIDI note, gliding in and out
    with a 15 ms time constant so that notes start and stop without a click.

    The engine mixes it into what it hands the device, before the limiter, so
    a held note over loud music never takes the output over full scale; it
    sounds while playback is paused or nothing is loaded too. The tone is
    given to the engine only while the reference keyboard is wanted.

    The player model owns one and calls everything but addTo on the message
    thread; the engine's device callback calls addTo. The device thread reads
    the note and level from atomics, so it never misses a block because the
    message thread was changing them. */
class TonePlayer : private juce::Timer
{
public:
    /** The engine whose output the tone is mixed into; it outlives the tone. */
    explicit TonePlayer (AudioEngine& output);
    ~TonePlayer() override;

    /** Gives the tone to the engine (opening the output when needed). */
    void start();
    /** Fades out, then takes the tone off the engine (once the fade is over, on a timer). */
    void stop();
    /** Sounds the note (69 is A 440 Hz), giving the tone to the engine first when needed. */
    void playNote (int midiNote);
    /** Fades the tone out. */
    void silence();
    /** Level of a sounding note, clamped to [0.08, 1]; the peak is 0.3 × level. */
    void setLevel (double newLevel);

    double getFrequency() const { return frequency.load(); }
    double getLevel() const { return level; }
    /** Whether the engine mixes the tone in. */
    bool isRegistered() const noexcept { return registered; }
    /** Whether a note is wanted or still fading: the output must stay open for it. */
    bool isHeard() const noexcept;

    //==========================================================================
    // Device thread, inside the engine's callback.

    /** Whether addTo would add anything. */
    bool isSounding() const noexcept;
    /** Adds the next `frames` samples of the tone to each channel from `offset` on. */
    void addTo (float* const* channels, int numChannels, int offset, int frames, double sampleRate) noexcept;

private:
    void registerWithOutput();
    void unregister();
    void timerCallback() override;

    AudioEngine& output;

    // Message thread to device thread.
    std::atomic<double> frequency{440.0};
    std::atomic<double> targetLevel{0.0};

    // Device thread (and the message thread while unregistered).
    double phase = 0.0;
    double currentLevel = 0.0;
    std::atomic<double> heardLevel{0.0}; // currentLevel, for the message thread

    // Message thread.
    double level = 0.6;
    bool wanted = false;
    bool registered = false;
    juce::uint32 stopRequestedAt = 0;

    JUCE_DECLARE_NON_COPYABLE (TonePlayer)
};

} // namespace tarnwick
