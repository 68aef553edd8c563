#pragma once

#include <memory>

namespace tarnwick::platform
{
/** A streaming sample-rate converter for planar float sound: a band-limited
    (windowed-sinc) filter, so nothing above the lower rate's band folds back
    into it and no images rise above it. The output is aligned with the input:
    output frame j lies at input time j × inputRate / outputRate, also right
    after a reset.

    Construction and reset allocate; process allocates nothing once the amounts
    passed settle, so the audio thread can call it block after block. One thread
    at a time. */
class Resampler
{
public:
    Resampler (int numChannels, double inputRate, double outputRate);
    ~Resampler();

    bool isValid() const noexcept;
    int getNumChannels() const noexcept { return numChannels; }
    double getInputRate() const noexcept { return inputRate; }
    double getOutputRate() const noexcept { return outputRate; }

    /** Forgets all input: the next output frame is aligned to the next input
        frame. Allocates. */
    void reset();

    /** Takes `inputFrames` frames (null input: the end of the input, so the
        frames held back come out) and writes at most `maxOutputFrames` frames;
        returns how many it wrote. Input it cannot use yet is kept. */
    int process (const float* const* input, int inputFrames, float* const* output, int maxOutputFrames);

    /** Input frames held inside, not yet turned into output. */
    double getBufferedInputFrames() const;

    /** Roughly the input frames still needed for outputFrames more output. */
    int inputFramesNeededFor (int outputFrames) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int numChannels;
    double inputRate, outputRate;
};
} // namespace tarnwick::platform
