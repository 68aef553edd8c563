/*
 * Checks that the MPEG audio reader gives the same samples whatever order they are asked for, and
 * copes with input that is broken or holds no sound. A helper synthesises a signal and has ffmpeg
 * encode it, and the resulting bytes are opened from memory through GaplessMp3Format. Reading
 * straight through is compared with ffmpeg's decode, and that result then serves as the reference
 * for reads at scattered positions. The later tests cut up or overwrite the encoded bytes and
 * compare with the undamaged reading.
 */
#include "platform/MpegAudioReader.h"
#include "platform/GaplessMp3Format.h"
#include "support/MediaFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace
{
struct Encoding
{
    const char* name;
    double rate;
    int channels;
    juce::StringArray arguments;
    // The largest difference from ffmpeg's decode allowed for one sample. The default of zero
    // demands equal values.
    float tolerance = 0.0f;
};

void PrintTo (const Encoding& e, std::ostream* out)
{
    *out << e.name;
}

/** An MP3 (or MP2) of something like music, encoded by the ffmpeg command. */
juce::MemoryBlock encode (const test::TemporaryFolder& folder, const Encoding& e, double seconds,
                          const juce::File& decoded = {})
{
    // Both names are fixed, so a second call with the same folder overwrites the files of the
    // first. A failure at any step returns an empty block, which callers catch by checking the
    // size or the opened reader.
    const auto source = folder.child ("source.wav");
    const auto encoded = folder.child ("take.mp3");
    juce::Random random (5);

    if (!test::writeWav (
            source, e.rate, e.channels, (juce::int64) (seconds * e.rate), 24,
            [&] (int channel, juce::int64 frame)
            {
                const auto t = (double)frame / e.rate;
                return (float)(0.3 * std::sin (juce::MathConstants<double>::twoPi * (180.0 + 250.0 * t) * t) +
                               0.2 * std::sin (juce::MathConstants<double>::twoPi * 987.0 * t + channel) +
                               0.05 * (random.nextFloat() - 0.5f));
            }))
        return {};

    juce::StringArray arguments{"-i", source.getFullPathName()};
    arguments.addArray (e.arguments);

    if (!test::runFfmpeg (arguments, encoded))
        return {};

    // The reference decode is made only when the caller names a file for it; the default File
    // means none is wanted.
    if (decoded != juce::File() &&
        !test::runFfmpeg ({"-i", encoded.getFullPathName(), "-c:a", "pcm_f32le"}, decoded))
        return {};

    juce::MemoryBlock bytes;
    encoded.loadFileAsData (bytes);
    return bytes;
}

std::unique_ptr<juce::AudioFormatReader> openInMemory (const juce::MemoryBlock& bytes)
{
    platform::GaplessMp3Format format;
    // The stream keeps its own copy of the bytes, so the reader stays valid after the block it was
    // opened from has gone. The last argument has the format delete the stream if opening fails.
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes.getData(), bytes.getSize(), true), true));
}

juce::AudioBuffer<float> read (juce::AudioFormatReader& reader, juce::int64 start, int count)
{
    juce::AudioBuffer<float> audio ((int)reader.numChannels, count);
    // A new buffer is not zeroed, so it is cleared before the reader fills it.
    audio.clear();
    reader.read (&audio, 0, count, start, true, true);
    return audio;
}

/** The largest difference between a and b, samples [0, count) of a against
    samples [offset, offset + count) of b. */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offset,
                         int count)
{
    float largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < count; ++i)
            largest =
                std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, offset + i)));

    return largest;
}

class MpegAudioReading : public ::testing::TestWithParam<Encoding>
{
};
} // namespace

/** Read from memory, on in blocks: every sample as the ffmpeg command's decode
    of the whole file has it; then in ranges anywhere, in no order: the same
    samples to the bit. */
TEST_P (MpegAudioReading, readsEveryRangeAsADecodeOfTheWholeFile)
{
    const auto& e = GetParam();
    test::TemporaryFolder folder;
    const auto reference = folder.child ("reference.wav");
    const auto bytes = encode (folder, e, 3.0, reference);
    ASSERT_GT (bytes.getSize(), 0u);

    const auto ours = openInMemory (bytes);
    const auto theirs = test::openReader (reference);
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    ASSERT_EQ (ours->lengthInSamples, theirs->lengthInSamples);
    ASSERT_EQ (ours->numChannels, theirs->numChannels);

    const auto length = (int)ours->lengthInSamples;
    const auto whole = read (*theirs, 0, length);

    juce::AudioBuffer<float> inBlocks ((int)ours->numChannels, length);
    // The last block is shortened to what remains, so this pass never asks for samples past the
    // end.
    for (int start = 0; start < length; start += 1000)
        ours->read (&inBlocks, start, std::min (1000, length - start), start, true, true);

    EXPECT_LE (largestDifference (inBlocks, whole, 0, length), e.tolerance) << "read on in blocks";

    // Mid-frame, back to the start, over frame boundaries, across the end.
    const std::pair<double, int> ranges[] = {{0.5, 3000},  {0.0, 700},    {0.37, 1},
                                             {0.9, 20000}, {0.02, 5000},  {0.61, 1152},
                                             {0.6, 100},   {0.75, 40000}, {0.1, 576}};

    for (const auto& [where, count] : ranges)
    {
        // With a length of 132300, the range {0.9, 20000} starts at 119070 and has 13230 samples
        // available. The other 6770 lie past the end and must read as silence.
        const auto start = (int)(where * length);
        const auto available = std::min (count, length - start);
        SCOPED_TRACE (juce::String (start) + " + " + juce::String (count));
        const auto range = read (*ours, start, count);
        // Compared with the block-wise reading, not with ffmpeg's decode, so the match must be
        // exact even for the encoding that has a tolerance.
        EXPECT_EQ (largestDifference (range, inBlocks, start, available), 0.0f);

        for (int channel = 0; channel < range.getNumChannels(); ++channel)
            EXPECT_EQ (range.getMagnitude (channel, available, count - available), 0.0f) << "past the end";
    }
}

// Layer II is allowed 1/16384, which is two steps of a 16-bit sample; the other encodings must
// match exactly.
INSTANTIATE_TEST_SUITE_P (
    Encodings, MpegAudioReading,
    ::testing::Values (Encoding{"stereoConstantRate", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}},
                       // Small frames: the bit reservoir reaches back over many.
                       Encoding{"mpeg25LowestRate", 8000, 1, {"-c:a", "libmp3lame", "-b:a", "8k"}},
                       Encoding{"mpeg2VariableRate", 22050, 2, {"-c:a", "libmp3lame", "-q:a", "7"}},
                       // The command decodes layer II to 16 bits, the reader to floats.
                       Encoding{
                           "layerTwo", 48000, 2, {"-c:a", "mp2", "-b:a", "192k", "-f", "mp2"}, 1.0f / 16384}),
    [] (const ::testing::TestParamInfo<Encoding>& info) { return std::string (info.param.name); });

TEST (MpegAudioReading, bytesWithoutAFrameTheDecoderReadsDoNotOpen)
{
    test::TemporaryFolder folder;
    const auto mp3 = encode (folder, {"stereo", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}}, 0.5);
    ASSERT_GT (mp3.getSize(), 2000u);

    // The ID3 tag, then the Info frame that stands in front of the sound, then the first frame of sound.
    const auto* bytes = static_cast<const uint8_t*> (mp3.getData());
    // An ID3 tag stores its size in four bytes of seven bits each and does not count its own
    // ten-byte header. Size bytes 0, 0, 0, 35 would mean a tag of 45 bytes.
    const auto tagBytes =
        10 + (((size_t)bytes[6] << 21) | ((size_t)bytes[7] << 14) | ((size_t)bytes[8] << 7) | bytes[9]);
    // At 128 kbit/s and 44100 Hz a frame is 144 * 128000 / 44100 = 417.96 bytes, so it takes 417,
    // or 418 when the padding bit in its third header byte is set. This holds only for the
    // encoding used in this test.
    const auto frameBytes = [&] (size_t at) { return 417 + (size_t)((bytes[at + 2] >> 1) & 1); };
    const auto infoFrameEnd = tagBytes + frameBytes (tagBytes);

    juce::MemoryBlock noise (20000);
    // The fixed seed gives the same noise on every run, so the result cannot vary by chance.
    juce::Random random (3);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"nothing", {}},
        {"only tags", juce::MemoryBlock (bytes, tagBytes)},
        {"only the Info frame", juce::MemoryBlock (bytes, infoFrameEnd)},
        {"noise", noise},
    };

    for (const auto& [name, input] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (openInMemory (input), nullptr);
    }

    EXPECT_NE (openInMemory (juce::MemoryBlock (bytes, infoFrameEnd + frameBytes (infoFrameEnd))), nullptr)
        << "one frame of sound";
}

TEST (MpegAudioReading, damageCostsOnlyTheFramesItHits)
{
    test::TemporaryFolder folder;
    const auto mp3 = encode (folder, {"stereo", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}}, 2.0);
    const auto whole = openInMemory (mp3);
    ASSERT_NE (whole, nullptr);
    const auto length = (int)whole->lengthInSamples;
    const auto undamaged = read (*whole, 0, length);

    // 600 bytes of zeros from a third of the way in: one frame header or two.
    auto damaged = mp3;
    // The 600 bytes are longer than one frame of at most 418 but shorter than two, so they cover
    // one frame header or two wherever they fall.
    std::fill_n (static_cast<char*> (damaged.getData()) + damaged.getSize() / 3, 600, 0);
    const auto reader = openInMemory (damaged);
    ASSERT_NE (reader, nullptr);

    // Opens the reader directly instead of through GaplessMp3Format, so that the difference
    // between two lengths counts whole frames of 1152 samples.
    const auto rawLength = [] (const juce::MemoryBlock& b)
    {
        return platform::MpegAudioReader::open (new juce::MemoryInputStream (b.getData(), b.getSize(), true))
            ->lengthInSamples;
    };
    const auto framesLost = (rawLength (mp3) - rawLength (damaged)) / 1152;
    EXPECT_TRUE (framesLost == 1 || framesLost == 2) << framesLost;

    // A quarter of the length lies well before the damage, which starts a third of the way through
    // the bytes.
    const auto before = length / 4;
    const auto all = read (*reader, 0, (int)reader->lengthInSamples);
    EXPECT_EQ (largestDifference (all, undamaged, 0, before), 0.0f) << "the frames before the damage";

    // The frames after it are those of the undamaged file, earlier by the frames lost.
    const auto after = (int)reader->lengthInSamples * 3 / 4;
    const auto tail = read (*reader, after, 10000);
    // If one frame was lost, sample 60000 here is sample 61152 of the undamaged reading. Starting
    // at three quarters keeps clear of the frames around the damage, which may depend on lost
    // data.
    EXPECT_EQ (largestDifference (tail, undamaged, after + (int)framesLost * 1152, 10000), 0.0f);

    // Cut short inside a frame: the frames before the cut.
    auto cut = mp3;
    // Half the bytes should give about half the samples. The bounds below allow one frame more or
    // two fewer, since the cut can fall anywhere within a frame.
    cut.setSize (mp3.getSize() / 2 + 100);
    const auto shorter = openInMemory (cut);
    ASSERT_NE (shorter, nullptr);
    EXPECT_LT (shorter->lengthInSamples, length / 2 + 1152);
    EXPECT_GT (shorter->lengthInSamples, length / 2 - 2 * 1152);
}
