#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>

namespace tarnwick::platform
{
/** Captures what a playback device plays, through the sound server's monitor of
    that device, as interleaved 32-bit float samples at the device's own rate and
    channel count.

    Only that device: when it goes away or is suspended, capturing ends rather
    than letting the server move the stream to another source, which on a
    desktop is the microphone.

    One thread at a time uses it: the recorder opens and starts it on the message
    thread, its capture thread then waits for and takes packets, and the message
    thread closes it after that thread has ended. Only wakeUp may be called from
    another thread while the capture thread waits. */
class LoopbackCapture
{
public:
    enum class Failure
    {
        none,
        serverUnreachable,  // no sound server answered in time
        noPlaybackDevice,   // the server has no default playback device
        deviceUnavailable,  // the named device does not exist or cannot be asked
        formatUnreadable,   // the device reports no usable rate or channels
        captureUnavailable, // the capture stream could not be set up
    };

    /** A run of captured frames, valid until release. Data is null for a hole in
        the stream, which stands for silence. */
    struct Packet
    {
        const float* data = nullptr;
        int frames = 0;
    };

    /** Connects to the server (an empty name: the session's server, never started
        on demand) and prepares a paused capture of the device (an empty name: the
        server's default playback device). Null with the reason on failure. */
    static std::unique_ptr<LoopbackCapture> open (const juce::String& server, const juce::String& device,
                                                  Failure& failure);

    ~LoopbackCapture();

    double getSampleRate() const noexcept { return sampleRate; }
    int getChannels() const noexcept { return channels; }

    /** Where the front-left and front-right channels sit in a captured frame:
        0 and 1 for stereo, both 0 for mono, found by name on wider devices,
        whose order varies. */
    std::pair<int, int> getFrontChannels() const noexcept { return frontChannels; }

    /** Lets the stream run. False when the server refuses. */
    bool start();

    /** Capture thread: the next packet, or one of 0 frames when none is waiting.
        False when the stream or the connection has failed. */
    bool nextPacket (Packet& packet);

    /** Capture thread: gives back the packet last taken. */
    void releasePacket();

    /** Capture thread: waits up to timeoutMs for more sound or a wakeUp. False
        when the stream or the connection has failed. */
    bool waitForData (int timeoutMs);

    /** Any thread: ends a wait at once. */
    void wakeUp();

    /** Why capturing ended, once nextPacket or waitForData said it failed. */
    enum class Loss
    {
        none,
        deviceGone, // the device was removed, suspended or another took its place
        serverGone, // the sound server stopped answering
    };
    Loss getLoss() const;

    struct Connection;

private:
    LoopbackCapture (std::unique_ptr<Connection>, double sampleRate, int channels, std::pair<int, int> front);

    std::unique_ptr<Connection> connection;
    double sampleRate;
    int channels;
    std::pair<int, int> frontChannels;
    bool packetTaken = false;

    JUCE_DECLARE_NON_COPYABLE (LoopbackCapture)
};

} // namespace tarnwick::platform
