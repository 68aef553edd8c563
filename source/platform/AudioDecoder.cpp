#include "platform/AudioDecoder.h"

#include "platform/FfmpegMessages.h"

#include <juce_audio_basics/juce_audio_basics.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <vector>

namespace tarnwick::platform
{
namespace
{
// Leading silence is handed out in pieces of this size, so a late first frame
// never needs a large buffer.
constexpr int silencePieceFrames = 8192;

// A run of this many packets that fail to decode ends the decode; fewer are
// skipped, as damaged packets in otherwise good files are.
constexpr int maximumBadPacketsInARow = 64;

// Reading stops when this many reads in a row fail: damage the container cannot
// find its way past. Fewer are skipped, as FFmpeg picks up again after them.
constexpr int maximumReadErrorsInARow = 256;

// Sound ending this much before the container's own duration counts as cut
// short, when the duration comes from the container rather than a guess.
constexpr double shortfallSeconds = 0.5;
} // namespace

struct AudioDecoder::Impl
{
    explicit Impl (const juce::String& path)
    {
        silenceFfmpegMessages();
        status = open (path);
    }

    ~Impl()
    {
        swr_free (&resampler);
        av_channel_layout_uninit (&resamplerInputLayout);
        av_channel_layout_uninit (&outputLayout);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
    }

    Status open (const juce::String& path)
    {
        packet = av_packet_alloc();
        frame = av_frame_alloc();

        if (packet == nullptr || frame == nullptr)
            return Status::unreadable;

        if (avformat_open_input (&format, path.toRawUTF8(), nullptr, nullptr) < 0)
            return Status::unreadable;

        if (avformat_find_stream_info (format, nullptr) < 0)
            return Status::unreadable;

        for (unsigned int i = 0; i < format->nb_streams && streamIndex < 0; ++i)
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                streamIndex = (int)i;

        if (streamIndex < 0)
            return Status::noSound;

        for (unsigned int i = 0; i < format->nb_streams; ++i)
            if ((int)i != streamIndex)
                format->streams[i]->discard = AVDISCARD_ALL;

        const auto* stream = format->streams[streamIndex];
        const auto* decoder = avcodec_find_decoder (stream->codecpar->codec_id);

        if (decoder == nullptr || (codec = avcodec_alloc_context3 (decoder)) == nullptr)
            return Status::unreadable;

        if (avcodec_parameters_to_context (codec, stream->codecpar) < 0)
            return Status::unreadable;

        // Lets the decoder move time stamps past the samples it is told to skip.
        codec->pkt_timebase = stream->time_base;

        if (avcodec_open2 (codec, decoder, nullptr) < 0)
            return Status::unreadable;

        const auto first = receiveFrame();

        if (first < 0)
            return Status::unreadable;

        if (first == 0)
            return Status::noSound;

        sampleRate = frame->sample_rate;
        channels = frame->ch_layout.nb_channels;

        if (sampleRate <= 0 || channels <= 0 || av_channel_layout_copy (&outputLayout, &frame->ch_layout) < 0)
            return Status::unreadable;

        pointers.resize ((size_t)channels);
        outputs.resize ((size_t)channels);
        expectedDuration = findExpectedDuration();
        placeOnTimeline();
        firstFramePending = true;
        return Status::ready;
    }

    double findExpectedDuration() const
    {
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            return (double)format->duration / AV_TIME_BASE;

        const auto* stream = format->streams[streamIndex];

        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            return (double)stream->duration * av_q2d (stream->time_base);

        return 0.0;
    }

    /** Pads or trims the start so that frame 0 is the container's start time. */
    void placeOnTimeline()
    {
        const auto* stream = format->streams[streamIndex];
        const auto stamp =
            frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;

        if (stamp == AV_NOPTS_VALUE)
            return;

        double origin = 0.0;

        if (format->start_time != AV_NOPTS_VALUE)
            origin = (double)format->start_time / AV_TIME_BASE;
        else if (stream->start_time != AV_NOPTS_VALUE)
            origin = (double)stream->start_time * av_q2d (stream->time_base);

        const auto offset = (double)stamp * av_q2d (stream->time_base) - origin;
        const auto offsetFrames = (juce::int64)std::llround (offset * sampleRate);

        // A gap longer than the whole file is a broken stamp, not silence.
        if (offsetFrames > 0 && (expectedDuration <= 0.0 || offset < expectedDuration))
            silenceFramesLeft = offsetFrames;
        else if (offsetFrames < 0)
            framesToDrop = -offsetFrames;
    }

    /** 1 when `frame` holds a new frame, 0 at the end of the stream, −1 on failure. */
    int receiveFrame()
    {
        for (;;)
        {
            const auto received = avcodec_receive_frame (codec, frame);

            if (received == 0)
            {
                badPacketsInARow = 0;
                return 1;
            }

            if (received == AVERROR_EOF)
                return 0;

            if (received != AVERROR (EAGAIN) && ++badPacketsInARow > maximumBadPacketsInARow)
                return giveUp();

            if (received != AVERROR (EAGAIN))
                continue;

            if (inputEnded)
                return 0;

            if (const auto read = av_read_frame (format, packet); read < 0)
            {
                // Damage: FFmpeg picks up after it on the next read where the
                // container lets it; the end, or damage it cannot get past,
                // ends the input, and the decoder hands out what it holds.
                if (read != AVERROR_EOF && !avio_feof (format->pb) &&
                    ++readErrorsInARow <= maximumReadErrorsInARow)
                    continue;

                cutShort = cutShort || read != AVERROR_EOF;
                inputEnded = true;
                avcodec_send_packet (codec, nullptr);
                continue;
            }

            readErrorsInARow = 0;

            if (packet->stream_index == streamIndex && avcodec_send_packet (codec, packet) < 0 &&
                ++badPacketsInARow > maximumBadPacketsInARow)
            {
                av_packet_unref (packet);
                return giveUp();
            }

            av_packet_unref (packet);
        }
    }

    /** Undecodable data that goes on and on: the sound ends there, unless
        none came out at all. */
    int giveUp()
    {
        if (framesDecoded == 0)
            return -1;

        cutShort = true;
        return 0;
    }

    /** At the end: less sound than a container that knows its length promised. */
    void checkForShortfall()
    {
        if (cutShort || expectedDuration <= 0.0 || sampleRate <= 0 ||
            av_fmt_ctx_get_duration_estimation_method (format) == AVFMT_DURATION_FROM_BITRATE)
            return;

        const auto decoded = (double)(framesDecoded + silenceGiven) / sampleRate;
        cutShort = decoded < expectedDuration - std::max (shortfallSeconds, expectedDuration * 0.01);
    }

    /** The frames a sample-rate conversion still holds, once the input ended. */
    int flushConverter()
    {
        if (resampler == nullptr || converterFlushed)
            return 0;

        converterFlushed = true;
        const auto capacity = swr_get_out_samples (resampler, 0);

        if (capacity <= 0)
            return 0;

        converted.setSize (channels, capacity, false, false, true);
        for (int c = 0; c < channels; ++c)
            outputs[(size_t)c] = reinterpret_cast<uint8_t*> (converted.getWritePointer (c));

        const auto made = swr_convert (resampler, outputs.data(), capacity, nullptr, 0);

        for (int c = 0; c < channels; ++c)
            pointers[(size_t)c] = converted.getReadPointer (c);

        return std::max (0, made);
    }

    /** Points `pointers` at the frame's sound as planar float at the first
        frame's rate and channels; returns the number of frames, −1 on failure. */
    int convertFrame()
    {
        const bool alreadyInShape = frame->format == AV_SAMPLE_FMT_FLTP && frame->sample_rate == sampleRate &&
                                    av_channel_layout_compare (&frame->ch_layout, &outputLayout) == 0;

        if (alreadyInShape && resampler == nullptr)
        {
            for (int c = 0; c < channels; ++c)
                pointers[(size_t)c] = reinterpret_cast<const float*> (frame->extended_data[c]);

            return frame->nb_samples;
        }

        if (!resamplerMatches())
        {
            swr_free (&resampler);

            if (swr_alloc_set_opts2 (&resampler, &outputLayout, AV_SAMPLE_FMT_FLTP, sampleRate,
                                     &frame->ch_layout, (AVSampleFormat)frame->format, frame->sample_rate, 0,
                                     nullptr) < 0 ||
                swr_init (resampler) < 0)
                return -1;

            resamplerInputFormat = frame->format;
            resamplerInputRate = frame->sample_rate;
            av_channel_layout_uninit (&resamplerInputLayout);
            av_channel_layout_copy (&resamplerInputLayout, &frame->ch_layout);
        }

        const auto capacity = swr_get_out_samples (resampler, frame->nb_samples);

        if (capacity < 0)
            return -1;

        converted.setSize (channels, juce::jmax (1, capacity), false, false, true);
        for (int c = 0; c < channels; ++c)
            outputs[(size_t)c] = reinterpret_cast<uint8_t*> (converted.getWritePointer (c));

        const auto made = swr_convert (resampler, outputs.data(), capacity,
                                       const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);

        for (int c = 0; c < channels; ++c)
            pointers[(size_t)c] = converted.getReadPointer (c);

        return made;
    }

    bool resamplerMatches() const
    {
        return resampler != nullptr && resamplerInputFormat == frame->format &&
               resamplerInputRate == frame->sample_rate &&
               av_channel_layout_compare (&resamplerInputLayout, &frame->ch_layout) == 0;
    }

    int readNext()
    {
        if (status != Status::ready)
            return -1;

        if (silenceFramesLeft > 0)
        {
            const auto count = (int)juce::jmin<juce::int64> (silenceFramesLeft, silencePieceFrames);
            converted.setSize (channels, count, false, false, true);
            converted.clear();

            for (int c = 0; c < channels; ++c)
                pointers[(size_t)c] = converted.getReadPointer (c);

            silenceFramesLeft -= count;
            silenceGiven += count;
            return count;
        }

        for (;;)
        {
            auto count = 0;

            if (firstFramePending)
            {
                firstFramePending = false;
                count = convertFrame();
            }
            else if (const auto received = receiveFrame(); received < 0)
            {
                return received;
            }
            else if (received == 0)
            {
                count = flushConverter();

                if (count == 0)
                {
                    checkForShortfall();
                    return 0;
                }
            }
            else
            {
                count = convertFrame();
            }

            if (count < 0)
                return -1;

            if (framesToDrop > 0)
            {
                const auto dropped = (int)juce::jmin<juce::int64> (framesToDrop, count);
                framesToDrop -= dropped;
                count -= dropped;

                for (auto& pointer : pointers)
                    pointer += dropped;
            }

            if (count > 0)
            {
                framesDecoded += count;
                return count;
            }
        }
    }

    Status status = Status::unreadable;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    int resamplerInputFormat = -1;
    int resamplerInputRate = 0;
    AVChannelLayout resamplerInputLayout{};
    AVChannelLayout outputLayout{};
    int streamIndex = -1;
    int sampleRate = 0;
    int channels = 0;
    double expectedDuration = 0.0;
    juce::int64 silenceFramesLeft = 0;
    juce::int64 framesToDrop = 0;
    bool firstFramePending = false;
    bool inputEnded = false;
    bool converterFlushed = false;
    bool cutShort = false;
    int badPacketsInARow = 0;
    int readErrorsInARow = 0;
    juce::int64 framesDecoded = 0; // sound, leading silence not counted
    juce::int64 silenceGiven = 0;
    juce::AudioBuffer<float> converted;
    std::vector<const float*> pointers;
    std::vector<uint8_t*> outputs;
};

AudioDecoder::AudioDecoder (const juce::String& path) : impl (std::make_unique<Impl> (path))
{
}
AudioDecoder::~AudioDecoder() = default;

AudioDecoder::Status AudioDecoder::getStatus() const noexcept
{
    return impl->status;
}
double AudioDecoder::getSampleRate() const noexcept
{
    return impl->sampleRate;
}
int AudioDecoder::getNumChannels() const noexcept
{
    return impl->channels;
}
double AudioDecoder::getExpectedDuration() const noexcept
{
    return impl->expectedDuration;
}
int AudioDecoder::readNext()
{
    return impl->readNext();
}
bool AudioDecoder::wasCutShort() const noexcept
{
    return impl->cutShort;
}
const float* const* AudioDecoder::getChannelData() const noexcept
{
    return impl->pointers.data();
}
} // namespace tarnwick::platform
