#pragma once

#include "engine/FrameRing.h"
#include "engine/PeakLimiter.h"
#include "library/LibraryDocument.h"
#include "platform/Resampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace tarnwick
{
class TonePlayer;

/** The device side of playback: takes frames from the engine's ring, applies
    the channel matrix and up to five equaliser filters at the ring's rate,
    resamples to the device's rate, applies the output gain (ramped, so a moved
    volume slider never zips), mixes in the reference tone and applies a peak
    limiter to the sum, so nothing the device gets is over full scale.

    Every splice of two waveforms is crossfaded: a seek or a new speed while
    playing ("cuts" that the engine asks for) and pausing or resuming (a short
    fade out and in). The crossfade happens in the ring's frames, before the
    filters and the resampler, so those run over one continuous signal and each
    frame is filtered exactly once.

    Threads: the device thread calls render; the message thread publishes
    settings, the gain and cuts without a lock, and swaps in buffers made by
    makeBuffers only while the device thread is kept out (the engine holds the
    device manager's callback lock for that). render allocates nothing. */
class OutputRenderer
{
public:
    static constexpr int numBandSlots = 5;
    static constexpr double spliceFadeSeconds = 0.005;

    /** The new stream's weight at frame i of an n-frame crossfade: a raised
        cosine; the old stream's weight is one minus it, so a signal crossfaded
        with itself passes unchanged. */
    static float crossfadeWeight (int i, int n) noexcept;

    /** left out = m00·L + m01·R, right out = m10·L + m11·R, for stereo files. */
    struct Matrix
    {
        double m00 = 1.0, m01 = 0.0, m10 = 0.0, m11 = 1.0;
    };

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

    /** The first five bands, clamped and designed at the ring's rate; later
        bands are ignored. Pure; call it outside any lock. */
    static BandDesign designBands (const std::vector<EqBand>& bands, double sampleRate);

    struct Settings
    {
        Matrix matrix;
        BandDesign design;
    };

    /** A jump from the stream being played to the one the engine wrote from
        ring frame enterAt on: as soon as possible (leaveAt < 0) or once the
        old stream has been played up to ring frame leaveAt. */
    struct Cut
    {
        juce::uint64 serial = 0;
        juce::int64 leaveAt = -1;
        juce::int64 enterAt = 0;
    };

    /** Everything render writes to, sized for one ring format and device. */
    struct Buffers
    {
        int numChannels = 0;
        double ringRate = 44100.0;
        double deviceRate = 44100.0;
        double ringFramesPerDeviceFrame = 1.0;
        int maxChunk = 0;
        int spliceFadeFrames = 0;
        float envelopeStep = 1.0f;

        juce::AudioBuffer<float> mix;       // ring frames on their way to the resampler
        juce::AudioBuffer<float> oldFrames; // the old stream during a crossfade
        juce::AudioBuffer<float> staging;   // device frames, the limiter's lookahead at the front
        int renderedAhead = 0;              // frames at the front of staging not yet output
        juce::AudioBuffer<float> tone;      // the tone's device frames, made as far ahead as staging's
        int toneAhead = 0;                  // frames at the front of tone not yet output
        juce::AudioBuffer<float> limited;   // playback and tone mixed, on their way through the limiter

        std::unique_ptr<platform::Resampler> resampler; // none when the rates match
        PeakLimiter limiter;
        std::vector<std::array<std::array<float, 2>, numBandSlots>> filterStates;
        std::vector<float*> pointers;
    };
    static std::unique_ptr<Buffers> makeBuffers (int numChannels, double ringRate, double deviceRate,
                                                 int deviceBlockSize);

    OutputRenderer();
    ~OutputRenderer();

    //==========================================================================
    // Message thread, while the device thread is kept out.

    /** Swaps in a new ring and buffers for it (the old ones come back, to be
        freed outside the lock) and forgets where it was: the next frame comes
        from the new ring's frame 0, and it is silent until running. */
    void swapRing (std::unique_ptr<FrameRing>& newRing, std::unique_ptr<Buffers>& newBuffers,
                   juce::uint64 lastCutSerial) noexcept;

    /** Swaps in buffers made for another device, carrying on where it was. */
    void swapBuffers (std::unique_ptr<Buffers>& newBuffers) noexcept;

    /** Forgets the tone made ahead: another tone, or none, follows. */
    void forgetTone() noexcept;

    /** Whether the buffers in use were made for this format and device. */
    bool suits (int numChannels, double ringRate, double deviceRate, int deviceBlockSize) const noexcept;

    /** The ring render reads; the engine writes it. Null until the first swapRing. */
    FrameRing* getRing() const noexcept { return ring.get(); }

    //==========================================================================
    // Message thread, lock-free.

    void publishSettings (const Settings& settings) noexcept { pendingSettings.publish (settings); }
    void setGain (float gain) noexcept { gainTarget.store (gain); }
    float getGain() const noexcept { return gainTarget.load(); }
    void requestCut (const Cut& cut) noexcept { pendingCut.publish (cut); }
    /** The newest cut that render has made. */
    juce::uint64 getAppliedCut() const noexcept { return appliedCut.load (std::memory_order_acquire); }

    /** Whether render plays (fading in and out at the changes). */
    std::atomic<bool> running{false};
    /** The next start needs no fade in: it begins at the very start of the file. */
    std::atomic<bool> startsAtFileStart{false};
    /** Ring frame after the last frame of the current stream; −1 until known. */
    std::atomic<juce::int64> endFrame{-1};
    /** Where a stream that is being written for a cut begins: the stream now
        playing never reads past it, so it cannot run on into the new one
        without the crossfade. */
    std::atomic<juce::int64> streamWall{std::numeric_limits<juce::int64>::max()};

    /** Ring frame now reaching the device, fractional when resampling. */
    double getHeardFrame() const noexcept { return heardFrame.load (std::memory_order_acquire); }
    /** The next ring frame render will take. */
    juce::int64 getFetchFrame() const noexcept { return fetchFrame.load (std::memory_order_acquire); }
    /** Frames written beyond the next one render takes, read without a lock. */
    juce::int64 getFramesAhead() const noexcept
    {
        return ring != nullptr ? ring->written.load (std::memory_order_acquire) - getFetchFrame() : 0;
    }
    /** Blocks that had to be padded with silence while playing (the ring ran
        dry before the end was known). */
    int getDropOutCount() const noexcept { return dropOuts.load(); }

    //==========================================================================
    // Device thread.

    /** Writes `frames` samples to every non-null output (they arrive zeroed):
        the playback, with the tone (when there is one) mixed in before the
        limiter. Without a ring (nothing loaded) only the tone sounds. */
    void render (float* const* outputs, int numOutputs, int frames, TonePlayer* tone = nullptr) noexcept;

    /** The device started again: what plays fades in. */
    void restart() noexcept;

private:
    enum class Motion
    {
        silent,
        fadingIn,
        playing,
        fadingOut
    };

    void renderChunk (float* const* outputs, int numOutputs, int offset, int frames, TonePlayer* tone) noexcept;
    void renderToneAhead (int frames, TonePlayer* tone) noexcept;
    void renderAhead (int frames) noexcept;
    void fetchMixAndFilter (int frames, float* const* dest, int destOffset) noexcept;
    void fetch (int frames, float* const* dest, int destOffset) noexcept;
    void takeCut() noexcept;
    void applyPendingCutIfDue() noexcept;
    void discardRenderedAhead() noexcept;
    void publishPosition() noexcept;

    std::unique_ptr<FrameRing> ring;
    std::unique_ptr<Buffers> buffers;

    LatestValue<Settings> pendingSettings;
    LatestValue<Cut> pendingCut;
    std::atomic<float> gainTarget{1.0f};
    std::atomic<juce::uint64> appliedCut{0};
    std::atomic<double> heardFrame{0.0};
    std::atomic<juce::int64> fetchFrame{0};
    std::atomic<int> dropOuts{0};

    // Device thread only.
    Settings settings;
    Cut cutWaiting;
    bool cutIsWaiting = false;
    juce::int64 cursor = 0;      // next ring frame of the stream being played
    juce::int64 streamStart = 0; // ring frame where that stream began
    juce::int64 zerosAfterEnd = 0;
    bool underran = false;

    bool fading = false; // crossfading from the old stream into the new one
    juce::int64 oldCursor = 0, oldLimit = 0;
    int fadePosition = 0, fadeLength = 0;

    Motion motion = Motion::silent;
    float envelope = 0.0f;
    juce::SmoothedValue<float> gain{1.0f};

    JUCE_DECLARE_NON_COPYABLE (OutputRenderer)
};

} // namespace tarnwick
