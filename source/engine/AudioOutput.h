#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tarnwick
{
/** The process's one audio output: owns the single device manager, opens the
    system's default output (two channels, no inputs) on demand and follows the
    system when its default output changes.

    The playback engine adds itself to `deviceManager` as an audio callback (the
    reference tone is mixed in by the engine) and listens to its change messages. The
    instance is a function-local static made on first use and destroyed at
    process exit; nobody owns it.

    An open device costs its own thread and the sound server's client a wake-up
    every few milliseconds, silent or not: the engine lets it go when nothing
    has been heard for a while (release) and the next ensureOpen opens it
    again. Closing and opening again take the sound server some 10 ms, so both
    run on a job thread of their own, one job at a time: while one runs, only
    that thread touches the device manager's device (the callback lock and the
    change listeners stay usable), and anything else that needs the device
    calls waitUntilSettled first. The very first open happens at once, or
    ahead of any play on the job thread too (openAhead).

    Message thread only: instance, ensureOpen, release, waitUntilSettled, close
    and the change callback. The device manager's audio thread calls the
    registered callbacks; the job thread calls audioDeviceAboutToStart. */
class AudioOutput : public juce::ChangeListener
{
public:
    static AudioOutput& instance();

    /** Opens the default output device if none is open yet; true when a device is
        running, or being opened again after a release. A second call while open
        only reports whether a device exists. */
    bool ensureOpen();

    /** Opens the default output on the job thread when none has been opened
        yet, so that a play to come finds it running: the device the framework
        opens first takes the sound server about a second before its sound is
        heard (the same device opened again later starts at once). A no-op once
        a device was opened, or let go. */
    void openAhead();

    /** Closes the device (on the job thread) until the next ensureOpen, which
        opens whatever the system then calls its default. The audio callbacks
        stay registered. */
    void release();

    /** Whether a device is open now or being opened (not let go, not closed). */
    bool isOpenNow() const noexcept { return isOpen; }

    /** Waits for a release or an opening under way to finish, so the caller
        may use the device manager's device. */
    void waitUntilSettled();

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
    /** The framework's full search for the default output; true when a device runs. */
    bool openDefault();
    /** Starts following the system's changes of its default output, once. */
    void followTheSystem();
    bool reopenDefault();
    void startJob (std::function<void()> job);
    bool jobRunning() const noexcept { return job.joinable() && !jobFinished.load(); }

    bool isOpen = false;
    bool isListening = false;
    bool wasReleased = false;

    std::thread job;
    std::atomic<bool> jobFinished{true};
    std::atomic<bool> reopenFailed{false};

    /** The device list and default name of the last failed switch: a default that
        cannot be opened is tried once per change of either, since every failed
        attempt itself sends a change message. */
    juce::String failedSwitchKey;

    JUCE_DECLARE_NON_COPYABLE (AudioOutput)
};

} // namespace tarnwick
