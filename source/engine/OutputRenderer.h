#pragma once

#include "library/LibraryDocument.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace tarnwick
{
/** The device side of playback: takes frames at the file's rate from the
    engine's ring, applies the channel matrix and up to five equaliser filters,
    resamples to the device's rate and applies the output gain.

    The filters run at the file's rate, before resampling, so a change of device
    rate needs no new coefficients. Frames that the resampler fetched but did not
    use are kept, already filtered, for the next block: filtering them again
    would run every filter twice over those frames.

    `render` runs on the device thread with the engine's spin lock held and
    allocates nothing; `makeBuffers` allocates and is called on the message
    thread, outside the lock, the result swapped in under it. */
class OutputRenderer
{
public:
    static constexpr int maxFetchFrames = 32832;
    static constexpr int numBandSlots = 5;

    /** Everything the renderer writes to, sized for one file. */
    struct Buffers
    {
        int numChannels = 0;
        juce::AudioBuffer<float> mixBuffer, spareOutput;
        std::vector<std::unique_ptr<juce::LagrangeInterpolator>> interpolators;
        std::vector<std::array<std::array<float, 2>, numBandSlots>> filterStates;
        int carriedFrames = 0;
    };

    static std::unique_ptr<Buffers> makeBuffers (int numChannels);

    /** Swaps in buffers made by makeBuffers; the old ones come back for the
        caller to free outside the lock. */
    void swapBuffers (std::unique_ptr<Buffers>& buffers) noexcept;

    /** left out = m00·L + m01·R, right out = m10·L + m11·R, for stereo files. */
    struct Matrix
    {
        double m00 = 1.0, m01 = 0.0, m10 = 0.0, m11 = 1.0;
    };
    void setMatrix (Matrix newMatrix) noexcept { matrix = newMatrix; }
    Matrix getMatrix() const noexcept { return matrix; }

    /** A band's biquad normalised by a0, as the filters run it. */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        bool flat = true;
    };

    struct BandDesign
    {
        std::array<Biquad, numBandSlots> bands;
        bool bypass = true;
    };

    /** The first five bands, clamped and designed at the file's rate; later
        bands are ignored. Pure; call it outside the lock. */
    static BandDesign designBands (const std::vector<EqBand>& bands, double fileSampleRate);
    void setBands (const BandDesign& design) noexcept { bandDesign = design; }

    /** Clears the interpolators, filter states and carried frames before the next
        render (a seek, a new device). */
    void requestReset() noexcept { resetPending = true; }

    /** Read access to the ring the engine fills. */
    struct RingView
    {
        const std::vector<std::vector<float>>* channels = nullptr;
        int size = 0;
        juce::int64 framesRead = 0;
        juce::int64 framesWritten = 0;
    };

    /** Writes `frames` samples to every non-null output (the outputs arrive
        zeroed) and returns how many ring frames were used up. */
    int render (const RingView& ring, float* const* outputs, int numOutputs, int frames, double fileRate,
                double deviceRate, float gain) noexcept;

private:
    void reset() noexcept;
    void fetchMixAndFilter (const RingView& ring, juce::int64 from, int count, int destOffset) noexcept;

    std::unique_ptr<Buffers> buffers;
    Matrix matrix;
    BandDesign bandDesign;
    bool resetPending = true;
};

} // namespace tarnwick
