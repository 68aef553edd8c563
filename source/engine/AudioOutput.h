#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace tarnwick
{
/** The process's one audio output: owns the single device manager, opens the
    system's default output (two channels, no inputs) on demand and follows the
    system when its default output changes.

    The playback engine adds itself to `deviceManager` as an audio callback (the
    reference tone is mixed in by the engine) and listens to its change messages. The
    instance is a function-local static made on first use and destroyed at
    process exit; nobody owns it.

    Message thread only: instance, ensureOpen, close and the change callback.
    The device manager's audio thread calls the registered callbacks. */
class AudioOutput : public juce::ChangeListener
{
public:
    static AudioOutput& instance();

    /** Opens the default output device if none is open yet; true when a device is
        running. A second call while open only reports whether a device exists. */
    bool ensureOpen();

    /** Stops following the system and closes the device (once, at shut-down). */
    void close();

    /** Moves the output to whatever the system now calls its default device. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Constructed on first use of the instance, never opened before ensureOpen.
        Users add and remove their audio callbacks and change listeners here. */
    juce::AudioDeviceManager deviceManager;

    ~AudioOutput() override;

private:
    AudioOutput() = default;

    bool isOpen = false;
    bool isListening = false;

    /** The device list and default name of the last failed switch: a default that
        cannot be opened is tried once per change of either, since every failed
        attempt itself sends a change message. */
    juce::String failedSwitchKey;

    JUCE_DECLARE_NON_COPYABLE (AudioOutput)
};

} // namespace tarnwick
