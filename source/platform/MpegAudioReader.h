#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tarnwick::platform
{
/** MPEG audio (MP3, and layers I and II) read from a juce::InputStream and
    decoded by FFmpeg, with sample-exact random access.

    Opening walks the frame headers once without decoding and keeps where each
    frame lies, so the length is known at once and any range can be read: a
    read away from the last one goes back a few frames (their bit reservoir and
    the filter bank's overlap), decodes from there and hands out exactly the
    samples a decode from the start would. Reading on from the last read
    decodes on, without going back. Bytes between frames that hold no frame are
    skipped; a frame the decoder refuses reads as silence, in its place.

    Decodes raw: the encoder's and the decoder's delay are in the samples, and
    the Xing or Info frame that may come first is no sound (getInfoFrame() hands
    it out for its gapless trim). Each reader is its own caller's, on any thread. */
class MpegAudioReader : public juce::AudioFormatReader
{
public:
    /** A reader of the stream from its current position, which takes the
        stream; nullptr, leaving the stream to the caller, where it yields no
        frame the decoder reads. */
    static std::unique_ptr<MpegAudioReader> open (juce::InputStream* stream);

    ~MpegAudioReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The bytes of the Xing or Info frame in front of the sound; empty where
        there is none. */
    const juce::MemoryBlock& getInfoFrame() const;

private:
    explicit MpegAudioReader (juce::InputStream* stream);

    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace tarnwick::platform
