/*
 * Makes short clips with the ffmpeg command and checks the pictures VideoFrames gives for
 * requested times. The clips carry their own time as a grey level or a change from dark to bright,
 * so a test can read from a pixel which moment it was shown. Opening and decoding do not finish
 * within the call: tests ask for a time and then poll the state or the latest frame until a limit.
 * One test compares the picture's clock with that of AudioDecoder, and others feed files without
 * real video or with damaged bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/VideoFrames.h"
#include "platform/AudioDecoder.h"
#include "platform/VideoFrameReader.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <functional>
#include <thread>

namespace tarnwick
{
namespace
{
using namespace std::chrono_literals;

// Started with no stream flags, so the version text is not collected. A missing command, a timeout
// or a nonzero exit code each count as no ffmpeg.
bool hasFfmpeg()
{
    juce::ChildProcess probe;
    return probe.start ("ffmpeg -version", 0) && probe.waitForProcessToFinish (10000) &&
           probe.getExitCode() == 0;
}

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in the test
// body and before the first fixture is made.
#define SKIP_WITHOUT_FFMPEG()                                                                                \
    if (!hasFfmpeg())                                                                                        \
    GTEST_SKIP() << "the ffmpeg command makes these fixtures"

/** Runs the ffmpeg command with the arguments; the output file, or an invalid one. */
juce::File runFfmpeg (const juce::StringArray& arguments, const juce::File& output)
{
    juce::StringArray command{"ffmpeg", "-v", "error", "-y"};
    command.addArray (arguments);
    command.add (output.getFullPathName());
    juce::ChildProcess process;
    if (!process.start (command, juce::ChildProcess::wantStdErr))
        return {};
    // Reading to the end comes before waiting: a child that fills the pipe while nobody reads it
    // would block and not finish.
    const auto messages = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    // A failed run marks the test as failed but does not stop it; the output path is still
    // returned.
    EXPECT_EQ (process.getExitCode(), 0u) << messages;
    return output;
}

/** A clip whose grey level tells the whole second it shows: 16 + 18 × second
    on the video scale, up to 11 s. */
juce::File secondsClip (const juce::File& output, double seconds, const juce::StringArray& extra = {})
{
    // At 25 frames a second, 50 frames between key frames are 2 s. A request such as 7.2 s
    // therefore falls between key frames and needs the ones decoded before it.
    juce::StringArray arguments{"-f",
                                "lavfi",
                                "-i",
                                "color=c=black:s=320x240:r=25:d=" + juce::String (seconds) +
                                    ",geq=lum='16+18*floor(T)':cb=128:cr=128",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-g",
                                "50",
                                "-pix_fmt",
                                "yuv420p"};
    arguments.addArray (extra);
    return runFfmpeg (arguments, output);
}

int secondShown (const juce::Image& picture)
{
    const auto grey = picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 2).getGreen();
    // Undoes the stretch from the video scale (16 to 235) to 0 to 255. Second 5 is coded as 16 +
    // 90 = 106 and shows as grey 105; 105 × 219 / 255 / 18 is 5.01, which rounds to 5.
    return juce::roundToInt (grey * 219.0 / 255.0 / 18.0);
}

// The condition is tried before the clock, so it runs at least once. The wait sleeps without
// running a message loop, so pictures have to arrive without one.
bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit = 10000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (5ms);
    }
    return true;
}

/** Asks for a time and waits for the picture of that second. */
::testing::AssertionResult showsSecond (VideoFrames& frames, double request, int expectedSecond)
{
    frames.requestTime (request);
    // Earlier pictures may still be up after the request, so a wrong second only means polling on.
    // The last value seen, or -1 for no picture, goes into the failure text.
    int serial = 0, shown = -1;
    const bool found = waitFor (
        [&]
        {
            const auto picture = frames.getLatestFrame (serial);
            shown = picture.isNull() ? -1 : secondShown (picture);
            return shown == expectedSecond;
        });
    if (found)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at " << request << " s the picture shows second " << shown << ", not " << expectedSecond;
}

// The expected aspect is width / height times the pixel aspect. For the anamorphic clip that is
// 1440 / 1080 × 4 / 3 = 16 / 9, the same as for 1920 × 1080 with square pixels.
struct ClipCase
{
    const char* name;
    int width, height;
    const char* pixelAspect;
    double aspect;
};

class VideoFileShapes : public testing::TestWithParam<ClipCase>
{
};

TEST_P (VideoFileShapes, showsTheWholePictureInItsColoursAtItsDisplayedShape)
{
    SKIP_WITHOUT_FFMPEG();
    const auto clipCase = GetParam();
    test::TemporaryFolder folder;
    const auto clip = runFfmpeg (
        {"-f", "lavfi", "-i",
         "color=c=red:r=25:d=0.4:s=" + juce::String (clipCase.width) + "x" + juce::String (clipCase.height),
         "-vf", juce::String ("setsar=") + clipCase.pixelAspect, "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p"},
        folder.child (clipCase.name));

    auto frames = VideoFrames::create (clip);
    ASSERT_NE (frames, nullptr);
    // Waits for the end of loading and not for ready, so that a failed file is reported at once by
    // the next check and not after the full limit.
    ASSERT_TRUE (waitFor ([&] { return frames->getState() != VideoFrames::loading; }));
    ASSERT_EQ (frames->getState(), VideoFrames::ready);
    EXPECT_NEAR (frames->getAspectRatio(), clipCase.aspect, 1.0e-9);

    int serial = 0;
    ASSERT_TRUE (waitFor ([&] { return !frames->getLatestFrame (serial).isNull(); }));
    const auto picture = frames->getLatestFrame (serial);
    EXPECT_EQ (picture.getWidth(), clipCase.width);
    EXPECT_EQ (picture.getHeight(), clipCase.height) << "coded rows beyond the picture are cropped";

    // H.264 codes in blocks of 16 rows, so 1080 rows are stored as 1088. The last pixel of the
    // last row shows whether the extra ones were left out.
    for (const auto& spot :
         {juce::Point<int> (0, 0), juce::Point<int> (clipCase.width - 1, clipCase.height - 1)})
    {
        const auto colour = picture.getPixelAt (spot.x, spot.y);
        // The limits leave room for the lossy coding and the conversion from YUV, which do not
        // give back pure red exactly.
        EXPECT_GT (colour.getRed(), 220);
        EXPECT_LT (colour.getGreen(), 40);
        EXPECT_LT (colour.getBlue(), 40);
        EXPECT_EQ (colour.getAlpha(), 255);
    }
}

INSTANTIATE_TEST_SUITE_P (Clips, VideoFileShapes,
                          testing::Values (ClipCase{"hd.mp4", 1920, 1080, "1", 16.0 / 9.0},
                                           ClipCase{"anamorphic.mkv", 1440, 1080, "4/3", 16.0 / 9.0},
                                           ClipCase{"small.avi", 320, 240, "1", 4.0 / 3.0}),
                          [] (const testing::TestParamInfo<ClipCase>& info) {
                              // Test names may not contain a dot, so the extension is dropped:
                              // "hd.mp4" becomes "hd".
                              return juce::File (info.param.name).getFileNameWithoutExtension().toStdString();
                          });

TEST (VideoFile, findsFramesForwardBackwardAndAfterTheEnd)
{
    SKIP_WITHOUT_FFMPEG();
    test::TemporaryFolder folder;
    // 12 s give the seconds 0 to 11, the last at level 16 + 18 × 11 = 214, still inside the video
    // scale.
    auto frames = VideoFrames::create (secondsClip (folder.child ("seconds.mp4"), 12.0));
    ASSERT_NE (frames, nullptr);

    EXPECT_TRUE (showsSecond (*frames, 0.0, 0));
    EXPECT_TRUE (showsSecond (*frames, 5.5, 5));
    EXPECT_TRUE (showsSecond (*frames, 7.2, 7));
    // Goes backward after 7.2 s, which reading on from the current place could not satisfy.
    EXPECT_TRUE (showsSecond (*frames, 2.5, 2));
    EXPECT_TRUE (showsSecond (*frames, 100.0, 11));

    // Past the end the last picture stays up without being decoded again.
    int before = 0, after = 0;
    frames->getLatestFrame (before);
    // About 15 requests, 20 ms apart, each past the end. The serial changes with a new picture, so
    // equal values before and after mean none was delivered.
    for (double t = 100.0; t < 100.3; t += 0.02)
    {
        frames->requestTime (t);
        std::this_thread::sleep_for (20ms);
    }
    frames->getLatestFrame (after);
    EXPECT_EQ (after, before);

    // Having reached the end must not keep the reader from going back.
    EXPECT_TRUE (showsSecond (*frames, 3.2, 3));
}

TEST (VideoFile, timeZeroIsTheStartOfTheContainer)
{
    SKIP_WITHOUT_FFMPEG();
    test::TemporaryFolder folder;

    // Transport streams begin their clock well after zero.
    auto frames = VideoFrames::create (secondsClip (folder.child ("seconds.ts"), 4.0, {"-f", "mpegts"}));
    ASSERT_NE (frames, nullptr);
    // Requests count from the start of the clip. Compared with the stream's raw clock, these times
    // would all lie before its first picture.
    EXPECT_TRUE (showsSecond (*frames, 0.5, 0));
    EXPECT_TRUE (showsSecond (*frames, 1.5, 1));
    EXPECT_TRUE (showsSecond (*frames, 3.9, 3));
}

/** The time of the first sound louder than the threshold, as the import's
    decoder hands it out; negative when there is none. */
double firstSoundSeconds (const juce::File& file)
{
    platform::AudioDecoder decoder (file.getFullPathName());
    if (decoder.getStatus() != platform::AudioDecoder::Status::ready)
        return -1.0;

    // Counts the sample frames of the blocks already read, so that position + i is a place in the
    // whole file: 88200 at 44100 Hz is 2 s.
    int64_t position = 0;
    for (int frames = decoder.readNext(); frames > 0; frames = decoder.readNext())
    {
        // The first channel is enough. The test tone peaks at 0.5, and its sine passes half of
        // that about 0.2 ms after the start, so the threshold hardly shifts the time found.
        const float* left = decoder.getChannelData()[0];
        for (int i = 0; i < frames; ++i)
            if (std::abs (left[i]) > 0.25f)
                return (double)(position + i) / decoder.getSampleRate();
        position += frames;
    }
    return -1.0;
}

TEST (VideoFile, pictureAndDecodedSoundShareTheirTimeOrigin)
{
    SKIP_WITHOUT_FFMPEG();
    test::TemporaryFolder folder;

    // Picture and sound both change at 2 s of the source: dark to bright, silence to a tone.
    for (const auto* name : {"flash.mp4", "flash.ts"})
    {
        const auto clip =
            runFfmpeg ({"-f", "lavfi", "-i",
                        "color=c=black:s=320x240:r=25:d=4,geq=lum='if(gte(T,2),235,16)':cb=128:cr=128", "-f",
                        "lavfi", "-i", "aevalsrc='if(gte(t,2),0.5*sin(2*PI*440*t),0)':s=44100:d=4", "-c:v",
                        "libx264", "-preset", "ultrafast", "-c:a", "aac"},
                       folder.child (name));

        const double soundStarts = firstSoundSeconds (clip);
        // Also catches the -1 returned when the decoder is not ready or no sound is loud enough.
        ASSERT_GT (soundStarts, 1.5) << name;

        auto frames = VideoFrames::create (clip);
        ASSERT_NE (frames, nullptr);
        // Brightness is read at the centre of the 320 × 240 picture. An older picture may still be
        // up after the request, so the poll goes on until the wanted side of the change appears or
        // 3 s have passed.
        auto shows = [&] (double seconds, bool bright)
        {
            frames->requestTime (seconds);
            return waitFor (
                [&]
                {
                    int serial = 0;
                    const auto picture = frames->getLatestFrame (serial);
                    return !picture.isNull() &&
                           (picture.getPixelAt (160, 120).getBrightness() > 0.5f) == bright;
                },
                3000ms);
        };

        // Bright first, so that going back to dark needs the right frame, not the first one.
        EXPECT_TRUE (shows (soundStarts + 0.06, true)) << name << ": the picture changes after the sound";
        // 0.06 s is one and a half frames of 40 ms, so the two checks together hold the picture's
        // change to within that distance of the sound on either side.
        EXPECT_TRUE (shows (soundStarts - 0.06, false)) << name << ": the picture changes before the sound";
    }
}

TEST (VideoFile, filesWithoutARealVideoStreamFail)
{
    SKIP_WITHOUT_FFMPEG();
    test::TemporaryFolder folder;

    // Long enough for the libraries to take it for a "tty" video.
    const auto text = folder.child ("notes.txt");
    juce::String lines;
    for (int bar = 1; bar <= 200; ++bar)
        lines << "Bar " << bar << " of the solo: play it slowly, then at speed.\n";
    ASSERT_TRUE (text.replaceWithText (lines));
    const auto picture = runFfmpeg ({"-f", "lavfi", "-i", "color=c=blue:s=64x64", "-frames:v", "1"},
                                    folder.child ("cover.png"));
    // The attached_pic disposition marks the image as cover art. The file then has a video stream
    // in the container's sense, but one that must not be shown as a video.
    const auto coverArt =
        runFfmpeg ({"-f", "lavfi", "-i", "sine=d=1", "-i", picture.getFullPathName(), "-map", "0", "-map",
                    "1", "-c:a", "aac", "-c:v", "png", "-disposition:v", "attached_pic"},
                   folder.child ("song.m4a"));

    for (const auto& file : {text, picture, coverArt})
    {
        auto frames = VideoFrames::create (file);
        // create gives an object for a file that exists, whatever its contents. That it holds no
        // usable video shows later, in the state.
        ASSERT_NE (frames, nullptr) << "the file exists";
        EXPECT_TRUE (waitFor ([&] { return frames->getState() == VideoFrames::failed; }))
            << file.getFileName();
        int serial = 0;
        EXPECT_TRUE (frames->getLatestFrame (serial).isNull());
    }
}

/** A stretch of damage in the middle of a file is passed over: the pictures
    come back after it (once the decoder finds a key frame), and a backward
    request still finds its picture, whether the damage can be read past or
    not. 64 KB of a clip at 300 kb/s is some 1.7 s: a hundred bad packets. */
TEST (VideoFile, aDamagedStretchIsPassedOverAndTheDecoderGoesOn)
{
    SKIP_WITHOUT_FFMPEG();
    test::TemporaryFolder folder;

    for (const auto cutOut : {false, true})
    {
        const auto clip = folder.child (cutOut ? "cut.mp4" : "overwritten.mp4");
        // 60 frames between key frames at 60 a second put one at least every second, so the
        // decoder soon finds a place to resume. The noise gives the encoder enough detail to spend
        // its bit rate on.
        ASSERT_TRUE (runFfmpeg ({"-f", "lavfi", "-i",
                                 "color=c=black:s=320x240:r=60:d=10,geq=lum='16+18*floor(T)':cb=128:cr=128,"
                                 "noise=alls=12:allf=t",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-b:v", "300k",
                                 "-pix_fmt", "yuv420p", "-movflags", "+faststart"},
                                clip)
                         .existsAsFile());

        juce::MemoryBlock bytes;
        ASSERT_TRUE (clip.loadFileAsData (bytes));
        // faststart puts the index at the front of the file, so the middle lies in the picture
        // data and the index itself stays whole.
        const auto middle = bytes.getSize() / 2;
        juce::MemoryBlock damaged;

        if (cutOut)
        {
            // Every sample after the cut now points at the wrong bytes: nothing
            // after it can be decoded, by this decoder or by any other.
            damaged.append (bytes.getData(), middle);
            // Skips 65536 bytes and appends the rest, so the later data moves forward while the
            // index keeps the old offsets.
            damaged.append (static_cast<const char*> (bytes.getData()) + middle + 65536,
                            bytes.getSize() - middle - 65536);
        }
        else
        {
            damaged = bytes;
            // Zeros of the same length leave the size and the later offsets as they were, so the
            // samples after the damage are still where the index says.
            std::memset (static_cast<char*> (damaged.getData()) + middle, 0, 65536);
        }

        ASSERT_TRUE (clip.replaceWithData (damaged.getData(), damaged.getSize()));

        auto frames = VideoFrames::create (clip);
        ASSERT_NE (frames, nullptr);
        // Second 2 lies well before the middle of the 10 s clip, so this shows that decoding works
        // before the damage is reached.
        ASSERT_TRUE (showsSecond (*frames, 2.5, 2));

        // Playing on through the damage, as the overlay asks while the sound plays.
        for (double t = 2.6; t < 9.0; t += 0.05)
        {
            // Some 128 requests, 4 ms apart, run through 6.4 s of clip in about half a second.
            // Nothing is checked on the way; only the state afterwards counts.
            frames->requestTime (t);
            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        }

        // Second 9 can be expected only where the bytes after the damage are still in place.
        if (!cutOut)
        {
            EXPECT_TRUE (showsSecond (*frames, 9.0, 9)) << "the pictures come back after the damage";
        }

        // Bad packets must not turn the state to failed, in either kind of damage; otherwise the
        // backward request that follows could not be served.
        EXPECT_EQ (frames->getState(), VideoFrames::ready) << (cutOut ? "cut" : "overwritten");
        EXPECT_TRUE (showsSecond (*frames, 1.5, 1)) << "a request before the damage still finds its picture";
    }
}

} // namespace
} // namespace tarnwick
