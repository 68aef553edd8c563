/*
 * Pulls playback from the device end: render settles waiting cuts and the start or stop of
 * playing, renderChunk asks for one chunk plus the limiter's lookahead, and renderAhead makes the
 * part still lacking from ring frames that come through fetch and fetchMixAndFilter. What was made
 * beyond the output stays at the front of staging and tone for the next chunk, so the ring cursor
 * runs ahead of what is heard, and publishPosition works the difference back out. The motion and
 * envelope carry a pause or start across blocks; the fade fields do the same for a cut.
 */
#include "engine/OutputRenderer.h"

#include "engine/Equaliser.h"
#include "engine/TonePlayer.h"

#include <cmath>
#include <cstring>

namespace tarnwick
{
namespace
{
// At 48000 Hz a gain change is spread over about 960 device frames.
constexpr double gainRampSeconds = 0.02;

// Device callbacks longer than this are rendered in pieces of it.
constexpr int minimumChunkFrames = 4096;

} // namespace

// The half-frame offset makes the curve symmetrical: the weights at i and n - 1 - i add up to one.
// For n = 4 they are about 0.04, 0.31, 0.69 and 0.96. n must be above zero.
float OutputRenderer::crossfadeWeight (int i, int n) noexcept
{
    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * ((float)i + 0.5f) / (float)n);
}

std::unique_ptr<OutputRenderer::Buffers> OutputRenderer::makeBuffers (int numChannels, double ringRate,
                                                                      double deviceRate, int deviceBlockSize)
{
    auto b = std::make_unique<Buffers>();
    const auto channels = std::max (numChannels, 1);
    b->numChannels = numChannels;
    b->ringRate = ringRate;
    // Without a usable device rate the ratio becomes 1, and no resampler is made.
    b->deviceRate = deviceRate > 0.0 ? deviceRate : ringRate;
    b->ringFramesPerDeviceFrame = b->ringRate / b->deviceRate;
    b->maxChunk = std::max (minimumChunkFrames, deviceBlockSize);
    b->limiter.prepare (b->deviceRate, b->maxChunk);
    // The splice counts ring frames because fetch crossfades before resampling; the envelope
    // counts device frames because renderChunk applies it afterwards. A 96000 Hz ring on a 48000
    // Hz device gives a splice of 480 frames and an envelope step of 1/240.
    b->spliceFadeFrames = std::max (1, (int)std::lround (spliceFadeSeconds * b->ringRate));
    b->envelopeStep = 1.0f / (float)std::max (1.0, spliceFadeSeconds * b->deviceRate);

    // Staging must hold a full chunk with the lookahead behind it. At 48000 Hz the lookahead is
    // 72, so a chunk of 4096 needs 4168 frames; from a 96000 Hz ring that takes 8336 input frames,
    // and mix gets 64 more.
    const auto stagingFrames = b->maxChunk + b->limiter.getLookahead();
    const auto mixFrames = (int)std::ceil (stagingFrames * std::max (1.0, b->ringFramesPerDeviceFrame)) + 64;

    b->mix.setSize (channels, mixFrames);
    b->oldFrames.setSize (channels, std::max (mixFrames, stagingFrames));
    b->staging.setSize (channels, stagingFrames);
    b->tone.setSize (1, stagingFrames);
    b->limited.setSize (channels, stagingFrames);
    b->tone.clear();
    b->mix.clear();
    b->oldFrames.clear();
    b->staging.clear();
    b->filterStates.resize ((size_t)channels);
    b->pointers.resize ((size_t)channels);

    if (std::abs (b->ringFramesPerDeviceFrame - 1.0) > 1.0e-9)
        b->resampler = std::make_unique<platform::Resampler> (channels, b->ringRate, b->deviceRate);

    return b;
}

OutputRenderer::BandDesign OutputRenderer::designBands (const std::vector<EqBand>& bands, double sampleRate)
{
    BandDesign design;
    design.bypass = isFlatEq (bands);

    // Slots past the last band keep their default flat flag, so the filter loop skips them.
    for (size_t i = 0; i < bands.size() && i < (size_t)numBandSlots; ++i)
    {
        const auto band = bands[i].clamped();
        const auto k = designBiquad (band, sampleRate);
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

OutputRenderer::OutputRenderer() = default;
OutputRenderer::~OutputRenderer() = default;

void OutputRenderer::swapRing (std::unique_ptr<FrameRing>& newRing, std::unique_ptr<Buffers>& newBuffers,
                               juce::uint64 lastCutSerial) noexcept
{
    std::swap (ring, newRing);
    std::swap (buffers, newBuffers);

    // The position, crossfade and envelope refer to the old ring's frames, so they go back to the
    // start together. An endFrame of -1 means the end is not known yet, and a wall at the maximum
    // holds nothing back.
    cursor = streamStart = 0;
    zerosAfterEnd = 0;
    fading = false;
    cutIsWaiting = false;
    motion = Motion::silent;
    envelope = 0.0f;
    heardFrame.store (0.0);
    fetchFrame.store (0);
    endFrame.store (-1);
    streamWall.store (std::numeric_limits<juce::int64>::max());

    // Whatever was published for the old ring is of no use for this one.
    Cut stale;
    pendingCut.take (stale);
    // A cut with this serial reads as made, though it may have been thrown away just above.
    appliedCut.store (lastCutSerial, std::memory_order_release);

    // JUCE's reset also puts the gain straight on its target, so a half-done ramp ends here and
    // later changes ramp at the new device's rate.
    if (buffers != nullptr)
        gain.reset (buffers->deviceRate, gainRampSeconds);
}

// The cursor and a crossfade in progress stay, since they count ring frames and the ring is the
// same. The new staging starts empty, so restart covers the break in the waveform with a fade in.
void OutputRenderer::swapBuffers (std::unique_ptr<Buffers>& newBuffers) noexcept
{
    std::swap (buffers, newBuffers);

    if (buffers != nullptr)
        gain.reset (buffers->deviceRate, gainRampSeconds);

    restart();
}

void OutputRenderer::forgetTone() noexcept
{
    if (buffers != nullptr)
        buffers->toneAhead = 0;
}

// The block need only fit: 512 frames suit buffers made for chunks of 4096, while channels and
// rates must match exactly.
bool OutputRenderer::suits (int numChannels, double ringRate, double deviceRate,
                            int deviceBlockSize) const noexcept
{
    return buffers != nullptr && buffers->numChannels == numChannels && buffers->ringRate == ringRate &&
           buffers->deviceRate == deviceRate && deviceBlockSize <= buffers->maxChunk;
}

void OutputRenderer::restart() noexcept
{
    // The device went away and came back: start again from silence.
    if (motion != Motion::silent)
    {
        // A fade out under way is turned as well. If running is false, the next render turns it
        // back, and from an envelope of 0 it ends silent at once.
        motion = Motion::fadingIn;
        envelope = 0.0f;
    }
}

//==============================================================================
void OutputRenderer::render (float* const* outputs, int numOutputs, int frames, TonePlayer* tone) noexcept
{
    // With no channels, the choice of a source channel in renderChunk would come to -1.
    if (buffers == nullptr || buffers->numChannels < 1 || frames < 1)
        return;

    if (ring == nullptr)
    {
        // Nothing loaded: the tone alone.
        if (tone != nullptr && tone->isSounding())
            for (int offset = 0; offset < frames;)
            {
                // A block of 10000 frames with a maxChunk of 4096 goes out as 4096, 4096 and 1808.
                const auto n = std::min (frames - offset, buffers->maxChunk);
                renderChunk (outputs, numOutputs, offset, n, tone);
                offset += n;
            }
        return;
    }

    pendingSettings.take (settings);
    takeCut();

    // Nothing is heard while silent, so a seek takes effect at once and
    // without a fade, also when playing starts in this very block.
    if (motion == Motion::silent && cutIsWaiting)
    {
        cursor = streamStart = cutWaiting.enterAt;
        zerosAfterEnd = 0;
        fading = false;
        cutIsWaiting = false;
        // The staged frames come from before the seek and would otherwise be heard first.
        discardRenderedAhead();
        // Frames before the new position are given back before the serial is published, so a
        // thread that sees the cut applied also sees them released.
        ring->released.store (cursor, std::memory_order_release);
        appliedCut.store (cutWaiting.serial, std::memory_order_release);
    }

    // Read once, so the tests below agree even if the flag changes meanwhile.
    const auto wanted = running.load();

    if (motion == Motion::silent && wanted)
    {
        gain.setCurrentAndTargetValue (gainTarget.load());
        // The exchange uses the flag up, so it spares a single start its fade in.
        const auto atStart = startsAtFileStart.exchange (false);
        motion = atStart ? Motion::playing : Motion::fadingIn;
        envelope = atStart ? 1.0f : 0.0f;
    }
    else if (!wanted && (motion == Motion::playing || motion == Motion::fadingIn))
    {
        // The envelope is left where it is, so a pause during a fade in goes down from the level
        // reached.
        motion = Motion::fadingOut;
    }
    else if (wanted && motion == Motion::fadingOut)
    {
        // Resumed before the fade out was over: it turns round where it is.
        startsAtFileStart = false;
        motion = Motion::fadingIn;
    }

    const auto toneSounds = tone != nullptr && tone->isSounding();

    if (motion == Motion::silent && !toneSounds)
    {
        // A seek made while silent still has to show in the published position.
        publishPosition();
        return;
    }

    gain.setTargetValue (gainTarget.load());

    for (int offset = 0; offset < frames && (motion != Motion::silent || toneSounds);)
    {
        const auto n = std::min (frames - offset, buffers->maxChunk);
        renderChunk (outputs, numOutputs, offset, n, tone);
        offset += n;
    }

    publishPosition();
}

// frames must not exceed maxChunk, which the buffers are sized for. Playback and tone are staged
// apart because a pause can end the playback inside a chunk while the tone goes on.
void OutputRenderer::renderChunk (float* const* outputs, int numOutputs, int offset, int frames,
                                  TonePlayer* tone) noexcept
{
    auto& b = *buffers;
    const auto lookahead = b.limiter.getLookahead();
    const auto playback = motion != Motion::silent;
    auto audible = playback ? frames : 0;

    // From an envelope of 0.5 with a step of 1/240, about 120 frames remain. No more are used up,
    // so resuming carries on right after the last frame heard.
    if (motion == Motion::fadingOut)
        audible = std::min (frames, (int)std::ceil (envelope / b.envelopeStep));

    // Left out while silent, so the ring cursor stands still under a lone tone.
    if (playback)
        renderAhead (audible);

    renderToneAhead (frames, tone);

    // Channels without an output are kept from the limiter, so a peak that is not heard does not
    // turn down the rest.
    const auto heardChannels = std::min (b.numChannels, std::max (numOutputs, 1));
    auto* const* staging = b.staging.getArrayOfWritePointers();
    auto* const* limited = b.limited.getArrayOfWritePointers();

    // The envelope works on this copy. Staging keeps its frames unfaded, since those left over get
    // their envelope in a later chunk.
    for (int c = 0; c < b.numChannels; ++c)
        juce::FloatVectorOperations::copy (limited[c], staging[c], audible);

    // Pausing and resuming fade the playback alone; the tone glides by itself.
    if (playback && motion != Motion::playing)
    {
        for (int i = 0; i < audible; ++i)
        {
            if (motion == Motion::fadingIn)
                envelope = std::min (1.0f, envelope + b.envelopeStep);
            else if (motion == Motion::fadingOut)
                envelope = std::max (0.0f, envelope - b.envelopeStep);

            for (int c = 0; c < b.numChannels; ++c)
                limited[c][i] *= envelope;
        }

        // Settled before the lookahead is filled in below, so after a finished fade out the
        // limiter looks into silence and not into the paused playback.
        if (motion == Motion::fadingIn && envelope >= 1.0f)
            motion = Motion::playing;
        else if (motion == Motion::fadingOut && envelope <= 0.0f)
            motion = Motion::silent;
    }

    // The limiter looks ahead into the playback that follows, when it goes on
    // (at full level while fading in: the gain then comes down a little more
    // than needed, never less).
    for (int c = 0; c < b.numChannels; ++c)
    {
        juce::FloatVectorOperations::clear (limited[c] + audible, frames - audible);

        if (motion != Motion::silent)
            juce::FloatVectorOperations::copy (limited[c] + frames, staging[c] + audible, lookahead);
        else
            juce::FloatVectorOperations::clear (limited[c] + frames, lookahead);

        // Added over the chunk and the lookahead, so the limiter sees the coming peaks of the sum.
        juce::FloatVectorOperations::add (limited[c], b.tone.getReadPointer (0), frames + lookahead);
    }

    b.limiter.process (limited, limited, heardChannels, frames);

    for (int i = 0; i < numOutputs; ++i)
    {
        if (outputs[i] == nullptr)
            continue;

        // Outputs past the last channel repeat it: a stereo file on four outputs sends channels 0,
        // 1, 1 and 1.
        const auto source = b.numChannels == 1 ? 0 : std::min (b.numChannels - 1, i);
        juce::FloatVectorOperations::copy (outputs[i] + offset, limited[source], frames);
    }

    // What was rendered ahead of the output moves to the front.
    const auto ahead = b.renderedAhead - audible;
    // With 512 frames audible and a lookahead of 72, 584 were staged and 72 move up, so the next
    // chunk renders just its own length. The ranges can overlap, hence memmove.
    for (int c = 0; c < b.numChannels && audible > 0; ++c)
        std::memmove (staging[c], staging[c] + audible, sizeof (float) * (size_t)ahead);
    b.renderedAhead = ahead;

    auto* toneFrames = b.tone.getWritePointer (0);
    b.toneAhead -= frames;
    std::memmove (toneFrames, toneFrames + frames, sizeof (float) * (size_t)b.toneAhead);
}

void OutputRenderer::renderToneAhead (int frames, TonePlayer* tone) noexcept
{
    // As far ahead as the limiter looks, like the playback.
    auto& b = *buffers;
    const auto needed = frames + b.limiter.getLookahead() - b.toneAhead;

    if (needed <= 0)
        return;

    auto* toneFrames = b.tone.getWritePointer (0);
    // addTo adds to what is there, so old samples must go first. Without a tone, these zeros are
    // what the limiter gets.
    juce::FloatVectorOperations::clear (toneFrames + b.toneAhead, needed);

    if (tone != nullptr)
        tone->addTo (&toneFrames, 1, b.toneAhead, needed, b.deviceRate);

    b.toneAhead += needed;
}

void OutputRenderer::renderAhead (int frames) noexcept
{
    auto& b = *buffers;
    const auto needed = frames + b.limiter.getLookahead() - b.renderedAhead;

    if (needed <= 0)
        return;

    auto* const* staging = b.staging.getArrayOfWritePointers();

    if (b.resampler == nullptr)
    {
        fetchMixAndFilter (needed, staging, b.renderedAhead);
    }
    else
    {
        auto* const* mix = b.mix.getArrayOfWritePointers();
        const auto mixCapacity = b.mix.getNumSamples();
        int made = 0;

        // Only as much input as this block's output needs, so the resampler
        // holds nothing back but what its filter must see ahead.
        for (int attempts = 0; made < needed && attempts < 64; ++attempts)
        {
            // A need larger than mix is met over several passes, and the cap on attempts keeps the
            // device thread from looping on if the resampler yields nothing.
            const auto input = std::min (b.resampler->inputFramesNeededFor (needed - made), mixCapacity);
            fetchMixAndFilter (input, mix, 0);

            for (int c = 0; c < b.numChannels; ++c)
                b.pointers[(size_t)c] = staging[c] + b.renderedAhead + made;

            made += b.resampler->process (b.mix.getArrayOfReadPointers(), input, b.pointers.data(),
                                          needed - made);
        }

        for (int c = 0; c < b.numChannels; ++c)
            juce::FloatVectorOperations::clear (staging[c] + b.renderedAhead + made, needed - made);
    }

    // At a settled gain of exactly 1 the work is skipped. Otherwise the ramp steps once per frame,
    // not per channel, which keeps the channels in balance.
    if (gain.isSmoothing() || gain.getCurrentValue() != 1.0f)
    {
        for (int i = 0; i < needed; ++i)
        {
            const auto g = gain.getNextValue();
            for (int c = 0; c < b.numChannels; ++c)
                staging[c][b.renderedAhead + i] *= g;
        }
    }

    b.renderedAhead += needed;
}

void OutputRenderer::fetchMixAndFilter (int frames, float* const* dest, int destOffset) noexcept
{
    auto& b = *buffers;
    fetch (frames, dest, destOffset);

    if (b.numChannels == 2)
    {
        const auto& m = settings.matrix;

        if (!(m.m00 == 1.0 && m.m01 == 0.0 && m.m10 == 0.0 && m.m11 == 1.0))
        {
            auto* left = dest[0] + destOffset;
            auto* right = dest[1] + destOffset;

            for (int i = 0; i < frames; ++i)
            {
                // Both inputs are kept before either is overwritten, as the right output needs the
                // old left. With all four factors at 0.5, inputs of 0.8 and 0.2 both become 0.5.
                const auto l = (double)left[i];
                const auto r = (double)right[i];
                left[i] = (float)(m.m00 * l + m.m01 * r);
                right[i] = (float)(m.m10 * l + m.m11 * r);
            }
        }
    }

    if (settings.design.bypass)
        return;

    for (int c = 0; c < b.numChannels; ++c)
    {
        auto* data = dest[c] + destOffset;

        for (int slot = 0; slot < numBandSlots; ++slot)
        {
            const auto& k = settings.design.bands[(size_t)slot];

            if (k.flat)
                continue;

            // Each channel and band has its own state, which outlives the call so the filter runs
            // on smoothly across chunks. The bands work in series, each on what the one before
            // left in data.
            auto& state = b.filterStates[(size_t)c][(size_t)slot];
            auto s1 = state[0];
            auto s2 = state[1];

            for (int i = 0; i < frames; ++i)
            {
                const auto x = data[i];
                const auto y = k.b0 * x + s1;
                // s1 must take the old s2 before the next line replaces it.
                s1 = k.b1 * x - k.a1 * y + s2;
                s2 = k.b2 * x - k.a2 * y;
                data[i] = y;
            }

            state[0] = s1;
            state[1] = s2;
        }
    }
}

void OutputRenderer::fetch (int frames, float* const* dest, int destOffset) noexcept
{
    auto& b = *buffers;
    auto* const* old = b.oldFrames.getArrayOfWritePointers();

    for (int done = 0; done < frames;)
    {
        applyPendingCutIfDue();

        auto chunk = frames - done;

        // Stops exactly at the leaving point, so the next pass can start the crossfade there. With
        // the cursor at 1000 and leaveAt at 1100, a request for 512 frames is split into 100 and
        // then up to 412.
        if (cutIsWaiting && !fading && cutWaiting.leaveAt > cursor)
            chunk = (int)std::min ((juce::int64)chunk, cutWaiting.leaveAt - cursor);

        if (fading)
            chunk = std::min (chunk, fadeLength - fadePosition);

        auto readable = ring->written.load (std::memory_order_acquire);
        const auto wall = streamWall.load (std::memory_order_acquire);

        // The wall binds a stream that began before it. After the cut the cursor is no longer
        // below it, and the new stream reads on freely.
        if (cursor < wall)
            readable = std::min (readable, wall);

        const auto real = (int)juce::jlimit ((juce::int64)0, (juce::int64)chunk, readable - cursor);

        if (real > 0)
        {
            ring->read (cursor, real, dest, destOffset + done);
            cursor += real;
        }

        // The cursor does not move over padding, so frames that arrive late are played late, not
        // skipped.
        if (real < chunk)
        {
            for (int c = 0; c < b.numChannels; ++c)
                juce::FloatVectorOperations::clear (dest[c] + destOffset + done + real, chunk - real);

            const auto end = endFrame.load (std::memory_order_acquire);

            // Past a known end the padding is counted, which lets publishPosition go on to the end
            // while the last frames drain.
            if (end >= 0 && cursor >= end)
                zerosAfterEnd += chunk - real;
            else
                underran = true;
        }

        if (fading)
        {
            // The old stream stops where the new one begins in the ring; if it runs out during the
            // crossfade, silence takes its place.
            const auto oldReal = (int)juce::jlimit ((juce::int64)0, (juce::int64)chunk, oldLimit - oldCursor);

            if (oldReal > 0)
                ring->read (oldCursor, oldReal, old, 0);

            for (int c = 0; c < b.numChannels; ++c)
            {
                if (oldReal < chunk)
                    juce::FloatVectorOperations::clear (old[c] + oldReal, chunk - oldReal);

                auto* target = dest[c] + destOffset + done;

                for (int i = 0; i < chunk; ++i)
                {
                    const auto w = crossfadeWeight (fadePosition + i, fadeLength);
                    target[i] = target[i] * w + old[c][i] * (1.0f - w);
                }
            }

            oldCursor += chunk;
            fadePosition += chunk;
            fading = fadePosition < fadeLength;
        }

        done += chunk;
    }

    // The old stream's frames stay the reader's until its crossfade is over.
    ring->released.store (fading ? std::min (oldCursor, cursor) : cursor, std::memory_order_release);
}

void OutputRenderer::takeCut() noexcept
{
    Cut cut;

    // A newer cut replaces one that is still waiting; with nothing published, the waiting one
    // stays.
    if (pendingCut.take (cut))
    {
        cutWaiting = cut;
        cutIsWaiting = true;
    }
}

void OutputRenderer::applyPendingCutIfDue() noexcept
{
    // A cut also waits for a running crossfade to finish, because there is room for just one old
    // stream.
    if (!cutIsWaiting || fading || (cutWaiting.leaveAt >= 0 && cursor < cutWaiting.leaveAt))
        return;

    // Not before the new stream has enough for the crossfade (or has ended):
    // until then the old one plays on, which is better than a gap.
    const auto fadeFrames = buffers->spliceFadeFrames;
    const auto end = endFrame.load (std::memory_order_acquire);
    // For a cut to frame 50000 with a fade of 240, the ring must be written up to 50240. An end
    // before enterAt belongs to the old stream and does not count.
    if (ring->written.load (std::memory_order_acquire) < cutWaiting.enterAt + fadeFrames &&
        !(end >= 0 && end >= cutWaiting.enterAt))
        return;

    fading = true;
    oldCursor = cursor;
    oldLimit = cutWaiting.enterAt;
    fadePosition = 0;
    fadeLength = buffers->spliceFadeFrames;

    cursor = streamStart = cutWaiting.enterAt;
    zerosAfterEnd = 0;
    cutIsWaiting = false;
    appliedCut.store (cutWaiting.serial, std::memory_order_release);
}

void OutputRenderer::discardRenderedAhead() noexcept
{
    if (buffers != nullptr)
        buffers->renderedAhead = 0;
}

void OutputRenderer::publishPosition() noexcept
{
    // Called from render alone, after its check that there are buffers.
    auto& b = *buffers;
    auto delay = b.renderedAhead * b.ringFramesPerDeviceFrame;

    if (b.resampler != nullptr)
        delay += b.resampler->getBufferedInputFrames();

    // With the cursor at 10000, 72 device frames staged at a ratio of 2 and 20 frames inside the
    // resampler, frame 9836 is being heard.
    auto heard = (double)cursor - delay;
    const auto end = endFrame.load (std::memory_order_acquire);

    // The cursor stands still at the end, so the counted zeros move the position on until the
    // delay is used up, and it stops at the end itself.
    if (end >= 0 && cursor >= end)
        heard = std::min ((double)(cursor + zerosAfterEnd) - delay, (double)end);

    // Just after a cut the delay reaches back into the old stream, whose frame numbers mean
    // nothing in the new one, so the position is held at the new start.
    heardFrame.store (std::max (heard, (double)streamStart), std::memory_order_release);
    fetchFrame.store (cursor, std::memory_order_release);

    // Counts one for the whole block, however many gaps it had.
    if (underran && motion != Motion::silent)
        dropOuts.fetch_add (1);

    underran = false;
}

} // namespace tarnwick
