/*
 * Checks a band's gain in two ways: bandResponseDb states it, and filteredGainDb measures it by
 * running a sine through the coefficients OutputRenderer designs. Where two settings must amount
 * to the same band, their designed coefficients are compared for exact equality. The last tests
 * cover the sum over a list, the flatness check, and finding and replacing bands by id.
 */
#include "engine/Equaliser.h"
#include "engine/OutputRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace
{
EqBand band (EqBand::Kind kind, double frequency, double gain, double q = 1.0, int id = 1)
{
    return EqBand (id, kind, frequency, gain, q);
}

// Exact equality is meant: a clamped value must lead to the very same design as the limit itself,
// not merely a close one.
bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2;
}

/** Gain in dB of the band as the playback filters run it: a long sine through
    the normalised float biquad, compared by RMS once it has settled. */
double filteredGainDb (const EqBand& b, double frequency, double sampleRate)
{
    const auto k = OutputRenderer::designBands ({b}, sampleRate).bands[0];
    float s1 = 0, s2 = 0;
    double in = 0, out = 0;
    const int frames = (int)sampleRate;

    for (int i = 0; i < frames; ++i)
    {
        const auto x = (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        // The order of these three lines matters: y needs the old s1, and s1 needs the old s2, so
        // s2 is updated last.
        const auto y = k.b0 * x + s1;
        s1 = k.b1 * x - k.a1 * y + s2;
        s2 = k.b2 * x - k.a2 * y;

        // The first half second is left out, so the filter's start-up does not colour the
        // measurement.
        if (i > frames / 2)
        {
            in += (double)x * x;
            out += (double)y * y;
        }
    }

    // Both sums cover the same frames, so their ratio is already the power ratio and needs no
    // division by a count.
    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (Equaliser, peakReadsItsGainAtItsFrequency)
{
    const auto peak = band (EqBand::Peak, 1000, 6, 1);
    EXPECT_NEAR (bandResponseDb (peak, 1000, 48000), 6.0, 5.0e-4);
    EXPECT_NEAR (filteredGainDb (peak, 1000, 48000), 6.0, 0.01);
    EXPECT_LT (std::abs (bandResponseDb (peak, 50, 48000)), 0.1);

    // Half the gain, in dB, at the edges the q stands for.
    const auto [low, high] = bandEdges (peak);
    // For q = 1 the edge ratios are sqrt(1.25) - 0.5 = 0.618 and sqrt(1.25) + 0.5 = 1.618;
    // log2(1.618 / 0.618) gives the 1.388 octaves below.
    EXPECT_NEAR (low / 1000, 0.618, 0.001);
    EXPECT_NEAR (high / 1000, 1.618, 0.001);
    EXPECT_NEAR (bandwidthOctaves (1.0), 1.388, 0.001);
}

TEST (Equaliser, shelvesLiftTheirSideAndLeaveTheOther)
{
    struct Case
    {
        EqBand::Kind kind;
        double liftedAt, flatAt;
    };

    for (const auto& c : {Case{EqBand::LowShelf, 20, 15000}, Case{EqBand::HighShelf, 20000, 30}})
    {
        const auto shelf = band (c.kind, 1000, 12);
        EXPECT_NEAR (bandResponseDb (shelf, c.liftedAt, 44100), 12.0, 0.2);
        EXPECT_NEAR (bandResponseDb (shelf, c.flatAt, 44100), 0.0, 0.2);
        EXPECT_NEAR (bandResponseDb (shelf, 1000, 44100), 6.0, 0.05) << "half the gain at the corner";
        EXPECT_NEAR (filteredGainDb (shelf, 3000, 44100), bandResponseDb (shelf, 3000, 44100), 0.02);
        EXPECT_TRUE (
            sameCoefficients (designBiquad (shelf, 44100), designBiquad (band (c.kind, 1000, 12, 5), 44100)))
            << "q has no effect on a shelf";
    }
}

TEST (Equaliser, bandsAreClampedWhereTheyAreDesigned)
{
    EXPECT_TRUE (sameCoefficients (designBiquad (band (EqBand::Peak, 1000, 6, 0.1), 48000),
                                   designBiquad (band (EqBand::Peak, 1000, 6, 0.3), 48000)));
    EXPECT_TRUE (sameCoefficients (designBiquad (band (EqBand::Peak, 1000, 25), 48000),
                                   designBiquad (band (EqBand::Peak, 1000, 18), 48000)));
    // The design frequency stops just below Nyquist.
    EXPECT_TRUE (sameCoefficients (designBiquad (band (EqBand::Peak, 20000, 6), 32000),
                                   designBiquad (band (EqBand::Peak, 15999, 6), 32000)));
    // Above Nyquist (22050 Hz here) the response holds the value it has just below it.
    const auto high = band (EqBand::HighShelf, 8000, 6);
    EXPECT_EQ (bandResponseDb (high, 30000, 44100), bandResponseDb (high, 22049, 44100));
}

TEST (Equaliser, flatBandsContributeNothing)
{
    for (double f : {20.0, 80.0, 1000.0, 9000.0, 20000.0})
    {
        EXPECT_EQ (bandResponseDb (band (EqBand::Peak, 1000, 0), f, 44100), 0.0);
        EXPECT_EQ (eqResponseDb (defaultEqBands(), f, 44100), 0.0);
    }

    EXPECT_TRUE (isFlatEq (defaultEqBands()));
    EXPECT_TRUE (isFlatEq ({}));
    // The sign is ignored and the limit is 0.01 dB: 0.009 still counts as flat, -0.01 does not.
    EXPECT_TRUE (isFlatEq ({band (EqBand::Peak, 1000, 0.009)}));
    EXPECT_FALSE (isFlatEq ({band (EqBand::Peak, 1000, -0.01)}));

    const std::vector<EqBand> two{band (EqBand::Peak, 1000, 3), band (EqBand::LowShelf, 100, -4, 1, 2)};
    EXPECT_DOUBLE_EQ (eqResponseDb (two, 500, 44100),
                      bandResponseDb (two[0], 500, 44100) + bandResponseDb (two[1], 500, 44100));
}

TEST (Equaliser, findAndReplaceWorkByIdAndClamp)
{
    auto bands = defaultEqBands();
    ASSERT_NE (findBand (bands, 3), nullptr);
    EXPECT_EQ (findBand (bands, 3)->id, 3);
    EXPECT_EQ (findBand (bands, 9), nullptr);

    // All three values are out of range: 50000 Hz becomes 20000, -30 dB becomes -18 and q 20
    // becomes 8.
    replaceBand (bands, band (EqBand::HighShelf, 50000, -30, 20, 3));
    EXPECT_EQ (*findBand (bands, 3), band (EqBand::HighShelf, 20000, -18, 8, 3));

    // An unknown id changes nothing; the band is not appended.
    const auto before = bands;
    replaceBand (bands, band (EqBand::Peak, 100, 3, 1, 42));
    EXPECT_EQ (bands, before);
}
