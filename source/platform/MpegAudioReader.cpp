#include "platform/MpegAudioReader.h"

#include "platform/FfmpegMessages.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <optional>
#include <vector>

namespace tarnwick::platform
{
namespace
{
// How far back a layer III frame's main data may begin, in the frames before it.
constexpr int reservoirBytes = 511;

// The least of a frame that is not main data: the header, a checksum and the
// largest side information.
constexpr int frameOverheadBytes = 4 + 2 + 32;

// Frames tried at opening for one that decodes, before the stream counts as no sound.
constexpr int framesTriedAtOpening = 32;

// How far past its tags the first frame is looked for: further on, the bytes
// are something other than MPEG audio.
constexpr juce::int64 firstFrameSearchBytes = 1 << 20;

// The stream is read in pieces of this size.
constexpr int windowBytes = 1 << 16;

struct FrameHeader
{
    int version = 0; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    int layer = 0;
    int sampleRate = 0;
    int channels = 0;
    int bytes = 0;
    int samples = 0;

    bool isLike (const FrameHeader& other) const
    {
        return version == other.version && layer == other.layer && sampleRate == other.sampleRate &&
               channels == other.channels;
    }
};

/** The frame header in the four bytes at p, or nothing. Free-format frames,
    whose length no header states, are not taken. */
std::optional<FrameHeader> frameHeaderAt (const uint8_t* p)
{
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return std::nullopt;

    FrameHeader header;
    header.version = (p[1] >> 3) & 3;
    const auto layerBits = (p[1] >> 1) & 3;
    const auto bitrateIndex = p[2] >> 4;
    const auto rateIndex = (p[2] >> 2) & 3;

    if (header.version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    static const int kilobits[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int rates[3] = {44100, 48000, 32000};

    const auto lowRate = header.version != 3;
    const auto padding = (p[2] >> 1) & 1;
    header.layer = 4 - layerBits;
    header.sampleRate = rates[rateIndex] >> (header.version == 3 ? 0 : header.version == 2 ? 1 : 2);
    header.channels = (p[3] >> 6) == 3 ? 1 : 2;
    const auto bitrate = kilobits[lowRate ? 1 : 0][header.layer - 1][bitrateIndex] * 1000;

    if (header.layer == 1)
    {
        header.bytes = (12 * bitrate / header.sampleRate + padding) * 4;
        header.samples = 384;
    }
    else
    {
        const auto perSample = header.layer == 3 && lowRate ? 72 : 144;
        header.bytes = perSample * bitrate / header.sampleRate + padding;
        header.samples = header.layer == 3 && lowRate ? 576 : 1152;
    }

    return header;
}

/** The stream's bytes, read in large pieces and kept until a read leaves them. */
class StreamWindow
{
public:
    StreamWindow (juce::InputStream& s) : stream (s), bytes ((size_t)windowBytes) {}

    /** count bytes at position, or nullptr where the stream ends before them. */
    const uint8_t* at (juce::int64 position, int count)
    {
        if (position < 0 || count <= 0 || count > windowBytes)
            return nullptr;

        if (position < start || position + count > start + filled)
        {
            filled = 0;
            start = position;

            if (stream.setPosition (position))
                filled = std::max (0, stream.read (bytes.data(), windowBytes));
        }

        return position + count <= start + filled ? bytes.data() + (position - start) : nullptr;
    }

private:
    juce::InputStream& stream;
    std::vector<uint8_t> bytes;
    juce::int64 start = 0;
    juce::int64 filled = 0;
};

struct Frame
{
    juce::int64 position;
    int bytes;
};

/** Where the sound starts: past any ID3v2 tags in front of it. */
juce::int64 skipTags (StreamWindow& window, juce::int64 position)
{
    while (const auto* p = window.at (position, 10))
    {
        if (p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] == 0xff || p[4] == 0xff ||
            ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0)
            break;

        const auto size =
            ((juce::int64)p[6] << 21) | ((juce::int64)p[7] << 14) | ((juce::int64)p[8] << 7) | p[9];
        position += 10 + size + ((p[5] & 0x10) != 0 ? 10 : 0);
    }

    return position;
}

/** A Xing, Info or VBRI tag stands in the first frame in place of sound. */
bool holdsInfoTag (const uint8_t* frame, const FrameHeader& header)
{
    if (header.layer != 3)
        return false;

    const auto sideInfo =
        header.version == 3 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
    const auto tagAt = [&] (int offset, const char* tag)
    { return offset + 4 <= header.bytes && std::memcmp (frame + offset, tag, 4) == 0; };

    return tagAt (4 + sideInfo, "Xing") || tagAt (4 + sideInfo, "Info") || tagAt (4 + 32, "VBRI");
}

void copySamples (const AVFrame& decoded, int channel, float* destination, int count)
{
    const auto channels = decoded.ch_layout.nb_channels;
    const auto source = std::min (channel, channels - 1);
    const auto* planes = decoded.extended_data;

    switch (decoded.format)
    {
        case AV_SAMPLE_FMT_FLTP:
            std::memcpy (destination, planes[source], (size_t)count * sizeof (float));
            break;
        case AV_SAMPLE_FMT_FLT:
            for (int i = 0; i < count; ++i)
                destination[i] = reinterpret_cast<const float*> (planes[0])[i * channels + source];
            break;
        case AV_SAMPLE_FMT_S16P:
            for (int i = 0; i < count; ++i)
                destination[i] = reinterpret_cast<const int16_t*> (planes[source])[i] / 32768.0f;
            break;
        case AV_SAMPLE_FMT_S16:
            for (int i = 0; i < count; ++i)
                destination[i] =
                    reinterpret_cast<const int16_t*> (planes[0])[i * channels + source] / 32768.0f;
            break;
        case AV_SAMPLE_FMT_S32P:
            for (int i = 0; i < count; ++i)
                destination[i] = (float)(reinterpret_cast<const int32_t*> (planes[source])[i] / 2147483648.0);
            break;
        default:
            std::fill (destination, destination + count, 0.0f);
            break;
    }
}
} // namespace

struct MpegAudioReader::Impl
{
    explicit Impl (juce::InputStream& stream) : window (stream) {}

    ~Impl()
    {
        av_frame_free (&decoded);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
    }

    /** Walks the frames from position; false where none is found. */
    bool indexFrames (juce::int64 position)
    {
        position = skipTags (window, position);
        const auto searchEnd = position + firstFrameSearchBytes;
        juce::int64 expected = -1;

        while (const auto* p = window.at (position, 4))
        {
            const auto found = format.layer != 0;

            if (!found && position > searchEnd)
                break;

            const auto header = frameHeaderAt (p);
            const auto fits = header && (!found || header->isLike (format));

            // A frame right after the last one is taken as it stands; one found
            // after bytes that were no frame only where the next follows it.
            if (fits && (position == expected || isFollowed (position, *header)))
            {
                const auto* bytes = window.at (position, header->bytes);

                if (bytes == nullptr)
                    break; // cut short at the end

                if (!found)
                    format = *header;

                if (!found && holdsInfoTag (bytes, *header))
                    infoFrame.append (bytes, (size_t)header->bytes);
                else
                    frames.push_back ({position, header->bytes});

                position += header->bytes;
                expected = position;
                continue;
            }

            ++position;
        }

        return !frames.empty();
    }

    bool isFollowed (juce::int64 position, const FrameHeader& header)
    {
        const auto next = position + header.bytes;

        if (const auto* p = window.at (next, 4))
        {
            const auto following = frameHeaderAt (p);
            return following && following->isLike (header);
        }

        // The last frame of the stream.
        return window.at (position, header.bytes) != nullptr;
    }

    bool openDecoder()
    {
        static const char* const names[] = {"mp1float", "mp2float", "mp3float"};
        static const AVCodecID ids[] = {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3};
        const auto* decoder = avcodec_find_decoder_by_name (names[format.layer - 1]);

        if (decoder == nullptr)
            decoder = avcodec_find_decoder (ids[format.layer - 1]);

        packet = av_packet_alloc();
        decoded = av_frame_alloc();

        if (decoder == nullptr || packet == nullptr || decoded == nullptr ||
            (codec = avcodec_alloc_context3 (decoder)) == nullptr)
            return false;

        codec->thread_count = 1;
        return avcodec_open2 (codec, decoder, nullptr) >= 0;
    }

    /** Whether one of the first frames decodes: a stream of frames the decoder
        refuses throughout is no sound. */
    bool decodesSound()
    {
        auto found = false;

        for (size_t i = 0; i < frames.size() && i < (size_t)framesTriedAtOpening && !found; ++i)
            found = decode (i) > 0;

        restart();
        return found;
    }

    void restart()
    {
        avcodec_flush_buffers (codec);
        nextFrame = 0;
        frameInBuffer = -1;
    }

    /** Decodes frame `index` into `buffer`, padded with silence or cut to one
        frame's samples; the samples the decoder gave. */
    int decode (size_t index)
    {
        buffer.clear();
        frameInBuffer = -1;
        int written = 0;
        const auto& frame = frames[index];
        const auto* bytes = window.at (frame.position, frame.bytes);

        av_packet_unref (packet);

        if (bytes != nullptr && av_new_packet (packet, frame.bytes) == 0)
        {
            std::memcpy (packet->data, bytes, (size_t)frame.bytes);

            if (avcodec_send_packet (codec, packet) == 0)
            {
                while (avcodec_receive_frame (codec, decoded) == 0)
                {
                    const auto count = std::min (decoded->nb_samples, format.samples - written);

                    if (count > 0 && decoded->ch_layout.nb_channels > 0)
                        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                            copySamples (*decoded, channel, buffer.getWritePointer (channel, written), count);

                    written += std::max (0, count);
                    av_frame_unref (decoded);
                }
            }
        }

        frameInBuffer = (juce::int64)index;
        nextFrame = index + 1;
        return written;
    }

    /** The first frame to decode so that frame `index` comes out as it does in
        a decode from the start: the frame before it must, for the filter bank's
        overlap, and so must the bit reservoir that frame draws on. */
    size_t warmUpStart (size_t index) const
    {
        if (index == 0)
            return 0;

        auto from = index - 1;
        int reservoir = 0;

        while (from > 0 && (reservoir < reservoirBytes || index - from < 3))
        {
            --from;
            reservoir += std::max (0, frames[from].bytes - frameOverheadBytes);
        }

        return from;
    }

    void load (size_t index)
    {
        if ((juce::int64)index == frameInBuffer)
            return;

        // Decoding on from where the last read stopped gives what a decode
        // from the start gives; anywhere else starts afresh a few frames back.
        if (const auto from = warmUpStart (index); nextFrame > index || nextFrame < from)
        {
            avcodec_flush_buffers (codec);
            nextFrame = from;
        }

        while (nextFrame < index)
            decode (nextFrame);

        decode (index);
    }

    StreamWindow window;
    FrameHeader format;
    std::vector<Frame> frames;
    juce::MemoryBlock infoFrame;

    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;

    juce::AudioBuffer<float> buffer;
    juce::int64 frameInBuffer = -1;
    size_t nextFrame = 0;
};

MpegAudioReader::MpegAudioReader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, "MP3 file"), impl (std::make_unique<Impl> (*stream))
{
}

MpegAudioReader::~MpegAudioReader() = default;

std::unique_ptr<MpegAudioReader> MpegAudioReader::open (juce::InputStream* stream)
{
    if (stream == nullptr)
        return nullptr;

    silenceFfmpegMessages();
    std::unique_ptr<MpegAudioReader> reader (new MpegAudioReader (stream));
    auto& impl = *reader->impl;

    if (!impl.indexFrames (stream->getPosition()) || !impl.openDecoder())
    {
        reader->input = nullptr;
        return nullptr;
    }

    reader->sampleRate = impl.format.sampleRate;
    reader->numChannels = (unsigned int)impl.format.channels;
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    reader->lengthInSamples = (juce::int64)impl.frames.size() * impl.format.samples;
    impl.buffer.setSize (impl.format.channels, impl.format.samples);

    if (!impl.decodesSound())
    {
        reader->input = nullptr;
        return nullptr;
    }

    return reader;
}

const juce::MemoryBlock& MpegAudioReader::getInfoFrame() const
{
    return impl->infoFrame;
}

bool MpegAudioReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    while (numSamples > 0)
    {
        auto count = numSamples;
        const float* const* source = nullptr;
        int within = 0;

        if (startSampleInFile >= 0)
        {
            const auto index = (size_t)(startSampleInFile / impl->format.samples);
            within = (int)(startSampleInFile - (juce::int64)index * impl->format.samples);
            count = std::min (count, impl->format.samples - within);
            impl->load (index);
            source = impl->buffer.getArrayOfReadPointers();
        }
        else
        {
            count = (int)std::min ((juce::int64)count, -startSampleInFile);
        }

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            auto* destination = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;

            if (source != nullptr && channel < (int)numChannels)
                std::memcpy (destination, source[channel] + within, (size_t)count * sizeof (float));
            else
                std::fill (destination, destination + count, 0.0f);
        }

        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
    }

    return true;
}
} // namespace tarnwick::platform
