#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace tarnwick::platform
{
/** MP3 read as other players read it: frame 0 is the first real sample and the
    padding at the end is gone. Decoded raw, an MP3 starts with the encoder's
    delay and the decoder's (1105 samples for a usual LAME file) and ends with
    padding after the last, so every note, loop and marker on an MP3 would sit
    25 ms late. The encoder states both in the file's LAME header (also written
    by FFmpeg), which is honoured here; a file without one reads raw, as FFmpeg
    reads it. The frames are decoded by FFmpeg (see MpegAudioReader).

    Registered in the shared format manager in place of the framework's MP3
    format; any thread, as every reader is its caller's own. */
class GaplessMp3Format : public juce::AudioFormat
{
public:
    GaplessMp3Format();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream,
                                              bool deleteStreamIfOpeningFails) override;

    /** None: MP3 is only read. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;

    /** What the LAME header says: the samples to drop at the start (the
        encoder's delay plus the decoder's) and how many real samples follow. */
    struct Trim
    {
        juce::int64 leading = 0;
        std::optional<juce::int64> length;
    };

    /** The trim the file's first bytes call for; nothing without a LAME header. */
    static std::optional<Trim> findTrim (const void* data, size_t numBytes);
};
} // namespace tarnwick::platform
