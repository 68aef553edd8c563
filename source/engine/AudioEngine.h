#pragma once

#include "engine/OutputRenderer.h"
#include "library/LibraryDocument.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tarnwick
{
class TimeStretcher;

/** Plays one audio file at a time on the shared output: at 0.25 to 2 times the
    speed without a change of pitch, transposed by up to ±2400 cents, looped
    between two points, with balance or mono, five equaliser bands and a gain.

    A producer thread reads the file, stretches it (or copies it at speed 1 and
    pitch 0) and keeps a four-second ring half a second ahead; each committed
    block is recorded in a position map so the reported position is that of the
    frames being handed to the device. The device callback renders through an
    OutputRenderer.

    The player model owns one engine and calls every public operation on the
    message thread. The device thread calls the audio callbacks; the producer
    thread "tarnwick.audio.producer" calls fillAhead and checkEndReached.

    Locks: `engineMutex` keeps the reader, the stretcher and the read position
    apart between the producer and the message thread; `spinLock` guards the
    ring, its counters and the render state for short, allocation-free sections.
    The mutex may be held while taking the spin lock, never the other way round.
    The device callback only ever tries the spin lock once per block. */
class AudioEngine : public juce::AudioIODeviceCallback, public juce::ChangeListener
{
public:
    AudioEngine();
    ~AudioEngine() override;

    /** Called on the message thread when the end of the file has been heard. */
    std::function<void()> onPlaybackFinished;
    /** Called on the message thread after a change of the output device. */
    std::function<void()> onDeviceChanged;

    /** Loads a file, paused at startSeconds. False for an unreadable file; the
        previous file then stays loaded, paused. The loop is forgotten; speed,
        pitch, channel settings, bands and gain are kept. */
    bool load (const juce::File& file, double startSeconds);

    /** Opens the output when needed and starts playing; does nothing when no
        file is loaded or no device can be opened. */
    void play();
    void pause();
    void togglePlay();
    void seek (double seconds);

    /** Seconds now being handed to the device; while stopped, where it resumes. */
    double getPosition() const;

    void setSpeed (double newSpeed);           // clamped to [0.25, 2]
    void setPitchCents (double newPitchCents); // clamped to [-2400, 2400]
    /** The loop plays only when enabled, both ends set and b − a ≥ 0.05 s, and
        only once a seek lands inside it. */
    void setLoop (std::optional<double> a, std::optional<double> b, bool enabled);
    void setMonoSum (bool shouldSum);
    void setChannelBlend (double blend); // clamped to [-1, 1]
    void setVolume (double volume);      // clamped to [0, 1]
    void setEqBands (const std::vector<EqBand>& newBands);

    bool isLoaded() const noexcept { return reader != nullptr; }
    bool isPlaying() const noexcept { return playing; }
    double getDuration() const noexcept { return duration; }
    /** The loaded file's channels; 0 while none is loaded. */
    int getNumChannels() const noexcept { return numChannels; }
    double getSpeed() const noexcept { return speed; }
    double getPitchCents() const noexcept { return pitchCents; }
    double getChannelBlend() const noexcept { return channelBlend; }
    bool isMonoSum() const noexcept { return monoSum; }
    float getVolume() const noexcept { return outputGain.load(); }
    bool isLoopActive() const noexcept { return loopActive; }
    OutputRenderer::Matrix getChannelMatrix() const;

    //==========================================================================
    // Producer side: the producer thread calls these; an offline renderer (a
    // test, a benchmark) may call them itself to fill the ring without waiting.

    /** Produces blocks until `seconds` of audio are queued or the end is known. */
    void fillAhead (double seconds);
    /** Posts the end message once the last queued frame has been consumed. */
    void checkEndReached();

    //==========================================================================
    // Device thread.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    /** The output's device manager changed: pause and resume on the new device,
        keeping the queued audio. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** One committed block of the position map. */
    struct Segment
    {
        juce::int64 ringFrame = 0; // framesWritten at the start of the block
        double sourceFrame = 0.0;  // source frame of the block's first frame
        double ratio = 1.0;        // source frames per ring frame
    };

private:
    class ProducerThread;

    bool produceBlock();
    void reprime();
    bool readSource (juce::int64 start, int frames, juce::AudioBuffer<float>& buffer);
    void applySpeedAndPitch();
    void updateChannelMatrix();
    void commitBlock (juce::uint64 blockGeneration, int frames, double sourceFrame, double ratio, bool ended,
                      bool& stillCurrent);
    double positionLocked() const noexcept;
    void handleEndMessage (juce::uint64 endGeneration);

    std::unique_ptr<juce::AudioFormatReader> reader;
    double fileSampleRate = 44100.0;
    juce::int64 lengthInFrames = 0;
    double duration = 0.0;
    int numChannels = 0;
    std::unique_ptr<TimeStretcher> stretcher;
    double speed = 1.0;
    double pitchCents = 0.0;
    std::atomic<float> outputGain{1.0f};
    bool monoSum = false;
    double channelBlend = 0.0;
    std::optional<double> loopStart, loopEnd;
    bool loopActive = false;
    bool playing = false;

    mutable std::recursive_mutex engineMutex;
    std::unique_ptr<ProducerThread> producer;
    juce::int64 readFrame = 0;
    double inputCarry = 0.0;
    bool directMode = true;
    bool primed = false;
    bool flushing = false;
    juce::int64 silenceDrained = 0; // silence fed while draining the stretcher
    bool insideLoop = false;
    juce::AudioBuffer<float> outputBlock, inputBlock;
    static constexpr int maxOutputFrames = 4096;
    static constexpr int maxInputFrames = 8256;

    juce::SpinLock spinLock;
    std::vector<std::vector<float>> ring;
    int ringSize = 0;
    juce::int64 framesWritten = 0, framesRead = 0;
    std::vector<Segment> segments;
    juce::uint64 generation = 0;
    bool running = false;
    juce::int64 endFrame = 0;
    bool endKnown = false;
    double resumePosition = 0.0;
    OutputRenderer renderer;
    std::vector<EqBand> currentBands = defaultEqBands(); // message thread; redesigned for each file's rate

    std::atomic<double> deviceSampleRate{0.0};
    bool registeredWithOutput = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioEngine)
    juce::WeakReference<AudioEngine> weakSelf; // copied by the producer into the end message
    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};

} // namespace tarnwick
