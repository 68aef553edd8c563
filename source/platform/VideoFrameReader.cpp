#include "platform/VideoFrameReader.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <mutex>

namespace tarnwick::platform
{
namespace
{
// A run of this many packets that fail to decode gives up for now: the caller
// may read on past the damage, or seek. Fewer are skipped, as damaged packets
// in otherwise good files are.
constexpr int maximumBadPacketsInARow = 64;

// Reads that fail in a row before the rest of the file counts as unreadable;
// fewer are skipped, as FFmpeg picks up again after damage.
constexpr int maximumReadErrorsInARow = 256;

constexpr AVRational tickBase{1, (int)VideoFrameReader::ticksPerSecond};

void silenceLibraryMessages()
{
    // The program keeps no log; the libraries would otherwise write to stderr.
    static std::once_flag once;
    std::call_once (once, [] { av_log_set_level (AV_LOG_QUIET); });
}

/** Containers that hold real video. The libraries also open text files, single
    pictures and sound files as "video", which the overlay must not show. */
bool isVideoContainer (const AVInputFormat* inputFormat)
{
    static const juce::StringArray accepted{"mov",    "mp4",  "matroska", "webm", "avi",
                                            "mpegts", "mpeg", "flv",      "asf"};

    if (inputFormat == nullptr || inputFormat->name == nullptr)
        return false;

    for (const auto& name : juce::StringArray::fromTokens (inputFormat->name, ",", {}))
        if (accepted.contains (name.trim()))
            return true;
    return false;
}

struct FFmpegFrame : VideoFrameReader::Frame
{
    FFmpegFrame() : picture (av_frame_alloc()) {}
    ~FFmpegFrame() override { av_frame_free (&picture); }

    AVFrame* picture;
};

class FFmpegVideoFrameReader : public VideoFrameReader
{
public:
    explicit FFmpegVideoFrameReader (const juce::String& pathToOpen) : path (pathToOpen)
    {
        silenceLibraryMessages();
    }

    ~FFmpegVideoFrameReader() override
    {
        firstAfterSeek.reset();
        sws_freeContext (scaler);
        av_frame_free (&decoded);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_close_input (&container);
    }

    bool open() override
    {
        packet = av_packet_alloc();
        decoded = av_frame_alloc();
        container = avformat_alloc_context();
        if (packet == nullptr || decoded == nullptr || container == nullptr)
            return false;

        container->interrupt_callback.callback = &FFmpegVideoFrameReader::shouldInterrupt;
        container->interrupt_callback.opaque = this;

        // On failure the context is freed and the pointer cleared.
        if (avformat_open_input (&container, path.toRawUTF8(), nullptr, nullptr) != 0)
            return false;
        if (!isVideoContainer (container->iformat) || avformat_find_stream_info (container, nullptr) < 0)
            return false;

        for (unsigned int i = 0; i < container->nb_streams; ++i)
        {
            const auto* candidate = container->streams[i];
            if (stream == nullptr && candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                (candidate->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
                stream = container->streams[i];
            else
                container->streams[i]->discard = AVDISCARD_ALL;
        }

        if (stream == nullptr || stream->codecpar->width <= 0 || stream->codecpar->height <= 0)
            return false;

        const auto* decoder = avcodec_find_decoder (stream->codecpar->codec_id);
        codec = decoder != nullptr ? avcodec_alloc_context3 (decoder) : nullptr;
        if (codec == nullptr || avcodec_parameters_to_context (codec, stream->codecpar) < 0)
            return false;

        codec->pkt_timebase = stream->time_base;
        codec->thread_count = 0; // as many as the machine has
        codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2 (codec, decoder, nullptr) < 0)
            return false;

        // The same origin as the decoded sound: the container's start, else the stream's.
        if (container->start_time != AV_NOPTS_VALUE)
            originTicks = av_rescale_q (container->start_time, AV_TIME_BASE_Q, tickBase);
        else if (stream->start_time != AV_NOPTS_VALUE)
            originTicks = av_rescale_q (stream->start_time, stream->time_base, tickBase);

        format.width = stream->codecpar->width;
        format.height = stream->codecpar->height;
        setPixelAspect (av_guess_sample_aspect_ratio (container, stream, nullptr));
        return true;
    }

    Format getFormat() const override { return format; }

    std::unique_ptr<Frame> readNextFrame() override
    {
        if (firstAfterSeek != nullptr)
            return std::move (firstAfterSeek);
        return decodeNextFrame();
    }

    bool reachedEnd() const override { return ended; }

    /** Seeks, and makes sure reading goes on from a frame at or before the time:
        files without an index (transport streams) may land after it, or between
        key frames, where nothing can be decoded; then it seeks further back. */
    bool seek (int64_t time) override
    {
        firstAfterSeek.reset();
        for (int64_t back = 0;; back = back == 0 ? ticksPerSecond : back * 2)
        {
            const auto target = time - back;
            const bool moved = seekTo (target);
            firstAfterSeek = decodeNextFrame();
            if (firstAfterSeek != nullptr && firstAfterSeek->time <= time)
                return true;
            if (target <= 0 || stopRequested.load())
                return moved && firstAfterSeek != nullptr;
        }
    }

    juce::Image convert (const Frame& frame) override
    {
        const auto* picture = static_cast<const FFmpegFrame&> (frame).picture;
        const int width = picture->width, height = picture->height;
        const auto pixelFormat = (AVPixelFormat)picture->format;
        if (width <= 0 || height <= 0 || pixelFormat == AV_PIX_FMT_NONE)
            return {};

        scaler = sws_getCachedContext (scaler, width, height, pixelFormat, width, height, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr)
            return {};
        describeColours (*picture);

        // The image's pixels are B, G, R, A bytes on this platform, as converted.
        juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            uint8_t* destination[4] = {pixels.data, nullptr, nullptr, nullptr};
            int destinationStride[4] = {pixels.lineStride, 0, 0, 0};
            if (sws_scale (scaler, picture->data, picture->linesize, 0, height, destination,
                           destinationStride) != height)
                return {};

            // A picture with transparency is shown opaque, as every other is.
            const auto* description = av_pix_fmt_desc_get (pixelFormat);
            if (description != nullptr && (description->flags & AV_PIX_FMT_FLAG_ALPHA) != 0)
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        pixels.getPixelPointer (x, y)[3] = 255;
        }
        return image;
    }

    void interrupt() override { stopRequested = true; }

private:
    std::unique_ptr<Frame> decodeNextFrame()
    {
        while (!stopRequested.load())
        {
            const int received = avcodec_receive_frame (codec, decoded);
            if (received == 0)
                return takeDecodedFrame();
            if (received == AVERROR_EOF)
            {
                ended = true;
                return nullptr;
            }
            if (received != AVERROR (EAGAIN))
                return nullptr; // a decoder that cannot go on

            if (const int read = av_read_frame (container, packet); read < 0)
            {
                // Damage: the next read picks up after it where the container
                // lets it. The end of the file, or damage it cannot get past:
                // let the decoder hand out what it holds back.
                if (read != AVERROR_EOF && !avio_feof (container->pb) &&
                    ++readErrorsInARow <= maximumReadErrorsInARow)
                    continue;

                if (avcodec_send_packet (codec, nullptr) < 0)
                {
                    ended = true;
                    return nullptr;
                }
                continue;
            }

            readErrorsInARow = 0;

            if (packet->stream_index == stream->index)
            {
                const int sent = avcodec_send_packet (codec, packet);
                badPacketsInARow = sent < 0 && sent != AVERROR (EAGAIN) ? badPacketsInARow + 1 : 0;
            }
            av_packet_unref (packet);

            if (badPacketsInARow >= maximumBadPacketsInARow)
            {
                badPacketsInARow = 0;
                return nullptr;
            }
        }
        return nullptr;
    }

    bool seekTo (int64_t time)
    {
        const auto target = av_rescale_q (time + originTicks, tickBase, stream->time_base);
        const bool moved = av_seek_frame (container, stream->index, target, AVSEEK_FLAG_BACKWARD) >= 0;

        // Also after a failed seek: the decoder may have been drained at the end.
        avcodec_flush_buffers (codec);
        lastTime = -1;
        ended = false;
        readErrorsInARow = 0;
        badPacketsInARow = 0;
        return moved;
    }

    static int shouldInterrupt (void* opaque)
    {
        return static_cast<FFmpegVideoFrameReader*> (opaque)->stopRequested.load() ? 1 : 0;
    }

    std::unique_ptr<Frame> takeDecodedFrame()
    {
        auto frame = std::make_unique<FFmpegFrame>();
        if (frame->picture == nullptr)
            return nullptr;

        auto stamp =
            decoded->best_effort_timestamp != AV_NOPTS_VALUE ? decoded->best_effort_timestamp : decoded->pts;
        if (stamp != AV_NOPTS_VALUE)
            frame->time = av_rescale_q (stamp, stream->time_base, tickBase) - originTicks;
        else
            frame->time = lastTime >= 0 ? lastTime + frameDurationTicks() : 0;
        lastTime = frame->time;

        format.width = decoded->width;
        format.height = decoded->height;
        setPixelAspect (av_guess_sample_aspect_ratio (container, stream, decoded));

        av_frame_move_ref (frame->picture, decoded);
        return frame;
    }

    int64_t frameDurationTicks() const
    {
        const auto rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        return rate.num > 0 && rate.den > 0 ? av_rescale (ticksPerSecond, rate.den, rate.num)
                                            : ticksPerSecond / 25;
    }

    void setPixelAspect (AVRational aspect)
    {
        const bool known = aspect.num > 0 && aspect.den > 0;
        format.pixelAspectNumerator = known ? aspect.num : 1;
        format.pixelAspectDenominator = known ? aspect.den : 1;
    }

    /** High-definition pictures use other colour equations than small ones, and
        some use the full range of values. */
    void describeColours (const AVFrame& picture)
    {
        int space = picture.colorspace;
        if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB || space == AVCOL_SPC_RESERVED)
            space = picture.height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;

        const int fullRange = picture.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const int* coefficients = sws_getCoefficients (space);
        sws_setColorspaceDetails (scaler, coefficients, fullRange, sws_getCoefficients (SWS_CS_DEFAULT), 1, 0,
                                  1 << 16, 1 << 16);
    }

    const juce::String path;
    std::atomic<bool> stopRequested{false};

    AVFormatContext* container = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    SwsContext* scaler = nullptr;

    std::unique_ptr<Frame> firstAfterSeek;
    int64_t originTicks = 0;
    int64_t lastTime = -1;
    int badPacketsInARow = 0;
    int readErrorsInARow = 0;
    bool ended = false;
    Format format;
};
} // namespace

std::unique_ptr<VideoFrameReader> VideoFrameReader::createForFile (const juce::String& path)
{
    return std::make_unique<FFmpegVideoFrameReader> (path);
}

} // namespace tarnwick::platform
