#include "engine/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
namespace
{
constexpr double lookaheadSeconds = 0.0015;
constexpr double releaseSeconds = 0.08;
} // namespace

float PeakLimiter::limitedPeak (float peak) noexcept
{
    if (!(peak > threshold))
        return peak;

    constexpr float knee = ceiling - threshold;
    return threshold + knee * (1.0f - std::exp (-(peak - threshold) / knee));
}

void PeakLimiter::prepare (double sampleRate, int maximumFrames)
{
    lookahead = std::clamp ((int)std::lround (sampleRate * lookaheadSeconds), 8, 512);
    releaseCoefficient = std::exp (-1.0 / (releaseSeconds * sampleRate));
    targets.assign ((size_t)(maximumFrames + lookahead), 1.0f);
    window.assign ((size_t)(maximumFrames + lookahead), 0);
    history.assign ((size_t)(lookahead + 1), 1.0f);
    reset();
}

void PeakLimiter::reset() noexcept
{
    std::fill (history.begin(), history.end(), 1.0f);
    historyPosition = 0;
    historySum = (double)history.size();
    released = 1.0;
}

void PeakLimiter::process (float* const* input, float* const* output, int numChannels, int frames) noexcept
{
    const auto span = std::min (frames + lookahead, (int)targets.size());
    frames = span - lookahead;

    if (frames <= 0)
        return;

    bool anyOver = false;

    for (int k = 0; k < span; ++k)
    {
        float peak = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            peak = std::max (peak, std::abs (input[c][k]));

        // A NaN must not poison the gain for good: it is passed on untouched.
        if (peak > threshold)
        {
            targets[(size_t)k] = limitedPeak (peak) / peak;
            anyOver = true;
        }
        else
        {
            targets[(size_t)k] = 1.0f;
        }
    }

    const auto historyLength = (int)history.size();

    if (!anyOver && released == 1.0 && historySum == (double)historyLength)
    {
        for (int c = 0; c < numChannels; ++c)
            if (output[c] != input[c])
                std::copy (input[c], input[c] + frames, output[c]);
        return;
    }

    // Sliding minimum of the targets over [i, i + lookahead]: the window holds
    // indices whose targets rise from front to back.
    int front = 0, back = 0;

    for (int k = 0; k < lookahead; ++k)
    {
        while (back > front && targets[(size_t)window[(size_t)(back - 1)]] >= targets[(size_t)k])
            --back;
        window[(size_t)back++] = k;
    }

    for (int i = 0; i < frames; ++i)
    {
        const auto newest = i + lookahead;
        while (back > front && targets[(size_t)window[(size_t)(back - 1)]] >= targets[(size_t)newest])
            --back;
        window[(size_t)back++] = newest;

        while (window[(size_t)front] < i)
            ++front;

        const auto needed = targets[(size_t)window[(size_t)front]];

        // Falls at once to what the window needs, rises back slowly (in double:
        // near 1 a float's steps are coarser than the rise).
        released = std::min ((double)needed, 1.0 - (1.0 - released) * releaseCoefficient);
        if (released > 0.999999 && needed == 1.0f)
            released = 1.0;

        // Averaged over lookahead + 1 frames: every gain in the average is at
        // most what frame i needs, since each window covered frame i.
        historySum += (float)released - history[(size_t)historyPosition];
        history[(size_t)historyPosition] = (float)released;
        historyPosition = (historyPosition + 1) % historyLength;

        if (released == 1.0 && historySum > (double)historyLength - 1.0e-6)
        {
            bool settled = true;
            for (auto g : history)
                settled = settled && g == 1.0f;
            if (settled)
                historySum = (double)historyLength;
        }

        // Frames before a reset never saw this window: the bound holds for
        // them through the frame's own need.
        const auto gain = std::min ((float)(historySum / historyLength), targets[(size_t)i]);

        for (int c = 0; c < numChannels; ++c)
            output[c][i] = input[c][i] * gain;
    }
}

} // namespace tarnwick
