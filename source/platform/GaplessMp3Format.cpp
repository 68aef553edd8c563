/*
 * Works out how many decoded samples at the start and end of an MP3 are not music, and hides them
 * behind a shorter view of the decoder. createReaderFor passes the info frame of the opened
 * MpegAudioReader to findTrim, which reads the delay, the padding and the frame count from it.
 * With a trim, the caller gets a subsection that owns the decoder; without one it gets the decoder
 * itself, so either way there is one reader to delete.
 */
#include "platform/GaplessMp3Format.h"

#include "platform/MpegAudioReader.h"

namespace tarnwick::platform
{
namespace
{
// What an MPEG audio layer III decoder's filter bank holds back.
constexpr int decoderDelay = 529;

uint32_t bigEndian32 (const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

struct FrameHeader
{
    bool mpeg1 = true;
    bool mono = false;
};

/** A layer III frame header at p, or nothing. */
std::optional<FrameHeader> frameHeaderAt (const uint8_t* p)
{
    // Eleven set bits mark the start of a frame. Four bytes must be readable at p, which the loop
    // condition in findTrim ensures.
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return std::nullopt;

    const auto version = (p[1] >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    const auto layer = (p[1] >> 1) & 3;   // 1: layer III
    const auto bitrate = p[2] >> 4;
    const auto rate = (p[2] >> 2) & 3;

    // Reserved versions and rates, other layers, and free-format or invalid bitrates are turned
    // down, so fewer chance runs of set bits pass for a frame.
    if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rate == 3)
        return std::nullopt;

    return FrameHeader{version == 3, (p[3] >> 6) == 3};
}
} // namespace

std::optional<GaplessMp3Format::Trim> GaplessMp3Format::findTrim (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    size_t at = 0;

    // An ID3v2 tag first: ten bytes, then its size in seven-bit bytes.
    if (numBytes >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3')
    {
        // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the search starts at 267, or at 277
        // when the flag for a ten-byte footer is set.
        const auto size = ((size_t)(bytes[6] & 0x7f) << 21) | ((size_t)(bytes[7] & 0x7f) << 14) |
                          ((size_t)(bytes[8] & 0x7f) << 7) | (size_t)(bytes[9] & 0x7f);
        at = 10 + size + ((bytes[5] & 0x10) != 0 ? 10 : 0);
    }

    // A tag that reaches past the data leaves at beyond the end, and nothing is found.
    for (; at + 4 <= numBytes; ++at)
    {
        const auto header = frameHeaderAt (bytes + at);

        if (!header)
            continue;

        // The Xing or Info tag follows the side information.
        const size_t sideInfo = header->mpeg1 ? (header->mono ? 17 : 32) : (header->mono ? 9 : 17);
        // In an MPEG 1 stereo frame the tag sits 4 + 32 = 36 bytes in. Only the first header found
        // is examined; without a tag there, the search ends.
        auto p = at + 4 + sideInfo;

        if (p + 8 > numBytes)
            return std::nullopt;

        const auto tag = bigEndian32 (bytes + p);

        if (tag != 0x58696e67 /* Xing */ && tag != 0x496e666f /* Info */)
            return std::nullopt;

        const auto flags = bigEndian32 (bytes + p + 4);
        p += 8;
        std::optional<juce::int64> frames;

        if ((flags & 1) != 0 && p + 4 <= numBytes)
            frames = (juce::int64)bigEndian32 (bytes + p);

        // A field takes up room only when its flag is set; all four together move p on by 112
        // bytes.
        p += ((flags & 1) != 0 ? 4 : 0) + ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) +
             ((flags & 8) != 0 ? 4 : 0);

        // The LAME extension: a nine-byte encoder name, then the delay and the
        // padding as two twelve-bit numbers 21 bytes on.
        if (p + 24 > numBytes)
            return std::nullopt;

        const juce::String encoder (reinterpret_cast<const char*> (bytes + p), 4);

        if (encoder != "LAME" && encoder != "Lavf" && encoder != "Lavc")
            return std::nullopt;

        // The bytes 24 03 e8 (hexadecimal) split into 240 and 3e8: a delay of 576 and a padding of
        // 1000.
        const auto delays = ((uint32_t)bytes[p + 21] << 16) | ((uint32_t)bytes[p + 22] << 8) | bytes[p + 23];
        const auto encoderDelay = (juce::int64) (delays >> 12);
        const auto padding = (juce::int64) (delays & 0xfff);
        const auto samplesPerFrame = header->mpeg1 ? 1152 : 576;

        Trim trim;
        trim.leading = encoderDelay + decoderDelay;

        // With those values, 100 MPEG 1 frames leave 115200 - 576 - 1000 = 113624 samples. Without
        // a frame count the length stays unset.
        if (frames && *frames > 0)
            trim.length = std::max ((juce::int64)0, *frames * samplesPerFrame - encoderDelay - padding);

        return trim;
    }

    return std::nullopt;
}

GaplessMp3Format::GaplessMp3Format() : juce::AudioFormat ("MP3 file", ".mp3")
{
}

juce::Array<int> GaplessMp3Format::getPossibleSampleRates()
{
    return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
}

juce::Array<int> GaplessMp3Format::getPossibleBitDepths()
{
    return {};
}

bool GaplessMp3Format::canDoStereo()
{
    return true;
}

bool GaplessMp3Format::canDoMono()
{
    return true;
}

bool GaplessMp3Format::isCompressed()
{
    return true;
}

juce::AudioFormatReader* GaplessMp3Format::createReaderFor (juce::InputStream* stream,
                                                            bool deleteStreamIfOpeningFails)
{
    auto reader = MpegAudioReader::open (stream);

    if (reader == nullptr)
    {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }

    const auto& info = reader->getInfoFrame();
    const auto trim = info.isEmpty() ? std::nullopt : findTrim (info.getData(), info.getSize());

    if (!trim)
        return reader.release();

    // The stated length is capped at what the decoder has after the leading samples, so the
    // subsection never reaches past its source.
    const auto available = std::max ((juce::int64)0, reader->lengthInSamples - trim->leading);
    const auto length = trim->length ? std::min (*trim->length, available) : available;
    return new juce::AudioSubsectionReader (reader.release(), trim->leading, length, true);
}

juce::AudioFormatWriter* GaplessMp3Format::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                            const juce::StringPairArray&, int)
{
    return nullptr;
}
} // namespace tarnwick::platform
