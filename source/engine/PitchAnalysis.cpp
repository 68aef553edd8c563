/*
 * Measures how strongly notes sound in a stretch of an audio file. The passage length picks an FFT
 * size and hop; each frame is mixed to mono, windowed and transformed, and the peaks near a note's
 * harmonics are scored. Scores add up over the frames in two tables, one as recorded and one with
 * the equaliser's gains applied. Only after the last frame are noise floors subtracted and
 * strengths normalised and written to the profile, so leaving early returns a profile without
 * notes. The profile's own methods then work purely on that finished map.
 */
#include "engine/PitchAnalysis.h"

#include "engine/Equaliser.h"
#include "library/AudioFileInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwick
{
namespace
{
constexpr int lowestNote = 33;  // A1, 55 Hz
constexpr int highestNote = 96; // C7, 2093 Hz
// The tables cover notes 24 to 107, wider than the notes searched: 33 to 96 fill indices 9 to 72.
// The other entries stay 0, which noiseFloor leaves out of its count.
constexpr int tableFirstNote = 24;
constexpr int tableSize = 84;
constexpr int harmonicCount = 5;
constexpr std::array<double, harmonicCount> harmonicWeights{1.0, 0.55, 0.35, 0.22, 0.15};
constexpr double searchBand = 0.0293; // a little over half a semitone either side
constexpr double fundamentalCheck = 0.5;
// An exponent above 1 pushes weak notes down: half the normaliser gives about 0.33, and a note
// needs about 0.24 of it to pass weakestStrength.
constexpr double outputExponent = 1.6;
constexpr double weakestStrength = 0.1;
constexpr int maximumFrames = 400;

/** The bins where one harmonic of one note is looked for; empty when hi < lo. */
struct BinRange
{
    // The defaults make an empty range, so a harmonic that is never given bins is skipped.
    int lo = 1;
    int hi = 0;
};

using NoteTable = std::array<double, tableSize>;
using HarmonicPeaks = std::array<double, harmonicCount>;

double score (const HarmonicPeaks& x)
{
    double sum = 0.0;

    for (int h = 0; h < harmonicCount; ++h)
        sum += harmonicWeights[(size_t)h] * x[(size_t)h];

    const double strongestOvertone = *std::max_element (x.begin() + 1, x.end());

    if (strongestOvertone > 0.0)
    {
        // A note whose fundamental is weaker than half its strongest overtone is
        // more likely that overtone's own note: damp it.
        const double d = std::min (x[0] / (fundamentalCheck * strongestOvertone), 1.0);
        // Squaring makes the damping steep: a fundamental of 1 under an overtone of 4 gives d =
        // 0.5, so a quarter of the sum is left.
        return sum * d * d;
    }

    return sum;
}

/** The value at 35 % of the sorted positive entries; 0 when none is positive. */
double noiseFloor (const NoteTable& table)
{
    std::vector<double> positive;

    for (auto v : table)
        if (v > 0.0)
            positive.push_back (v);

    if (positive.empty())
        return 0.0;

    std::sort (positive.begin(), positive.end());
    // Multiplying before dividing keeps the index whole and below the size: 64 entries give index
    // 22, a single entry index 0.
    return positive[positive.size() * 35 / 100];
}

// One linear gain per FFT bin, or an empty vector when no band changes the sound; the caller takes
// empty to mean that the raw magnitudes are used as they are.
std::vector<float> equaliserGains (const std::vector<EqBand>& bands, int half, double binWidth,
                                   double sampleRate)
{
    const bool anyBandActive =
        std::any_of (bands.begin(), bands.end(), [] (const EqBand& b) { return std::abs (b.gain) >= 0.01; });

    if (!anyBandActive)
        return {};

    // The spectrum as the listener hears it; below 20 Hz, under every band's range, it counts as recorded.
    std::vector<float> gains ((size_t)half, 1.0f);

    for (int k = 0; k < half; ++k)
    {
        const double frequency = k * binWidth;

        if (frequency >= 20.0)
            gains[(size_t)k] =
                static_cast<float> (std::pow (10.0, eqResponseDb (bands, frequency, sampleRate) / 20.0));
    }

    return gains;
}
} // namespace

//==============================================================================
std::vector<std::pair<int, double>> PitchProfile::strongestNotes() const
{
    std::vector<std::pair<int, double>> notes (strengthByNote.begin(), strengthByNote.end());
    // The map hands over its notes in ascending order, and a stable sort keeps that order among
    // equal strengths.
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const auto& a, const auto& b) { return a.second > b.second; });

    if (notes.size() > 3)
        notes.resize (3);

    return notes;
}

PitchProfile PitchProfile::transposed (int semitones) const
{
    PitchProfile copy;
    copy.startSeconds = startSeconds;
    copy.endSeconds = endSeconds;

    for (const auto& [note, strength] : strengthByNote)
        copy.strengthByNote[note + semitones] = strength;

    return copy;
}

std::optional<double> PitchProfile::centreNote() const
{
    double top = 0.0;
    bool any = false;

    for (const auto& entry : strengthByNote)
    {
        top = any ? std::max (top, entry.second) : entry.second;
        any = true;
    }

    // Written as a negation so that a NaN maximum is refused too.
    if (!any || !(top > 0.0))
        return std::nullopt;

    double weightSum = 0.0;
    double weightedNotes = 0.0;

    for (const auto& [note, strength] : strengthByNote)
    {
        if (strength >= 0.4 * top)
        {
            // The cube lets the strongest notes decide: strength 1 at note 60 and 0.5 at note 64
            // weigh 1 and 0.125, giving a centre of about 60.4.
            const double weight = strength * strength * strength;
            weightSum += weight;
            weightedNotes += weight * note;
        }
    }

    // Cubes of extremely small strengths can underflow to 0, which would make the division below
    // meaningless.
    if (weightSum == 0.0)
        return std::nullopt;

    return weightedNotes / weightSum;
}

bool operator== (const PitchProfile& a, const PitchProfile& b)
{
    return a.strengthByNote == b.strengthByNote && a.startSeconds == b.startSeconds &&
           a.endSeconds == b.endSeconds;
}

//==============================================================================
std::optional<PitchAnalysisWindow> pitchAnalysisWindowFor (juce::int64 passageFrames)
{
    if (passageFrames <= 1024)
        return std::nullopt;

    int size = 1024;

    // Sizes are tried largest first, so the first that fits gives the finest frequency resolution
    // the passage allows.
    for (int candidate : {16384, 8192, 4096, 2048})
    {
        if (candidate <= passageFrames)
        {
            size = candidate;
            break;
        }
    }

    // Frames overlap by half until the passage is too long for that. With 10,000,000 frames and
    // size 16384 the hop becomes 24959, which gives 401 frames with gaps between them.
    return PitchAnalysisWindow{size,
                               std::max<juce::int64> (size / 2, (passageFrames - size) / maximumFrames)};
}

PitchProfile analyseLoopPitches (const juce::File& audioFile, double startSeconds, double endSeconds,
                                 std::vector<EqBand> bands, const std::function<bool()>& shouldCancel)
{
    PitchProfile profile;
    // The range is set before anything can fail, so every early return carries it.
    profile.startSeconds = startSeconds;
    profile.endSeconds = endSeconds;

    std::unique_ptr<juce::AudioFormatReader> reader (sharedFormatManager().createReaderFor (audioFile));

    if (reader == nullptr || reader->sampleRate <= 0.0)
        return profile;

    const double rate = reader->sampleRate;
    const auto start = std::max<juce::int64> (static_cast<juce::int64> (rate * startSeconds), 0);
    // Cut off at the end of the file. A start beyond the end makes this negative, which
    // pitchAnalysisWindowFor answers with nothing.
    const auto frames = std::min (reader->lengthInSamples - start,
                                  static_cast<juce::int64> ((endSeconds - startSeconds) * rate));
    const auto window = pitchAnalysisWindowFor (frames);

    if (!window)
        return profile;

    const int size = window->fftSize;
    const int half = size / 2;
    const double binWidth = rate / size;
    // The FFT takes the power of two, not the size: 14 for 16384.
    const juce::dsp::FFT fft (static_cast<int> (std::round (std::log2 (size))));
    const juce::dsp::WindowingFunction<float> hann ((size_t)size, juce::dsp::WindowingFunction<float>::hann);
    const auto gains = equaliserGains (bands, half, binWidth, rate);

    // Where each harmonic of each note is looked for does not change from frame to frame.
    std::array<std::array<BinRange, harmonicCount>, highestNote - lowestNote + 1> searchBins{};

    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);

        for (int h = 0; h < harmonicCount; ++h)
        {
            const double fh = (h + 1) * f0;
            auto& bins = searchBins[(size_t)(note - lowestNote)][(size_t)h];

            // A harmonic at or above half the sample rate cannot be in the spectrum; its range
            // stays empty and it adds nothing to the score.
            if (fh < rate / 2)
            {
                // Bin 0, the constant offset, is kept out, and the upper end stays within
                // magnitude. At 44100 Hz and size 16384, 440 Hz is looked for in bins 159 to 168.
                bins.lo = std::max (static_cast<int> (std::round (fh * (1.0 - searchBand) / binWidth)), 1);
                bins.hi =
                    std::min (static_cast<int> (std::round (fh * (1.0 + searchBand) / binWidth)), half - 1);
            }
        }
    }

    const int channels = std::max (1, static_cast<int> (reader->numChannels));
    juce::AudioBuffer<float> block (channels, size);
    // The real-only transform works in place and needs room for twice the FFT size.
    std::vector<float> spectrum (2 * (size_t)size);
    std::vector<float> magnitude ((size_t)half);
    NoteTable unweighted{};
    NoteTable heard{};
    const float channelScale = 1.0f / static_cast<float> (channels);

    // Only whole frames are analysed; a remainder shorter than size at the end is left out.
    for (auto p = start; p + size <= start + frames; p += window->hop)
    {
        if (shouldCancel && shouldCancel())
            return profile;

        // A read error ends the loop, not the analysis: the frames summed so far still make a
        // profile.
        if (!reader->read (block.getArrayOfWritePointers(), channels, p, size))
            break;

        // The buffer still holds the previous frame's spectrum, and the channels below are added
        // to what is there.
        std::fill (spectrum.begin(), spectrum.end(), 0.0f);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::addWithMultiply (spectrum.data(), block.getReadPointer (ch),
                                                          channelScale, size);

        hann.multiplyWithWindowingTable (spectrum.data(), (size_t)size);
        fft.performRealOnlyForwardTransform (spectrum.data(), true);

        for (int k = 0; k < half; ++k)
        {
            // The transform leaves real and imaginary parts side by side, two floats per bin.
            const float re = spectrum[2 * (size_t)k];
            const float im = spectrum[2 * (size_t)k + 1];
            magnitude[(size_t)k] = std::sqrt (re * re + im * im);
        }

        for (int note = lowestNote; note <= highestNote; ++note)
        {
            HarmonicPeaks raw{};
            HarmonicPeaks weighted{};

            for (int h = 0; h < harmonicCount; ++h)
            {
                const auto& bins = searchBins[(size_t)(note - lowestNote)][(size_t)h];

                if (bins.lo > bins.hi)
                    continue;

                // The peak is chosen in the recorded spectrum and the gain of that same bin
                // applied, so both tables describe the same partial.
                int best = bins.lo;

                for (int k = bins.lo + 1; k <= bins.hi; ++k)
                    if (magnitude[(size_t)k] > magnitude[(size_t)best])
                        best = k;

                raw[(size_t)h] = magnitude[(size_t)best];
                weighted[(size_t)h] = gains.empty() ? raw[(size_t)h] : raw[(size_t)h] * gains[(size_t)best];
            }

            unweighted[(size_t)(note - tableFirstNote)] += score (raw);
            heard[(size_t)(note - tableFirstNote)] += score (weighted);
        }
    }

    // Each table gets its own floor, because the equaliser shifts the level of the noise along
    // with the notes.
    const double floorUnweighted = noiseFloor (unweighted);
    const double floorHeard = noiseFloor (heard);
    NoteTable strength{};
    double strongestHeard = 0.0;
    double strongestUnweighted = 0.0;

    for (size_t i = 0; i < (size_t)tableSize; ++i)
    {
        // Notes at or below the floor become 0 and so never reach the profile.
        strength[i] = std::max (heard[i] - floorHeard, 0.0);
        strongestHeard = std::max (strongestHeard, strength[i]);
        strongestUnweighted = std::max (strongestUnweighted, std::max (unweighted[i] - floorUnweighted, 0.0));
    }

    // Normalising by the geometric mean of both maxima lets an equaliser that
    // cuts the whole passage show as weaker strengths.
    const double normaliser = strongestHeard > 0.0
                                  ? std::sqrt (strongestHeard) * std::sqrt (strongestUnweighted)
                                  : strongestUnweighted;

    // Silence ends here, before the division. Otherwise, a heard maximum of 25 against an
    // unweighted one of 100 gives a normaliser of 50, so the strongest note comes out at 0.5 to
    // the power 1.6, about 0.33.
    if (!(normaliser > 0.0))
        return profile;

    for (size_t i = 0; i < (size_t)tableSize; ++i)
    {
        // A boost can lift the heard maximum above the normaliser; strengths stay at most 1.
        const double v = std::min (std::pow (strength[i] / normaliser, outputExponent), 1.0);

        if (v > weakestStrength)
            profile.strengthByNote[(int)i + tableFirstNote] = v;
    }

    return profile;
}

} // namespace tarnwick
