#pragma once

#include <vector>

namespace tarnwick
{
/** The last stage of playback: keeps every sample within full scale without
    touching material below about −1 dBFS. Peaks above it are brought under
    full scale by a gain that looks 1.5 ms ahead, so it is already down when
    the peak arrives, and recovers over about 80 ms: no clipping, and no
    distortion of the kind hard clipping makes. One gain for all channels, so
    the stereo image stays where it is.

    The caller renders the lookahead ahead of what it outputs: process takes
    frames + getLookahead() frames of input and limits the first frames of
    them. prepare allocates; process and reset allocate nothing (device
    thread). */
class PeakLimiter
{
public:
    static constexpr float threshold = 0.89125094f; // −1 dBFS
    static constexpr float ceiling = 0.999f;

    void prepare (double sampleRate, int maximumFrames);
    int getLookahead() const noexcept { return lookahead; }
    void reset() noexcept;

    /** input[c] holds frames + getLookahead() frames; output[c] receives the
        first `frames` of them, limited. Output may be the input itself. */
    void process (float* const* input, float* const* output, int numChannels, int frames) noexcept;

    /** The gain the largest peak of a window is brought to: itself below the
        threshold, then a smooth knee that never reaches the ceiling. */
    static float limitedPeak (float peak) noexcept;

private:
    int lookahead = 0;
    double releaseCoefficient = 0.0;

    std::vector<float> targets; // per frame of one call: the gain that frame needs
    std::vector<int> window;    // indices of a falling run of targets, for the sliding minimum
    std::vector<float> history; // the released gains of the last lookahead + 1 frames
    int historyPosition = 0;
    double historySum = 0.0;
    double released = 1.0;
};

} // namespace tarnwick
