#include "engine/OutputRenderer.h"

#include "engine/Equaliser.h"

#include <cmath>
#include <cstring>

namespace tarnwick
{
std::unique_ptr<OutputRenderer::Buffers> OutputRenderer::makeBuffers (int numChannels)
{
    auto buffers = std::make_unique<Buffers>();
    const auto channels = std::max (numChannels, 1);
    buffers->numChannels = numChannels;
    buffers->mixBuffer.setSize (channels, maxFetchFrames);
    buffers->mixBuffer.clear();
    buffers->spareOutput.setSize (1, maxFetchFrames);

    for (int i = 0; i < std::max (numChannels, 2); ++i)
        buffers->interpolators.push_back (std::make_unique<juce::LagrangeInterpolator>());

    buffers->filterStates.resize ((size_t)channels);
    return buffers;
}

void OutputRenderer::swapBuffers (std::unique_ptr<Buffers>& other) noexcept
{
    std::swap (buffers, other);
    resetPending = true;
}

OutputRenderer::BandDesign OutputRenderer::designBands (const std::vector<EqBand>& bands,
                                                        double fileSampleRate)
{
    BandDesign design;
    design.bypass = isFlatEq (bands);

    for (size_t i = 0; i < bands.size() && i < (size_t)numBandSlots; ++i)
    {
        const auto band = bands[i].clamped();
        const auto k = designBiquad (band, fileSampleRate);
        auto& slot = design.bands[i];
        slot.b0 = (float)(k.b0 / k.a0);
        slot.b1 = (float)(k.b1 / k.a0);
        slot.b2 = (float)(k.b2 / k.a0);
        slot.a1 = (float)(k.a1 / k.a0);
        slot.a2 = (float)(k.a2 / k.a0);
        slot.flat = band.isFlat();
    }

    return design;
}

void OutputRenderer::reset() noexcept
{
    for (auto& interpolator : buffers->interpolators)
        interpolator->reset();

    for (auto& channel : buffers->filterStates)
        for (auto& state : channel)
            state = {0.0f, 0.0f};

    buffers->carriedFrames = 0;
    resetPending = false;
}

void OutputRenderer::fetchMixAndFilter (const RingView& ring, juce::int64 from, int count,
                                        int destOffset) noexcept
{
    auto& b = *buffers;
    const auto channels = b.numChannels;

    // Copy from the ring, in at most two pieces where it wraps.
    for (int c = 0; c < channels; ++c)
    {
        const auto& source = (*ring.channels)[(size_t)c];
        auto* dest = b.mixBuffer.getWritePointer (c, destOffset);
        auto index = (int)(from % ring.size);
        int done = 0;

        while (done < count)
        {
            const auto n = std::min (count - done, ring.size - index);
            std::memcpy (dest + done, source.data() + index, sizeof (float) * (size_t)n);
            done += n;
            index = 0;
        }
    }

    if (channels == 2)
    {
        const auto& m = matrix;

        if (!(m.m00 == 1.0 && m.m01 == 0.0 && m.m10 == 0.0 && m.m11 == 1.0))
        {
            auto* left = b.mixBuffer.getWritePointer (0, destOffset);
            auto* right = b.mixBuffer.getWritePointer (1, destOffset);

            for (int i = 0; i < count; ++i)
            {
                const auto l = (double)left[i];
                const auto r = (double)right[i];
                left[i] = (float)(m.m00 * l + m.m01 * r);
                right[i] = (float)(m.m10 * l + m.m11 * r);
            }
        }
    }

    if (bandDesign.bypass)
        return;

    for (int c = 0; c < channels; ++c)
    {
        auto* data = b.mixBuffer.getWritePointer (c, destOffset);

        for (int slot = 0; slot < numBandSlots; ++slot)
        {
            const auto& k = bandDesign.bands[(size_t)slot];

            if (k.flat)
                continue;

            auto& state = b.filterStates[(size_t)c][(size_t)slot];
            auto s1 = state[0];
            auto s2 = state[1];

            for (int i = 0; i < count; ++i)
            {
                const auto x = data[i];
                const auto y = k.b0 * x + s1;
                s1 = k.b1 * x - k.a1 * y + s2;
                s2 = k.b2 * x - k.a2 * y;
                data[i] = y;
            }

            state[0] = s1;
            state[1] = s2;
        }
    }
}

int OutputRenderer::render (const RingView& ring, float* const* outputs, int numOutputs, int frames,
                            double fileRate, double deviceRate, float gain) noexcept
{
    if (buffers == nullptr || buffers->numChannels < 1 || frames < 1 || ring.channels == nullptr ||
        ring.size <= 0 || (int)ring.channels->size() < buffers->numChannels)
        return 0;

    auto& b = *buffers;
    const auto q = fileRate / deviceRate;
    const auto resample = std::abs (q - 1.0) > 1.0e-9;

    if (resetPending)
        reset();

    const auto needed = resample ? (int)std::ceil (frames * q) + 8 : frames;

    if (needed > maxFetchFrames || frames > b.spareOutput.getNumSamples())
        return 0;

    // Frames fetched last time but not used are already mixed and filtered;
    // only the frames after them come from the ring.
    const auto carried = std::min (b.carriedFrames, needed);
    const auto fetchFrom = ring.framesRead + b.carriedFrames;
    const auto fresh =
        (int)juce::jlimit ((juce::int64)0, (juce::int64) (needed - carried), ring.framesWritten - fetchFrom);

    if (fresh > 0)
        fetchMixAndFilter (ring, fetchFrom, fresh, b.carriedFrames);

    const auto real = b.carriedFrames + fresh;
    const auto channels = b.numChannels;

    for (int c = 0; c < channels; ++c)
        if (needed > real)
            b.mixBuffer.clear (c, real, needed - real);

    const auto numInterpolators = (int)b.interpolators.size();
    int used = 0;

    for (int i = 0; i < std::max (numOutputs, 1); ++i)
    {
        if (i >= numInterpolators)
        {
            // Further outputs carry the same source channel as the last one.
            if (i < numOutputs && outputs[i] != nullptr && outputs[numInterpolators - 1] != nullptr)
                juce::FloatVectorOperations::copy (outputs[i], outputs[numInterpolators - 1], frames);
            continue;
        }

        auto* dest = i < numOutputs ? outputs[i] : nullptr;

        // The first output decides how far the ring moves on, so it is rendered
        // even when the device gives no buffer for it.
        if (dest == nullptr)
        {
            if (i != 0)
                continue;
            dest = b.spareOutput.getWritePointer (0);
            juce::FloatVectorOperations::clear (dest, frames);
        }

        const auto sourceChannel = channels == 1 ? 0 : std::min (channels - 1, i);
        const auto* source = b.mixBuffer.getReadPointer (sourceChannel);
        int consumed;

        if (resample)
        {
            consumed = b.interpolators[(size_t)i]->processAdding (q, source, dest, frames, gain);
        }
        else
        {
            if (gain == 1.0f)
                juce::FloatVectorOperations::copy (dest, source, frames);
            else
                juce::FloatVectorOperations::copyWithMultiply (dest, source, gain, frames);
            consumed = frames;
        }

        if (i == 0)
            used = consumed;
    }

    used = std::min (used, real);
    const auto left = real - used;

    if (left > 0)
        for (int c = 0; c < channels; ++c)
        {
            auto* data = b.mixBuffer.getWritePointer (c);
            std::memmove (data, data + used, sizeof (float) * (size_t)left);
        }

    b.carriedFrames = left;
    return used;
}

} // namespace tarnwick
