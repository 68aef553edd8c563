#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace tarnwick
{
/** Speed and pitch changes for the playback engine: Rubber Band in real-time
    mode behind the few calls the engine needs, with the bookkeeping that maps
    every output frame back to the source frame it came from.

    Rubber Band hands out a varying number of frames per call, so the engine
    takes whatever is available; `retrieve` reports the source position of the
    first frame it returns and stops at a jump in the input (a loop wrap), so a
    caller's position map stays exact.

    Used by the engine's producer thread and, under the engine's mutex, by the
    message thread; never by the device thread. Not thread-safe by itself. */
class TimeStretcher
{
public:
    /** shortWindow: Rubber Band's short analysis window, a quick draft that
        smears low notes; see needsShortWindow. */
    TimeStretcher (int numChannels, double sampleRate, bool shortWindow);
    ~TimeStretcher();

    /** Whether a setting needs the short window to stay at least twice as fast
        as real time on one core. The standard window sounds clearly better, so
        it is used wherever it keeps up. */
    static bool needsShortWindow (double sampleRate, double speed, double pitchCents);

    bool usesShortWindow() const noexcept { return shortWindow; }
    /** The largest input block `process` takes in one call. */
    static constexpr int maxInputFrames = 8256;

    /** Sets the exact ratios; takes effect at the next `beginPrime`. */
    void setSpeedAndPitch (double speed, double pitchCents);

    /** Priming: forget all input, then feed `getPrimeFrames` frames of lead-in
        (the audio before the start position, silence where there is none) in
        calls to `feedPrime`, then `endPrime` with the start's source frame. After
        that the output is aligned to the input to the frame. */
    int beginPrime();
    void feedPrime (const float* const* input, int frames);
    void feedPrimeSilence (int frames);
    void endPrime (juce::int64 startSourceFrame);

    /** Feeds `frames` frames (at most maxInputFrames) that start at source frame
        `sourceFrame`. */
    void process (const float* const* input, int frames, juce::int64 sourceFrame);

    /** Feeds silence after the end of the input so that the frames still owed
        come out. Rubber Band's own final call drops a few thousand of them. */
    void drain (int frames);

    /** Output frames ready to be retrieved. */
    int available() const;

    /** Output frames still owed for the input fed so far. */
    juce::int64 owedFrames() const;

    /** Takes up to maxFrames ready frames, never across a jump in the input.
        sourceFrame receives the source position of the first one, ratio the
        source frames per output frame. Returns the number taken. */
    int retrieve (float* const* output, int maxFrames, double& sourceFrame, double& ratio);

    double getSpeed() const noexcept { return speed; }
    double getPitchCents() const noexcept { return pitchCents; }

private:
    struct InputRun
    {
        juce::int64 inputIndex = 0; // real input frames fed before this run
        juce::int64 sourceFrame = 0;
    };

    void feed (const float* const* input, int frames);
    void dropStartDelay();
    void pushRun (juce::int64 sourceFrame);

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    int numChannels;
    bool shortWindow;
    double speed = 1.0;
    double pitchCents = 0.0;

    juce::int64 startDelayLeft = 0;
    juce::int64 inputFed = 0;    // real input frames since the last prime
    juce::int64 outputTaken = 0; // output frames handed out since the last prime
    juce::int64 nextSourceFrame = 0;

    static constexpr int maxRuns = 64;
    std::array<InputRun, maxRuns> runs;
    int firstRun = 0, runCount = 0;

    juce::AudioBuffer<float> silence, scratch;
    std::vector<const float*> inputPointers;
};

} // namespace tarnwick
