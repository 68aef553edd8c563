/*
 * Runs decodeToWav on media that ffmpeg makes on the spot and checks the WAV it writes: format,
 * length, samples, file name, and the message and leftovers after a failure. A typical test
 * encodes a source into one temporary folder, calls decode() with the other as the target, expects
 * an empty message and reads the result back. Some tests first cut, join or patch the encoded
 * bytes. One follows the copy on into the peak overview, the waveform pyramid and the engine, and
 * the last one measures files through probeAudioFile.
 */
#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "engine/PeakLimiter.h"
#include "engine/PeakOverview.h"
#include "engine/WaveformPyramid.h"
#include "library/AudioFileInfo.h"
#include "library/MediaImport.h"

#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

namespace tarnwick
{
namespace
{
// The outcome of one decodeToWav call: an empty message means success, and outputPath then names
// the written WAV.
struct Decoded
{
    juce::String message;
    juce::String outputPath;
};

Decoded decode (const juce::File& source, const juce::File& folder, const ProgressCallback& progress = {})
{
    Decoded result;
    // A marker value. The failure tests expect to find it unchanged, which shows that decodeToWav
    // sets the path on success and leaves it alone otherwise.
    result.outputPath = "untouched";
    result.message = decodeToWav (source.getFullPathName(), folder, result.outputPath, progress);
    return result;
}

// The input half of an ffmpeg command line: a generated mono sine. Callers append the encoding
// options with the operator below, and runFfmpeg is given the target file separately.
juce::StringArray sine (double seconds, int rate = 44100, double frequency = 440.0)
{
    return {"-f", "lavfi", "-i",
            "sine=f=" + juce::String (frequency) + ":r=" + juce::String (rate) +
                ":d=" + juce::String (seconds)};
}

juce::StringArray operator+ (juce::StringArray a, const juce::StringArray& b)
{
    a.addArray (b);
    return a;
}

/** All samples of a WAV, channel by channel. */
juce::AudioBuffer<float> readAll (const juce::File& wav)
{
    auto reader = test::openReader (wav);
    // Expects a file that opens and whose length fits an int, as the few seconds of sound made
    // here do.
    juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// GoogleTest builds a new fixture for each test, so files from one test can't take a name in
// another or upset its count of leftovers.
class DecodeToWav : public testing::Test
{
protected:
    test::TemporaryFolder sources, output;
};

TEST_F (DecodeToWav, compressedAudioBecomesAFloatWavMatchingTheReferenceDecoder)
{
    // The extension in name selects the container ffmpeg writes; channels and rate are what the
    // WAV must have, not settings passed to the decoder.
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int channels;
        int rate;
    };

    // The generated sine is mono, so -ac 2 and the 5.1 layout are what give two and six channels.
    // The rates differ between cases to show that the WAV keeps the source's own rate.
    const Case cases[] = {
        {"take.m4a", sine (1.5) + juce::StringArray{"-ac", "2", "-c:a", "aac"}, 2, 44100},
        {"mono.aac", sine (1.0, 48000) + juce::StringArray{"-c:a", "aac"}, 1, 48000},
        {"surround.m4a",
         sine (0.5, 48000) + juce::StringArray{"-af", "aformat=channel_layouts=5.1", "-c:a", "aac"}, 6,
         48000},
        {"lossless.caf", sine (0.7, 32000) + juce::StringArray{"-ac", "2", "-c:a", "alac"}, 2, 32000},
        {"pcm.caf", sine (0.7, 22050) + juce::StringArray{"-c:a", "pcm_s16le"}, 1, 22050},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = sources.child (c.name);
        ASSERT_TRUE (test::runFfmpeg (c.arguments, source));
        // ffmpeg's own decoding to 32-bit float serves as the yardstick. It is kept among the
        // sources so that it takes no name in the output folder.
        const auto reference = sources.child (juce::String (c.name) + ".reference.wav");
        ASSERT_TRUE (test::runFfmpeg ({"-i", source.getFullPathName(), "-c:a", "pcm_f32le"}, reference));

        const auto result = decode (source, output.get());
        ASSERT_EQ (result.message, juce::String());
        const juce::File wav (result.outputPath);
        EXPECT_EQ (wav.getParentDirectory(), output.get());
        EXPECT_EQ (wav.getFileName(), source.getFileNameWithoutExtension() + ".wav");

        auto reader = test::openReader (wav);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ ((int)reader->numChannels, c.channels);
        EXPECT_EQ (reader->sampleRate, (double)c.rate);
        reader.reset();

        const auto ours = readAll (wav);
        const auto theirs = readAll (reference);
        // The lengths have to agree exactly, with nothing trimmed or added, and the loop below
        // uses one set of indices for both buffers.
        ASSERT_EQ (ours.getNumSamples(), theirs.getNumSamples());
        ASSERT_EQ (ours.getNumChannels(), theirs.getNumChannels());

        float largestDifference = 0.0f;
        for (int ch = 0; ch < ours.getNumChannels(); ++ch)
            for (int i = 0; i < ours.getNumSamples(); ++i)
                largestDifference = std::max (largestDifference,
                                              std::abs (ours.getSample (ch, i) - theirs.getSample (ch, i)));

        // 1.0e-5 is 100 dB below full scale: room for rounding between two decoders, but not for a
        // sample shift or another gain.
        EXPECT_LT (largestDifference, 1.0e-5f);
    }
}

/** A lossy codec's decoded sound goes over full scale where the source was
    at it; the library's copy keeps those peaks rather than clipping them, and
    everything that reads the copy takes them. */
TEST_F (DecodeToWav, peaksOverFullScaleAreKeptAndEverythingThatReadsTheCopyTakesThem)
{
    const auto source = sources.child ("square.m4a");
    // A 110 Hz square wave: mod(t*110,1) runs from 0 to 1 in each cycle, giving 1 in the first
    // half and -1 in the second. The backslashes keep ffmpeg from taking the commas as separators
    // between filters. The encoding loses some of the high partials, so the decoded edges
    // overshoot.
    ASSERT_TRUE (
        test::runFfmpeg ({"-f", "lavfi", "-i", "aevalsrc=if(lt(mod(t*110\\,1)\\,0.5)\\,1\\,-1):s=44100:d=2",
                          "-c:a", "aac", "-b:a", "128k"},
                         source));

    const auto result = decode (source, output.get());
    ASSERT_EQ (result.message, juce::String());
    const juce::File wav (result.outputPath);
    const auto decoded = readAll (wav);
    // A sample above 1.0 survives because the copy is in floating point; an integer WAV would have
    // to stop at full scale.
    EXPECT_GT (decoded.getMagnitude (0, decoded.getNumSamples()), 1.01f) << "overs kept";

    const auto overview = computePeakOverview (wav);
    ASSERT_TRUE (overview.has_value());
    // Exactly 1 and -1 although the samples go further: the overview limits what it stores to full
    // scale, and so does the pyramid below.
    EXPECT_EQ (*std::max_element (overview->maxima.begin(), overview->maxima.end()), 1.0f);
    EXPECT_EQ (*std::min_element (overview->minima.begin(), overview->minima.end()), -1.0f);

    const auto pyramid = WaveformPyramid::build (wav);
    ASSERT_NE (pyramid, nullptr);
    EXPECT_EQ (pyramid->minMax (0, pyramid->numSamples(), 1000.0).maximum, 1.0f);

    // The test device is put into the shared AudioOutput before the engine is made and loaded, and
    // render() below then returns what was played.
    auto& type = test::TestAudioDeviceType::install (AudioOutput::instance().deviceManager, 44100, 512);
    AudioEngine engine;
    ASSERT_TRUE (engine.load (wav, 0.0));
    engine.play();
    const auto played = type.currentDevice()->render (100, [&] { engine.fillAhead (0.5); });
    // The lower bound matters as much as the ceiling: silence would pass the ceiling check alone.
    EXPECT_GT (played.getMagnitude (0, played.getNumSamples()), 0.95f);
    EXPECT_LE (played.getMagnitude (0, played.getNumSamples()), PeakLimiter::ceiling)
        << "never over on the device";
}

/** Damage in the middle of a file: where the container lets reading pick up
    after it, the rest is decoded; where it does not, what came before is kept
    and the decode says it did not reach the end. */
TEST_F (DecodeToWav, damageIsSkippedWhereReadingCanGoOnAndOtherwiseEndsTheSoundThere)
{
    // cutOut removes 65,536 bytes from the middle and truncated keeps the first six tenths.
    // keptSeconds is the length the WAV should still have, and readToTheEnd the flag the decoder
    // should report.
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        enum
        {
            cutOut,
            truncated
        } damage;
        double keptSeconds;
        bool readToTheEnd;
    };

    // The option +faststart places the index of an m4a at the front, so it survives damage further
    // back and still lists the frames that are gone or have moved.
    const Case cases[] = {
        // A stream of frames that each start with a sync word: decoding
        // carries on after the gap, 64 KB (4 s at 128 kb/s) shorter.
        {"frames.aac", sine (20.0) + juce::StringArray{"-c:a", "aac", "-b:a", "128k", "-f", "adts"},
         Case::cutOut, 16.0, true},
        // Sample offsets that all point past the cut: nothing after it decodes.
        {"moved.m4a",
         sine (20.0) + juce::StringArray{"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"},
         Case::cutOut, 10.0, false},
        // A file that ends early: less than its index promises.
        {"short.m4a",
         sine (20.0) + juce::StringArray{"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"},
         Case::truncated, 12.0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = sources.child (c.name);
        ASSERT_TRUE (test::runFfmpeg (c.arguments, source));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (source.loadFileAsData (bytes));
        const auto* data = static_cast<const char*> (bytes.getData());
        juce::MemoryBlock damaged;

        if (c.damage == Case::cutOut)
        {
            // At 128 kb/s, 20 s take about 320,000 bytes, so the middle lies near 10 s and the cut
            // removes about 4.1 s. The file must be at least about 131,072 bytes long, or the
            // unsigned subtraction below would wrap.
            const auto middle = bytes.getSize() / 2;
            damaged.append (data, middle);
            damaged.append (data + middle + 65536, bytes.getSize() - middle - 65536);
        }
        else
        {
            // About 192,000 of 320,000 bytes, which is 12 of the 20 seconds.
            damaged.append (data, bytes.getSize() * 6 / 10);
        }

        ASSERT_TRUE (source.replaceWithData (damaged.getData(), damaged.getSize()));

        juce::String wavPath;
        // Starts as the opposite of the expected value, so the check below passes only if
        // decodeToWav has really set the flag.
        bool readToTheEnd = !c.readToTheEnd;
        // Damage is not a failure here: the message is empty even when the end was not reached,
        // and the flag alone tells the two apart.
        ASSERT_EQ (decodeToWav (source.getFullPathName(), output.get(), wavPath, {}, &readToTheEnd), "");
        EXPECT_EQ (readToTheEnd, c.readToTheEnd);

        auto reader = test::openReader (juce::File (wavPath));
        ASSERT_NE (reader, nullptr);
        // The expected lengths follow from file sizes, so the tolerance allows for an actual bit
        // rate that is not quite 128 kb/s and for index bytes that hold no sound.
        EXPECT_NEAR ((double)reader->lengthInSamples / reader->sampleRate, c.keptSeconds, 0.6);
    }
}

/** A stream whose rate changes part-way is converted to its first rate; what
    the converter holds back at the end comes out too. */
TEST_F (DecodeToWav, aRateThatChangesPartWayIsConvertedToTheVeryEnd)
{
    const auto first = sources.child ("first.aac");
    const auto second = sources.child ("second.aac");
    ASSERT_TRUE (test::runFfmpeg (sine (1.0, 44100) + juce::StringArray{"-c:a", "aac", "-f", "adts"}, first));
    ASSERT_TRUE (
        test::runFfmpeg (sine (1.0, 48000, 660.0) + juce::StringArray{"-c:a", "aac", "-f", "adts"}, second));

    // Each ADTS frame carries its own header with the sample rate, so the bytes of two files put
    // end to end form one valid stream that changes from 44,100 to 48,000 Hz.
    juce::MemoryBlock joined, part;
    ASSERT_TRUE (first.loadFileAsData (joined));
    ASSERT_TRUE (second.loadFileAsData (part));
    joined.append (part.getData(), part.getSize());
    const auto both = sources.child ("both.aac");
    ASSERT_TRUE (both.replaceWithData (joined.getData(), joined.getSize()));

    // Decodes a file and gives its length in frames, or 0 when the WAV can't be opened, which then
    // fails the comparison below.
    const auto framesOf = [this] (const juce::File& file)
    {
        const auto result = decode (file, output.get());
        EXPECT_EQ (result.message, juce::String());
        auto reader = test::openReader (juce::File (result.outputPath));
        return reader != nullptr ? reader->lengthInSamples : (juce::int64)0;
    };

    // Measured on the two parts decoded alone, so that the encoder's priming and padding count on
    // both sides. 48,000 frames at 48 kHz become 48,000 * 44,100 / 48,000 = 44,100. The two frames
    // of tolerance are for rounding.
    const auto expected = (double)framesOf (first) + (double)framesOf (second) * 44100.0 / 48000.0;
    EXPECT_NEAR ((double)framesOf (both), expected, 2.0);
}

TEST_F (DecodeToWav, rateComesFromTheDecodedSoundNotTheStreamHeader)
{
    // No HE-AAC encoder is available to make the real case (a stream that
    // describes half its decoded rate); a Matroska header claiming 22050 Hz for
    // 44100 Hz AAC stands in for it.
    const auto honest = sources.child ("honest.mka");
    ASSERT_TRUE (test::runFfmpeg (sine (1.0) + juce::StringArray{"-c:a", "aac"}, honest));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (honest.loadFileAsData (bytes));
    // The two patterns have the same length, so the replacement happens in place and moves nothing
    // else in the file.
    const uint8_t claimed44100[] = {0xb5, 0x88, 0x40, 0xe5, 0x88, 0x80, 0, 0, 0, 0};
    const uint8_t claimed22050[] = {0xb5, 0x88, 0x40, 0xd5, 0x88, 0x80, 0, 0, 0, 0};
    auto* data = static_cast<uint8_t*> (bytes.getData());
    auto* found =
        std::search (data, data + bytes.getSize(), std::begin (claimed44100), std::end (claimed44100));
    // std::search gives the end of the range when nothing matches; without this stop the copy
    // would then write past the buffer.
    ASSERT_NE (found, data + bytes.getSize());
    std::copy (std::begin (claimed22050), std::end (claimed22050), found);
    const auto lying = sources.child ("lying.mka");
    ASSERT_TRUE (lying.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto result = decode (lying, output.get());
    ASSERT_EQ (result.message, juce::String());
    auto reader = test::openReader (juce::File (result.outputPath));
    // The same frames marked as 22,050 Hz would last 2 s, so rate and length together show that
    // the header's claim was not used.
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_NEAR ((double)reader->lengthInSamples / reader->sampleRate, 1.0, 0.05);
}

TEST_F (DecodeToWav, videoSoundStartsWhereThePicturesStart)
{
    // The sound is muxed to begin 0.5 s after the first picture; its encoder's
    // priming frame is stamped just before that (0.476 s) and is kept there.
    const auto clip = sources.child ("late.mp4");
    // The option -itsoffset acts on the input that follows it, so the sine is delayed and the
    // pictures are not. The maps take the pictures from the first input and the sound from the
    // second.
    ASSERT_TRUE (test::runFfmpeg ({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2", "-itsoffset",
                                   "0.5", "-f", "lavfi", "-i", "sine=f=440:r=44100:d=1", "-map", "0:v",
                                   "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac"},
                                  clip));

    const auto result = decode (clip, output.get());
    ASSERT_EQ (result.message, juce::String());
    const auto sound = readAll (juce::File (result.outputPath));

    // getMagnitude takes a start and a count, hence to - from for the second argument.
    const auto loudestBetween = [&sound] (double from, double to)
    { return sound.getMagnitude (0, (int)(from * 44100), (int)((to - from) * 44100)); };

    // Exactly zero, because the lead-in is silence written by the decoder and not decoded sound.
    // The range ends at 0.47 s to stay clear of the priming frame at 0.476 s.
    EXPECT_EQ (loudestBetween (0.0, 0.47), 0.0f);
    EXPECT_GT (loudestBetween (0.52, 0.6), 0.05f);
    // Half a second of silence and one second of sound. The pictures last 2 s, so the WAV ends
    // with the sound and is not padded to their length.
    EXPECT_NEAR (sound.getNumSamples() / 44100.0, 1.5, 0.03);
}

TEST_F (DecodeToWav, failuresGiveTheirMessageAndLeaveNoFile)
{
    const auto silentClip = sources.child ("clip.mp4");
    ASSERT_TRUE (test::runFfmpeg (
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mpeg4"}, silentClip));
    const auto notAudio = sources.child ("notes.m4a");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio at all"));
    const auto good = sources.child ("good.m4a");
    ASSERT_TRUE (test::runFfmpeg (sine (0.5) + juce::StringArray{"-c:a", "aac"}, good));
    // A plain file at this path makes it impossible to create the folder "inside" below it, so the
    // last case fails on writing although its source is good.
    const auto blocker = output.child ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));

    const struct
    {
        juce::File source;
        juce::File folder;
        const char* message;
    } cases[] = {
        {silentClip, output.get(), "clip.mp4 has no sound to import."},
        {notAudio, output.get(), "Couldn't read the audio in notes.m4a."},
        {sources.child ("missing.m4a"), output.get(), "Couldn't read the audio in missing.m4a."},
        {good, blocker.getChildFile ("inside"), "Couldn't write the imported audio."},
    };

    for (const auto& c : cases)
    {
        const auto result = decode (c.source, c.folder);
        EXPECT_EQ (result.message, juce::String (c.message));
        EXPECT_EQ (result.outputPath, juce::String ("untouched"));
    }

    // The one entry is the blocker file itself, so none of the four failures left a partly written
    // WAV.
    EXPECT_EQ (output.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    {
        // Half a second of mono float at 44,100 Hz is about 88,200 bytes, so with a limit of
        // 60,000 the write fails part-way, after the file has been begun. The inner block ends the
        // limit before the folder is counted again.
        const test::FileSizeLimit fullDisk (60000);
        const auto result = decode (good, output.get());
        EXPECT_EQ (result.message, juce::String ("Couldn't write the imported audio."));
        EXPECT_EQ (result.outputPath, juce::String ("untouched"));
    }

    EXPECT_EQ (output.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (DecodeToWav, takenNamesAreLeftAloneAndCancellingLeavesNothing)
{
    const auto take = sources.child ("take.m4a");
    ASSERT_TRUE (test::runFfmpeg (sine (2.0) + juce::StringArray{"-c:a", "aac"}, take));
    const auto existing = output.child ("take.wav");
    ASSERT_TRUE (existing.replaceWithText ("mine"));

    const auto first = decode (take, output.get());
    ASSERT_EQ (first.message, juce::String());
    // The name from the source is taken, so the number 2 is appended directly to it; the file that
    // held the name keeps its content.
    EXPECT_EQ (juce::File (first.outputPath).getFileName(), juce::String ("take2.wav"));
    EXPECT_EQ (existing.loadFileAsString(), juce::String ("mine"));

    int calls = 0;
    double lastFraction = 0.0;
    const auto cancelled = decode (take, output.get(),
                                   [&] (double fraction)
                                   {
                                       EXPECT_GE (fraction, lastFraction);
                                       lastFraction = fraction;
                                       // Returns true for calls one to four and false on the
                                       // fifth. The count of exactly 5 below shows that progress
                                       // is not reported again after a refusal, and it needs a
                                       // source long enough for five reports.
                                       return ++calls < 5;
                                   });
    EXPECT_EQ (cancelled.message, juce::String ("Cancelled."));
    EXPECT_EQ (cancelled.outputPath, juce::String ("untouched"));
    EXPECT_EQ (calls, 5);
    EXPECT_FALSE (output.child ("take3.wav").exists());
    // The existing take.wav and the take2.wav of the first decode; the cancelled one has removed
    // its own file.
    EXPECT_EQ (output.get().getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (DecodeToWav, probeMeasuresCoreAudioFilesThroughTheDecoder)
{
    const auto caf = sources.child ("loop.caf");
    ASSERT_TRUE (test::runFfmpeg (sine (1.25, 48000) + juce::StringArray{"-c:a", "pcm_s16le"}, caf));

    const auto info = probeAudioFile (caf);
    ASSERT_TRUE (info.has_value());
    // PCM has no encoder delay, so the length is exact: 1.25 s at 48 kHz are 60,000 frames, and
    // the tolerance is 48 of them.
    EXPECT_NEAR (info->duration, 1.25, 0.001);

    const auto broken = sources.child ("broken.caf");
    // The text begins with "caff", the mark at the start of a real Core Audio file, so recognising
    // the type is not enough and the content has to be refused.
    ASSERT_TRUE (broken.replaceWithText ("caff but not really"));
    EXPECT_FALSE (probeAudioFile (broken).has_value());
}
} // namespace
} // namespace tarnwick
