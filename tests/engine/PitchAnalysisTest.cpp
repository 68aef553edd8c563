/*
 * Checks how a passage of an audio file becomes a map from note number to strength. The fixture
 * writes sine tones of known pitch to a temporary WAV file, analyseLoopPitches reads a range of it
 * through a set of equaliser bands, and the tests compare the resulting profile with the notes
 * that were put in. The choice of window size and the arithmetic of PitchProfile are tested apart
 * from that, on plain numbers without audio.
 */
#include <gtest/gtest.h>

#include "engine/AnalysisTestAudio.h"
#include "engine/Equaliser.h"
#include "engine/PitchAnalysis.h"
#include "support/TemporaryFolder.h"

namespace tarnwick
{
namespace
{
constexpr double rate = 44100.0;

// Equal temperament around note 69 at 440 Hz: note 60 lies nine semitones lower, 440 * 2^(-9/12),
// about 261.6 Hz. The divisor has to stay 12.0, since whole-number division would turn -9/12 into
// 0.
double frequencyOf (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

class PitchAnalysisTest : public ::testing::Test
{
protected:
    // A fatal assertion cannot be used in a function that returns a value, so a failed write marks
    // the test as failed and the test still goes on.
    juce::File writeTone (const juce::String& name, std::vector<double> frequencies, double seconds,
                          int channels = 1)
    {
        const auto file = folder.child (name + ".wav");
        EXPECT_TRUE (test::writeFloatWav (file, channels, (int)(seconds * rate), rate,
                                          test::sines (std::move (frequencies), rate, 0.25f)));
        return file;
    }

    test::TemporaryFolder folder;
};

TEST (PitchAnalysisWindow, shrinksForShortPassagesAndSpreadsLongOnes)
{
    // The transform is the largest power of two that fits the passage, capped at 16384. The hop is
    // half of it until (frames - 16384) / 400 is larger: five minutes are 13230000 frames, which
    // gives a hop of 33034 instead of 8192.
    const struct
    {
        juce::int64 frames;
        int fftSize;
        juce::int64 hop;
    } cases[] = {
        {1025, 1024, 512},
        {1323, 1024, 512}, // a 0.03 s loop
        {2048, 2048, 1024},
        {4095, 2048, 1024},
        {5000, 4096, 2048},
        {9000, 8192, 4096},
        {16384, 16384, 8192},
        {3 * 44100, 16384, 8192},                          // a 3 s loop: max(8192, 289)
        {300 * 44100, 16384, (300 * 44100 - 16384) / 400}, // five minutes: about 400 frames
    };

    for (const auto& c : cases)
    {
        const auto window = pitchAnalysisWindowFor (c.frames);
        ASSERT_TRUE (window.has_value()) << c.frames;
        EXPECT_EQ (window->fftSize, c.fftSize) << c.frames;
        EXPECT_EQ (window->hop, c.hop) << c.frames;
    }

    // 1024 frames are refused although a transform of 1024 would just fit; 1025 is the shortest
    // passage accepted.
    for (juce::int64 frames : {-5, 0, 882, 1024})
        EXPECT_FALSE (pitchAnalysisWindowFor (frames).has_value()) << frames;
}

TEST_F (PitchAnalysisTest, aPureA440IsNote69AtFullStrength)
{
    const auto audio = writeTone ("a440", {440.0}, 4.0, 2);
    const auto profile = analyseLoopPitches (audio, 0.5, 3.5, defaultEqBands());

    EXPECT_EQ (profile.startSeconds, 0.5);
    EXPECT_EQ (profile.endSeconds, 3.5);
    // Has to be fatal, because front() on an empty list below is undefined.
    ASSERT_FALSE (profile.strengthByNote.empty());
    const auto strongest = profile.strongestNotes();
    EXPECT_EQ (strongest.front().first, 69);
    EXPECT_DOUBLE_EQ (strongest.front().second, 1.0);

    // The octaves below share its partials but fail the fundamental check.
    for (int damped : {57, 45})
        EXPECT_EQ (profile.strengthByNote.count (damped), 0u) << damped;

    for (const auto& [note, strength] : profile.strengthByNote)
    {
        // Notes at or below a tenth of full strength are expected to be absent, not listed with a
        // small value.
        EXPECT_GT (strength, 0.1);
        EXPECT_LE (strength, 1.0);
        if (note != 69)
        {
            EXPECT_LT (strength, 0.5) << note;
        }
    }

    ASSERT_TRUE (profile.centreNote().has_value());
    EXPECT_NEAR (*profile.centreNote(), 69.0, 0.5);
}

TEST_F (PitchAnalysisTest, aTriadShowsItsThreeNotesStrongest)
{
    const auto audio = writeTone ("triad", {frequencyOf (60), frequencyOf (64), frequencyOf (67)}, 3.0);
    const auto profile = analyseLoopPitches (audio, 0.0, 3.0, defaultEqBands());

    std::vector<int> notes;
    for (const auto& entry : profile.strongestNotes())
        notes.push_back (entry.first);
    // Which of the three tones comes out strongest is not the point here, so the notes are
    // compared in pitch order.
    std::sort (notes.begin(), notes.end());

    EXPECT_EQ (notes, (std::vector<int>{60, 64, 67}));
    for (const auto& entry : profile.strongestNotes())
        EXPECT_GT (entry.second, 0.7) << entry.first;
}

TEST_F (PitchAnalysisTest, tooShortUnreadableSilentAndCancelledGiveTheEmptyProfile)
{
    const auto audio = writeTone ("short", {440.0}, 1.0);

    // Even an empty profile carries the range that was asked for.
    const auto tiny = analyseLoopPitches (audio, 0.1, 0.12, {}); // 882 frames
    EXPECT_TRUE (tiny.strengthByNote.empty());
    EXPECT_EQ (tiny.startSeconds, 0.1);
    EXPECT_EQ (tiny.endSeconds, 0.12);

    EXPECT_FALSE (analyseLoopPitches (audio, 0.1, 0.13, {}).strengthByNote.empty())
        << "1323 frames, N = 1024";
    // The file ends at 1.0 s, so of the 1.02 s asked for only the 0.02 s inside it count towards
    // the minimum length.
    EXPECT_TRUE (analyseLoopPitches (audio, 0.98, 2.0, {}).strengthByNote.empty())
        << "only 882 frames lie in the file";
    EXPECT_TRUE (analyseLoopPitches (audio, 5.0, 6.0, {}).strengthByNote.empty()) << "past the end";

    // This file is readable and long enough, so the empty result comes from its level alone.
    const auto silent = folder.child ("silent.wav");
    ASSERT_TRUE (test::writeFloatWav (silent, 1, 44100, rate, [] (int, int) { return 0.0f; }));
    EXPECT_TRUE (analyseLoopPitches (silent, 0.0, 1.0, {}).strengthByNote.empty());

    const auto unreadable = analyseLoopPitches (folder.child ("missing.wav"), 1.0, 2.0, {});
    EXPECT_TRUE (unreadable.strengthByNote.empty());
    EXPECT_EQ (unreadable.startSeconds, 1.0);

    // Returning true cancels. A count of exactly two shows that the analysis gives up at the first
    // true and does not ask again.
    int asked = 0;
    EXPECT_TRUE (
        analyseLoopPitches (audio, 0.0, 1.0, {}, [&] { return ++asked == 2; }).strengthByNote.empty());
    EXPECT_EQ (asked, 2);
}

// Overrides one peak band for each pair, in order, and leaves the others at their defaults. At
// most three pairs fit: a fourth would land on the upper shelf.
std::vector<EqBand> bandsWith (std::initializer_list<std::pair<double, double>> peaks)
{
    auto bands = defaultEqBands();
    int index = 1; // the three peak bands sit between the shelves

    for (const auto& [frequency, gain] : peaks)
    {
        bands[(size_t)index].frequency = frequency;
        bands[(size_t)index].gain = gain;
        bands[(size_t)index].q = 2.0;
        ++index;
    }

    return bands;
}

TEST_F (PitchAnalysisTest, theEqualiserShiftsWhatIsHeard)
{
    // 220 Hz is note 57 and 880 Hz is note 81. Each setting puts 24 dB between them, a factor of
    // about 16 in amplitude, and the file stays the same, so only the bands can change the winner.
    const auto audio = writeTone ("pair", {220.0, 880.0}, 3.0);
    const auto strongest = [&] (const std::vector<EqBand>& bands)
    { return analyseLoopPitches (audio, 0.0, 3.0, bands).strongestNotes().front().first; };

    EXPECT_EQ (strongest (bandsWith ({{220.0, -12.0}, {880.0, 12.0}})), 81);
    EXPECT_EQ (strongest (bandsWith ({{220.0, 12.0}, {880.0, -12.0}})), 57);
}

TEST_F (PitchAnalysisTest, strengthsStayWithinOneUnderABoostAndFallUnderACut)
{
    const auto audio = writeTone ("boosted", {440.0}, 3.0);

    // 18 dB is about eightfold in amplitude, yet the strength has to stay at 1.
    const auto boosted = analyseLoopPitches (audio, 0.0, 3.0, bandsWith ({{440.0, 18.0}}));
    ASSERT_FALSE (boosted.strengthByNote.empty());
    EXPECT_DOUBLE_EQ (boosted.strengthByNote.at (69), 1.0);
    for (const auto& [note, strength] : boosted.strengthByNote)
        EXPECT_LE (strength, 1.0) << note;

    // If strengths were merely scaled to the loudest note after the equaliser, this cut would
    // leave 69 at 1. It has to drop below 0.5 but stay above the 0.1 floor.
    auto cutEverywhere = defaultEqBands();
    for (auto& band : cutEverywhere)
        band.gain = -18.0;
    const auto cut = analyseLoopPitches (audio, 0.0, 3.0, cutEverywhere);
    ASSERT_EQ (cut.strongestNotes().size(), 1u);
    EXPECT_EQ (cut.strongestNotes().front().first, 69);
    EXPECT_LT (cut.strongestNotes().front().second, 0.5);
    EXPECT_GT (cut.strongestNotes().front().second, 0.1);
}

TEST (PitchProfile, strongestTransposedAndCentre)
{
    PitchProfile profile;
    profile.startSeconds = 1.0;
    profile.endSeconds = 2.0;
    profile.strengthByNote = {{48, 0.3}, {60, 1.0}, {67, 0.5}, {64, 0.5}};

    using Notes = std::vector<std::pair<int, double>>;
    // At most three notes come back, strongest first, and of equal strengths the lower note leads:
    // 64 before 67, while 48 is left out as the fourth.
    EXPECT_EQ (profile.strongestNotes(), (Notes{{60, 1.0}, {64, 0.5}, {67, 0.5}}));

    PitchProfile two;
    two.strengthByNote = {{70, 0.2}, {50, 0.9}};
    EXPECT_EQ (two.strongestNotes(), (Notes{{50, 0.9}, {70, 0.2}}));
    EXPECT_TRUE (PitchProfile().strongestNotes().empty());

    // Transposing moves the note numbers and keeps strengths and times, so down 3 and up 3 again
    // gives an equal profile.
    const auto up = profile.transposed (2);
    EXPECT_EQ (up.strengthByNote.at (62), 1.0);
    EXPECT_EQ (up.strengthByNote.count (60), 0u);
    EXPECT_EQ (up.startSeconds, 1.0);
    EXPECT_EQ (up.endSeconds, 2.0);
    EXPECT_EQ (profile.transposed (0), profile);
    EXPECT_EQ (profile.transposed (-3).transposed (3), profile);

    PitchProfile centred;
    centred.strengthByNote = {{60, 1.0}, {67, 0.5}, {48, 0.3}};
    ASSERT_TRUE (centred.centreNote().has_value());
    // Each note is weighted by the cube of its strength, so 0.5 counts as 0.125, and the note at
    // 0.3 takes no part: 68.375 / 1.125 is about 60.78.
    EXPECT_NEAR (*centred.centreNote(), (60 * 1.0 + 67 * 0.125) / 1.125, 1e-12);

    EXPECT_FALSE (PitchProfile().centreNote().has_value());
    PitchProfile zeros;
    // With every strength at zero there is no weight to divide by, so the result is no value, as
    // for an empty profile.
    zeros.strengthByNote = {{60, 0.0}, {62, 0.0}};
    EXPECT_FALSE (zeros.centreNote().has_value());
}
} // namespace
} // namespace tarnwick
