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
class PlaybackSource;
class TimeStretcher;
class TonePlayer;

/** Plays one audio file at a time on the shared output: at 0.25 to 2 times the
    speed without a change of pitch, transposed by up to ±2400 cents, looped
    between two points, with balance or mono, five equaliser bands and a gain.

    A producer thread reads the file (at the device's rate when the file's is
    higher), stretches it (or copies it at speed 1 and pitch 0) and keeps a
    four-second ring half a second ahead; each written block is recorded in a
    position map so the reported position is that of the frames being handed
    to the device. The device callback renders through an OutputRenderer.
    Every jump in the sound (a seek, a loop's wrap, a new speed) is crossfaded.

    The player model owns one engine and calls every public operation on the
    message thread. The device thread calls the audio callbacks; the producer
    thread "tarnwick.sound" calls fillAhead and checkEndReached.

    Transport calls never wait for the producer: play, seek, a loop, a speed or
    a pitch only publish what is wanted (the newest request wins, as with the
    render settings); the producer takes it between two short steps of its
    fill, begins the new stream, reprimes the stretcher and asks the device for
    the crossfade itself.

    Locks: `engineMutex` keeps the file, the stretcher and the read position
    apart between the producer and a load (or an offline renderer calling
    fillAhead); the producer holds it for one step at a time. `mapMutex` guards
    the position map between the producer and the message thread, and
    `startMutex` the moment the producer starts the sound against a pause. The
    device callback takes none of them: the ring, the settings and the
    position reach it through atomics, so it never plays a block of silence
    because another thread was busy. Only a load swaps what it reads, inside
    the device manager's callback lock.

    At rest (nothing playing and no tone heard for outputRestSeconds) the
    engine lets the output device go, so that neither its thread nor the sound
    server wakes for silence; play and a note of the tone open it again, on
    the output's job thread, without waiting for it. */
class AudioEngine : public juce::AudioIODeviceCallback, public juce::ChangeListener, private juce::Timer
{
public:
    AudioEngine();
    ~AudioEngine() override;

    /** The lowest and highest sample rates a file may have. */
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 192000.0;

    /** Called on the message thread when the end of the file has been heard. */
    std::function<void()> onPlaybackFinished;
    /** Called on the message thread after a change of the output device. */
    std::function<void()> onDeviceChanged;

    /** Loads a file, paused at startSeconds. False for a file that cannot be
        played (see getLoadError); the previous file then stays loaded, paused.
        The loop is forgotten; speed, pitch, channel settings, bands and gain
        are kept. */
    bool load (const juce::File& file, double startSeconds);

    /** Why the last load failed, for the user; empty after a load that worked. */
    juce::String getLoadError() const { return loadError; }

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

    /** Mixes the reference tone into the output, before the limiter, and opens
        the output for it (it then sounds while paused or with nothing loaded
        too); null takes the tone off. False when no device can be opened. The
        tone must be taken off before it is destroyed. */
    bool setTone (TonePlayer* newTone);

    /** Opens the output again if it was let go at rest; false when no device
        can be opened. The tone calls it before each note. */
    bool ensureOutputOpen();

    /** With a file loaded, opens the output off the message thread when no
        device was opened yet (AudioOutput::openAhead), so that the first play
        is heard at once; let go after the usual rest if nothing plays. */
    void openOutputAhead();

    /** Seconds of quiet after which the output device is let go. */
    static constexpr double defaultOutputRestSeconds = 5.0;
    void setOutputRestSeconds (double seconds);

    bool isLoaded() const noexcept { return source != nullptr; }
    bool isPlaying() const noexcept { return playing; }
    /** Whether the device is given the sound: from when the producer has made
        what a play needs before it starts, until a pause or the end is heard.
        Any thread. */
    bool isSounding() const noexcept { return renderer.running.load(); }
    double getDuration() const noexcept { return duration; }
    /** The loaded file's channels; 0 while none is loaded. */
    int getNumChannels() const noexcept { return numChannels; }
    double getSpeed() const noexcept { return asked.speed; }
    double getPitchCents() const noexcept { return asked.pitchCents; }
    double getChannelBlend() const noexcept { return channelBlend; }
    bool isMonoSum() const noexcept { return monoSum; }
    float getVolume() const noexcept { return volume; }
    bool isLoopActive() const noexcept { return asked.loopActive; }
    OutputRenderer::Matrix getChannelMatrix() const { return matrix; }
    /** The rate the file is stretched and filtered at: its own, or the
        device's when that is lower. */
    double getPlaybackRate() const noexcept { return playbackRate; }
    /** Whether the stretcher now runs with its short window. */
    bool usesShortWindow() const;
    /** How many times faster than real time the producer made its recent
        stretched blocks (0 before any). Below 1.5 the stretcher falls back to
        its short window until the margin recovers. */
    double getProducerMargin() const noexcept { return producerMargin.load(); }
    /** For tests of the fall-back: the producer takes its margin to be this
        (0: as measured), whatever its steps cost. */
    void setMarginForTesting (double margin) noexcept { marginForTesting = margin; }

    //==========================================================================
    // Producer side: the producer thread calls these; an offline renderer (a
    // test, a benchmark) may call them itself to fill the ring without waiting.

    /** Takes the newest transport request, then produces blocks until
        `seconds` of audio are queued or the end is known. */
    void fillAhead (double seconds);
    /** Posts the end message once the last queued frame has been heard. */
    void checkEndReached();
    /** Seconds of the current stream written but not yet taken by the device. */
    double getQueuedSeconds() const;
    /** Frames written ahead of what the device has taken, read without a lock,
        so a test's device thread can wait for them. */
    juce::int64 getFramesAheadOfDevice() const noexcept { return renderer.getFramesAhead(); }
    /** Device blocks padded with silence because the ring ran dry while playing. */
    int getDropOutCount() const noexcept { return renderer.getDropOutCount(); }

    //==========================================================================
    // Device thread.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    /** The output's device manager changed. When a new device started, the
        queued audio carries on there; only a device whose rate changes what
        the file is played at makes the engine render anew from where it is. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** One written block of the position map. */
    struct Segment
    {
        juce::int64 ringFrame = 0; // ring frame of the block's first frame
        double sourceFrame = 0.0;  // source frame of the block's first frame, at the playback rate
        double ratio = 1.0;        // source frames per ring frame
    };

private:
    class ProducerThread;

    /** What the message thread wants, published whole to the producer. A new
        stream is wanted whenever streamSerial moves on; it starts at
        seekSeconds when the newest seek came after the producer's last stream,
        and otherwise from what is being heard. */
    struct TransportRequest
    {
        double speed = 1.0;
        double pitchCents = 0.0;
        std::optional<double> loopStart, loopEnd;
        bool loopActive = false;
        juce::uint64 streamSerial = 0;
        juce::uint64 seekSerial = 0;
        double seekSeconds = 0.0;
        bool playing = false;
        juce::uint64 playSerial = 0; // moves on with each play, and each seek while playing
    };

    void publishRequest();
    void askForStream (bool isSeek, double seconds);
    bool applyRequest();
    void startStreamFor (const TransportRequest& request);
    void askForSpeedAndPitch();
    bool produceStep (juce::int64 targetFrames);
    void startSound (juce::uint64 playSerial);
    void produceWhilePlaying();
    void measureMargin (int frames, double wallSeconds);
    void chooseWindowForHeadroom();

    void stopProducer();
    void startProducer();
    bool openOutput();
    bool isOutputQuiet() const;
    void timerCallback() override;
    /** Starts counting the quiet afresh, and the look for it if not running. */
    void watchForRest();
    double playbackRateFor (double fileRate) const;
    void rebuildForPlaybackRate (double position);

    /** What a file or a playback rate needs for playing, made outside any lock. */
    struct RateParts
    {
        std::unique_ptr<FrameRing> ring;
        std::unique_ptr<OutputRenderer::Buffers> buffers;
        std::unique_ptr<TimeStretcher> stretcher;
    };
    RateParts makeRateParts (int channels, double rate) const;
    /** Puts the parts in use (the renderer's while the device callback is kept
        out), forgets the position map and starts the producer over at position.
        Under engineMutex, once the source, its rate and its duration are set. */
    void installRateParts (RateParts& parts, double position);
    void chooseStretcher();
    bool produceBlock();
    void reprime();
    bool readSource (juce::int64 start, int frames, juce::AudioBuffer<float>& buffer);
    bool readWithLoopFade (juce::int64 start, int frames);
    void commitBlock (int frames, double sourceFrame, double ratio, bool ended);
    /** A stream from the source frame, after the ring frame leaveAt (−1: at
        once). startsASeek marks it the stream of the seek asked last, whose
        place getPosition reports until its cut is heard. */
    void beginStream (double sourceFrame, juce::int64 leaveAt, bool startsASeek);
    void resetProducer (juce::int64 sourceFrame);
    bool cutPending() const noexcept;
    juce::int64 queuedFrames() const noexcept;
    int loopFadeFrames() const noexcept;
    juce::int64 sourceFramesAvailable();
    std::optional<double> sourceFrameAt (double ringFrame) const;
    void updateChannelMatrix();
    void publishSettings();
    void handleEndMessage (juce::uint64 endStreamSerial);

    std::unique_ptr<PlaybackSource> source;
    double fileSampleRate = 44100.0;
    double playbackRate = 44100.0;
    juce::int64 lengthInFrames = 0; // at the playback rate
    double duration = 0.0;
    int numChannels = 0;
    std::unique_ptr<TimeStretcher> stretcher, spareStretcher; // the spare has the other window

    // The transport as the message thread wants it; what the producer plays follows.
    TransportRequest asked;
    juce::uint64 serialCounter = 0;
    LatestValue<TransportRequest> requests;
    std::atomic<bool> requestWaiting{false};
    std::mutex startMutex;
    juce::uint64 playWanted = 0; // the play serial that may start the sound; 0 when paused (startMutex)

    // What the producer plays (under engineMutex).
    double speed = 1.0;
    double pitchCents = 0.0;
    float volume = 1.0f;
    bool monoSum = false;
    double channelBlend = 0.0;
    std::optional<double> loopStart, loopEnd;
    bool loopActive = false;
    juce::uint64 startedPlaySerial = 0;
    std::atomic<double> producerMargin{0.0}, marginForTesting{0.0};
    double marginOutputSeconds = 0.0, marginWallSeconds = 0.0; // decaying sums behind the margin
    juce::uint64 lastStreamSerial = 0; // the request serial of the stream begun last
    // For the message thread: the stream begun last, and the cut into the last
    // one a seek (or a new ring) began. Later cuts of the same stream, as a
    // change of window, do not make that seek unheard again.
    std::atomic<juce::uint64> streamSerialBegun{0}, cutOfSeekBegun{0};
    bool shortForHeadroom = false; // the short window chosen because the margin ran low
    bool playing = false; // message thread
    juce::String loadError;

    mutable std::recursive_mutex engineMutex;
    std::unique_ptr<ProducerThread> producer;
    juce::int64 readFrame = 0;
    double inputCarry = 0.0;
    bool directMode = true;
    bool primed = false;
    bool flushing = false;
    bool readFailed = false;
    juce::int64 silenceDrained = 0; // silence fed while draining the stretcher
    bool insideLoop = false;
    int loopFadeLeft = 0;          // frames after a wrap still crossfaded with those after B
    juce::int64 loopTailFrame = 0; // the next of those
    juce::AudioBuffer<float> outputBlock, inputBlock, tailBlock;
    static constexpr int maxOutputFrames = 4096;
    static constexpr int maxInputFrames = 8256;

    // The position map (producer and message thread; never the device).
    mutable std::mutex mapMutex;
    std::vector<Segment> segments;

    // Cuts: the last stream begun, the cut that leads into it and where it
    // starts in the source (producer, under engineMutex).
    juce::uint64 lastCutSerial = 0;
    OutputRenderer::Cut lastCut;
    double lastCutSourceFrame = 0.0;

    OutputRenderer renderer;
    std::atomic<bool> endKnown{false};
    std::atomic<double> resumePosition{0.0};
    OutputRenderer::Matrix matrix;
    std::vector<EqBand> currentBands = defaultEqBands(); // message thread; redesigned for each rate

    std::atomic<double> deviceSampleRate{0.0};
    std::atomic<int> deviceBlockSize{512};
    std::atomic<int> deviceStarts{0};
    int deviceStartsHandled = 0;
    bool registeredWithOutput = false;
    TonePlayer* tone = nullptr; // changed only while the device callback is kept out
    double outputRestSeconds = defaultOutputRestSeconds;
    double quietSince = -1.0; // ms counter of the first look that found it quiet; −1: not quiet then

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioEngine)
    juce::WeakReference<AudioEngine> weakSelf; // copied by the producer into the end message
    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};

} // namespace tarnwick
