#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tarnwick::platform
{
/** Decodes the first audio stream of a media file (AAC, M4A, CAF, the sound of
    a video…) to 32-bit float at the stream's own sample rate and channel
    count, one piece at a time, so that a long file never sits in memory.

    The rate and channel count are those of the first decoded frame, not of
    the stream's description: an HE-AAC stream describes itself at half the
    rate it decodes to. Later frames that differ are converted to them.

    Time origin: frame 0 of the decoded sound is the start of the container's
    timeline (the earliest start time of its streams, as FFmpeg reports it
    after applying edit lists and the encoder delay it signals as samples to
    skip). When the first sound comes later than that, the gap is given as
    leading silence; sound stamped before it is dropped. A video decoder that
    shows a picture at (its time stamp − that same origin) therefore stays in
    step with the decoded sound.

    One thread at a time per object; objects on different threads decode
    independently. */
class AudioDecoder
{
public:
    enum class Status
    {
        ready,      // the first frame is decoded; sampleRate and channels are known
        unreadable, // the file could not be opened or its audio decoded
        noSound     // there is no audio stream, or it holds no sound at all
    };

    /** Opens the file and decodes up to its first frame of sound. */
    explicit AudioDecoder (const juce::String& path);
    ~AudioDecoder();

    Status getStatus() const noexcept;
    double getSampleRate() const noexcept;
    int getNumChannels() const noexcept;
    /** The container's length in seconds, for progress; 0 when unknown. */
    double getExpectedDuration() const noexcept;

    /** Decodes the next piece: returns how many frames are now in
        getChannelData() (valid until the next call), 0 at the end of the
        stream, or −1 when decoding failed before any sound came out.

        Damaged data is skipped where the container lets reading pick up again
        after it; where it does not, the sound ends there and wasCutShort says so. */
    int readNext();

    /** After the end: the file could not be read to its end (damage that
        reading could not get past, or less sound than the container promises). */
    bool wasCutShort() const noexcept;
    const float* const* getChannelData() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace tarnwick::platform
