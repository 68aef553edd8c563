/*
 * Checks that an MP3 is read without the extra samples that encoding adds at its start and end.
 * The parameterised test writes a synthetic WAV, encodes it with ffmpeg, then compares the
 * library's reading with ffmpeg's own decode, first by frame count and then by correlation with no
 * shift allowed. The last test needs no encoder: it builds a header by hand in a buffer and asks
 * findTrim for the result.
 */
#include "platform/GaplessMp3Format.h"
#include "library/AudioFileInfo.h"
#include "support/MediaFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace
{
struct Mp3Case
{
    const char* name;
    double rate;
    int channels;
    juce::StringArray encoding;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name instead of
// the raw bytes of the struct.
void PrintTo (const Mp3Case& c, std::ostream* out)
{
    *out << c.name;
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio ((int)reader.numChannels, (int)reader.lengthInSamples);
    reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

class GaplessMp3 : public ::testing::TestWithParam<Mp3Case>
{
};
} // namespace

/** The library's MP3 reader against the ffmpeg command's decode of the same
    file: the same frames, in the same place. */
TEST_P (GaplessMp3, readsTheSameFramesAsTheFfmpegCommand)
{
    const auto& c = GetParam();
    test::TemporaryFolder folder;
    const auto source = folder.child ("source.wav");
    const auto mp3 = folder.child ("take.mp3");
    const auto reference = folder.child ("reference.wav");

    // Something like music, loud from the first frame, so a shift shows at once.
    juce::Random random (9);
    ASSERT_TRUE (test::writeWav (
        source, c.rate, c.channels, (juce::int64) (2.7 * c.rate), 24,
        [&] (int channel, juce::int64 frame)
        {
            // The first sine sweeps from 220 Hz to 1840 Hz over the 2.7 seconds, so a shifted copy
            // does not line up with the original. Adding the channel number to the second phase
            // makes the channels differ, so swapped channels would show too.
            const auto t = (double)frame / c.rate;
            return (float)(0.3 * std::sin (juce::MathConstants<double>::twoPi * (220.0 + 300.0 * t) * t) +
                           0.2 * std::sin (juce::MathConstants<double>::twoPi * 1234.5 * t + channel) +
                           0.05 * (random.nextFloat() - 0.5f));
        }));

    juce::StringArray encode;
    encode.addArray (juce::StringArray {"-i", source.getFullPathName(), "-c:a", "libmp3lame"});
    encode.addArray (c.encoding);
    ASSERT_TRUE (test::runFfmpeg (encode, mp3));
    ASSERT_TRUE (test::runFfmpeg ({"-i", mp3.getFullPathName(), "-c:a", "pcm_f32le"}, reference));

    std::unique_ptr<juce::AudioFormatReader> ours (sharedFormatManager().createReaderFor (mp3));
    auto theirs = test::openReader (reference);
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);

    EXPECT_EQ (ours->sampleRate, theirs->sampleRate);
    // An assertion that stops the test, because the loops below index both buffers with the length
    // of the first.
    ASSERT_EQ (ours->lengthInSamples, theirs->lengthInSamples) << "the same frame count";

    const auto a = readAll (*ours);
    const auto b = readAll (*theirs);

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
    {
        double ab = 0, aa = 0, bb = 0;

        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            ab += (double)a.getSample (channel, i) * b.getSample (channel, i);
            aa += (double)a.getSample (channel, i) * a.getSample (channel, i);
            bb += (double)b.getSample (channel, i) * b.getSample (channel, i);
        }

        // This normalised correlation is 1 for equal shapes at any gain. It therefore tests
        // position and waveform, not loudness.
        EXPECT_GT (ab / std::sqrt (aa * bb), 0.9999) << "channel " << channel << ", at lag 0";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Encodings, GaplessMp3,
    ::testing::Values (Mp3Case{"stereoConstantRate", 44100, 2, {"-b:a", "192k"}},
                       Mp3Case{"monoVariableRate", 48000, 1, {"-q:a", "4"}},
                       Mp3Case{"mpeg2HalfRate", 22050, 2, {"-b:a", "64k"}},
                       Mp3Case{"withoutAnInfoHeader", 44100, 2, {"-b:a", "160k", "-write_xing", "0"}}),
    [] (const ::testing::TestParamInfo<Mp3Case>& info) { return std::string (info.param.name); });

TEST (GaplessMp3, readsTheDelayAndPaddingOfALameHeader)
{
    // An MPEG 1 stereo frame header, then the Info tag after 32 bytes of side
    // information: frames only, then "LAME3.100" with delay 576 and padding 1200.
    std::vector<uint8_t> bytes (400, 0);
    const uint8_t header[] = {0xff, 0xfb, 0x90, 0x44};
    // The frame starts 20 bytes in, so the search has to skip leading bytes that are not a header.
    std::copy (std::begin (header), std::end (header), bytes.begin() + 20);
    const auto tag = 20 + 4 + 32;
    std::memcpy (bytes.data() + tag, "Info", 4);
    // Flags and frame count are big-endian four-byte fields after the tag name, so their lowest
    // bytes lie at offsets 7 and 11.
    bytes[(size_t)tag + 7] = 1; // flags: the frame count
    bytes[(size_t)tag + 11] = 100;
    std::memcpy (bytes.data() + tag + 12, "LAME3.100", 9);
    // Delay and padding are twelve bits each, packed into three bytes: 576 is 0x240 and 1200 is
    // 0x4b0, giving 24 04 b0.
    const auto delays = (576u << 12) | 1200u;
    bytes[(size_t)tag + 12 + 21] = (uint8_t)(delays >> 16);
    bytes[(size_t)tag + 12 + 22] = (uint8_t)(delays >> 8);
    bytes[(size_t)tag + 12 + 23] = (uint8_t)delays;

    const auto trim = platform::GaplessMp3Format::findTrim (bytes.data(), bytes.size());
    ASSERT_TRUE (trim.has_value());
    // The decoder adds 529 samples of its own to the encoder's delay, so 1105 are skipped. The
    // length is 115200 - 576 - 1200 = 113424.
    EXPECT_EQ (trim->leading, 576 + 529);
    EXPECT_EQ (trim->length, 100 * 1152 - 576 - 1200);

    std::memcpy (bytes.data() + tag + 12, "Other", 5);
    EXPECT_FALSE (platform::GaplessMp3Format::findTrim (bytes.data(), bytes.size()).has_value())
        << "an encoder that says nothing of its delay";
}
