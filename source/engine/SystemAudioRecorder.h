#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace tarnwick
{
/** Records whatever the computer plays through its default playback device into a
    temporary 32-bit WAV file, so that the player model can turn it into a track.

    Leading silence is left out: writing begins with the first sample above 0.004.
    Pauses in the played sound are kept as silence, so the recording follows real
    time. At most 1200 s are written (the limit of the player model). When the
    device goes away or a write to the disk fails, the recording ends by itself
    and keeps what was written; stop then says why. The header's lengths are
    brought up to date every two seconds, and mended after a failed write.

    The player model owns one recorder and calls every operation on the message
    thread. A capture thread ("wasapi loopback capture") reads the sound and a disk
    thread ("recorder disk writer") writes the file. */
class SystemAudioRecorder
{
public:
    /** Where to record from and the recorder's limits. Empty names mean the
        system's own choice (the session's sound server, its default playback
        device); tests name a server and a device of their own, a shorter limit
        and a clock of their own. */
    struct Options
    {
        juce::String server;
        juce::String device;
        double maximumSeconds = 1200.0;

        /** Seconds on a steady clock; empty for the system's. */
        std::function<double()> clock;
    };

    SystemAudioRecorder();
    explicit SystemAudioRecorder (Options options);

    /** Cancels any running recording and deletes its file. */
    ~SystemAudioRecorder();

    /** Begins recording. True when recording (also when already recording);
        otherwise false with a message for the user in error. */
    bool start (juce::String& error);

    /** Ends the recording and finishes its file, which the caller then owns; an
        empty file when nothing was recording. */
    juce::File stop();

    /** As stop; problem receives, for the user, why the recording ended before
        it was stopped or could not be written in full (its file then holds
        what was written), and stays empty when all went well. */
    juce::File stop (juce::String& problem);

    /** Ends any recording and deletes its file. */
    void cancel();

    bool isRecording() const;

    /** True when the recording ended by itself, still to be stopped: the
        playback device went away or the disk took no more. getEndMessage says
        which, for the user. */
    bool hasEndedByItself() const;
    juce::String getEndMessage() const;

    /** After stop: true when the disk took no more sound, so the recording
        ended there; stop's problem then says so and when. */
    bool wasStoppedByFullDisk() const;

    /** True once a sample above the threshold of hearing has arrived. */
    bool hasHeardAudio() const;

    /** Seconds written to the file so far. */
    double getElapsedSeconds() const;

    /** Peak magnitude of the last block written, not clamped; 0 until sound is
        heard and while silence is being filled in. */
    float getLevel() const;

    /** Fills mins and maxs with the newest points of the level history (one point
        per 0.043 s, the mean of the channels), oldest first. Returns their number,
        at most maxCount. */
    int getHistory (std::vector<float>& mins, std::vector<float>& maxs, int maxCount) const;

    /** Whether this system can record what it plays. */
    static bool isSupported() { return true; }

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SystemAudioRecorder)
};

} // namespace tarnwick
