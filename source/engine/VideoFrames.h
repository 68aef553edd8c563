#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tarnwick
{
namespace platform
{
class VideoFrameReader;
}

/** The picture of a video file at the player's position: the owner asks for
    the frame at a media time and picks up the newest decoded picture.

    Each video overlay owns one for its file and calls every operation on the
    message thread; the decoding runs on a thread of its own ("Tarnwick video"),
    which ends when the object goes. Media time 0 is the start of the file's
    timeline, the same origin as the sound decoded from the file on import.

    Deleting a decoder waits for its thread to end, which a read from a slow
    disk can hold up: the message thread hands its decoders to a thread of its
    own to delete. */
class VideoFrames
{
public:
    enum State
    {
        loading = 0,
        ready = 1,
        failed = 2 // the file cannot be shown; final
    };

    virtual ~VideoFrames() = default;

    /** loading, ready or failed. */
    virtual int getState() const = 0;

    /** Width / height of the displayed picture; 16 / 9 until the format is known. */
    virtual double getAspectRatio() const = 0;

    /** Asks for the frame at that media time in seconds (negative and NaN: 0). */
    virtual void requestTime (double seconds) = 0;

    /** The newest decoded picture (a null image before the first) and its serial
        number, which grows with every new picture. */
    virtual juce::Image getLatestFrame (int& serial) = 0;

    /** A decoder for the file, already decoding; null unless the file exists
        (an empty path, a folder and a missing file give null). */
    static std::unique_ptr<VideoFrames> create (const juce::File& video);

    /** A decoder for the path without looking at the file first: it starts in
        the loading state and its thread is already running. An unusable file
        moves it to the failed state. */
    static std::unique_ptr<VideoFrames> open (const juce::String& path);

    /** A decoder reading from the given reader (tests and benchmarks). */
    static std::unique_ptr<VideoFrames> open (std::unique_ptr<platform::VideoFrameReader> reader);
};

} // namespace tarnwick
