#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tarnwick
{
/** The sum of a block's channels over its first count frames: a one-channel
    block's own samples, or the sum written into scratch (which must hold count
    floats). The analyses divide by the channel count afterwards, on as few
    values as they can. */
inline const float* sumOfChannels (const juce::AudioBuffer<float>& block, int count,
                                   std::vector<float>& scratch)
{
    const int channels = block.getNumChannels();

    if (channels == 1)
        return block.getReadPointer (0);

    juce::FloatVectorOperations::add (scratch.data(), block.getReadPointer (0), block.getReadPointer (1),
                                      count);

    for (int ch = 2; ch < channels; ++ch)
        juce::FloatVectorOperations::add (scratch.data(), block.getReadPointer (ch), count);

    return scratch.data();
}
} // namespace tarnwick
