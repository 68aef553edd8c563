#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>

namespace tarnwick::platform
{
/** Reads the pictures of one video file in order, one decoded frame at a time,
    and turns a chosen frame into an image. The video decoder's thread drives it;
    tests and benchmarks stand in readers of their own.

    Times are in ticks of 100 ns from the start of the container's timeline (the
    earliest start time of its streams), the origin the sound decoded from the
    same file uses, so picture and sound stay in step.

    One thread at a time, except interrupt, which any thread may call. */
class VideoFrameReader
{
public:
    static constexpr int64_t ticksPerSecond = 10000000;

    /** The displayed picture: its size in pixels and the shape of one pixel. */
    struct Format
    {
        int width = 0;
        int height = 0;
        int pixelAspectNumerator = 1;
        int pixelAspectDenominator = 1;
    };

    /** One decoded picture, not yet converted. */
    class Frame
    {
    public:
        virtual ~Frame() = default;
        int64_t time = 0;
    };

    virtual ~VideoFrameReader() = default;

    /** Opens the file and its first video stream that is not cover art. False
        when the file is not a video that can be shown. */
    virtual bool open() = 0;

    /** The format of the frames read last (after open: as the file describes it). */
    virtual Format getFormat() const = 0;

    /** Decodes the next frame; null at the end of the stream, after a failure,
        or when interrupted. */
    virtual std::unique_ptr<Frame> readNextFrame() = 0;

    /** After readNextFrame gave nothing: true at the end of the stream; false
        after damage that decoding could not get through, where reading on or
        a seek may find frames again, or after an interrupt. */
    virtual bool reachedEnd() const { return true; }

    /** Moves to the key frame at or before the time, so that reading goes on
        from there. */
    virtual bool seek (int64_t time) = 0;

    /** The frame as an opaque ARGB image of the frame's displayed size; a null
        image when it cannot be converted. */
    virtual juce::Image convert (const Frame& frame) = 0;

    /** Makes a running or later open, read or seek give up soon. */
    virtual void interrupt() = 0;

    /** A reader for the file, decoding with the system's media libraries. Opens
        nothing yet. */
    static std::unique_ptr<VideoFrameReader> createForFile (const juce::String& path);
};

} // namespace tarnwick::platform
