#include "engine/AudioEngine.h"

#include "engine/AudioOutput.h"
#include "engine/PlaybackSource.h"
#include "engine/TimeStretcher.h"
#include "engine/TonePlayer.h"
#include "library/AudioFileInfo.h"
#include "platform/ThreadPriority.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr double minimumLoopSeconds = 0.05;
constexpr double speedChangeKeepSeconds = 0.06;
constexpr double playFillSeconds = 0.1;
constexpr double producerFillSeconds = 0.5;
constexpr double ringSeconds = 4.0;
constexpr int producerWaitMs = 25;
constexpr size_t maxSegments = 512;
constexpr size_t keptSegments = 384;
constexpr int drainBlockFrames = 4096;
// Frames of output one step of the producer makes at most: a request waits
// for no more than one step.
constexpr int stepFrames = 2048;

/** Clamps with a NaN or anything below the range going to the lower limit. */
double clampLow (double value, double low, double high)
{
    return value >= low ? std::min (value, high) : low;
}

double clampStart (double seconds, double duration)
{
    return seconds > 0.0 ? std::min (seconds, duration) : 0.0;
}

/** The producer's nice level where the user's limits or the desktop allow it. */
constexpr int producerNiceLevel = -10;

/** How often the engine looks for quiet: five times in a rest, at most once a second. */
int restCheckMs (double restSeconds)
{
    return (int)juce::jlimit (10.0, 1000.0, restSeconds * 1000.0 / 5.0);
}

juce::AudioDeviceManager& deviceManager()
{
    return AudioOutput::instance().deviceManager;
}
} // namespace

//==============================================================================
class AudioEngine::ProducerThread : public juce::Thread
{
public:
    // The kernel keeps no name longer than 15 characters.
    explicit ProducerThread (AudioEngine& owner) : juce::Thread ("tarnwick.sound"), engine (owner) {}

    void run() override
    {
        // On a machine busy with other work (a build, a browser) an even share
        // of the processor can leave the producer behind the sound card.
        platform::raiseCurrentThreadPriority (producerNiceLevel);

        while (!threadShouldExit())
        {
            // With no sound running there is nothing to make until the next
            // request, which wakes the thread (publishRequest).
            if (!engine.requestWaiting.load())
                wait (engine.renderer.running.load() ? producerWaitMs : -1);

            if (threadShouldExit())
                return;

            engine.produceWhilePlaying();
        }
    }

private:
    AudioEngine& engine;
};

//==============================================================================
AudioEngine::AudioEngine()
{
    segments.reserve (maxSegments + 1);
    publishSettings();
    // Made here, on the message thread, so that the producer only ever copies it.
    weakSelf = this;
    deviceManager().addChangeListener (this);
}

AudioEngine::~AudioEngine()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    masterReference.clear();
    deviceManager().removeChangeListener (this);
    stopProducer();

    if (registeredWithOutput)
    {
        AudioOutput::instance().waitUntilSettled();
        deviceManager().removeAudioCallback (this);
    }

    renderer.running = false;
}

void AudioEngine::stopProducer()
{
    if (producer == nullptr)
        return;

    // Waits for the thread to finish its block rather than killing it, which
    // could leave the engine's mutex held for ever.
    producer->signalThreadShouldExit();
    producer->notify();
    producer->waitForThreadToExit (-1);
    producer.reset();
}

void AudioEngine::startProducer()
{
    producer = std::make_unique<ProducerThread> (*this);
    producer->startThread (juce::Thread::Priority::high);
}

double AudioEngine::playbackRateFor (double fileRate) const
{
    const auto device = deviceSampleRate.load();
    return device > 0.0 && fileRate > device ? device : fileRate;
}

//==============================================================================
bool AudioEngine::load (const juce::File& file, double startSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::unique_ptr<juce::AudioFormatReader> newReader (sharedFormatManager().createReaderFor (file));

    // A file that cannot be played leaves the previous one loaded, paused, and
    // with its producer, so that it still plays in full.
    if (newReader == nullptr || !(newReader->sampleRate > 0.0) || newReader->numChannels < 1)
    {
        loadError = "This file could not be read as audio.";
        pause();
        return false;
    }

    const auto fileRate = newReader->sampleRate;

    if (fileRate < lowestSampleRate || fileRate > highestSampleRate)
    {
        loadError = "This file's sample rate (" + juce::String (fileRate, 0) +
                    " Hz) is outside what can be played: 8,000 to 192,000 Hz.";
        pause();
        return false;
    }

    stopProducer();
    renderer.running = false;
    // A device being opened again asks what it will play from its own thread.
    AudioOutput::instance().waitUntilSettled();

    // Everything the device callback reads is made here, outside any lock, and
    // only swapped in while the device manager keeps the callback out.
    const auto channels = (int)newReader->numChannels;
    const auto fileLength = newReader->lengthInSamples;
    const auto rate = playbackRateFor (fileRate);
    auto newSource = std::make_unique<PlaybackSource> (std::move (newReader), rate);
    auto parts = makeRateParts (channels, rate);

    {
        const std::lock_guard<std::recursive_mutex> mutexLock (engineMutex);

        source = std::move (newSource);
        fileSampleRate = fileRate;
        playbackRate = rate;
        lengthInFrames = source->getLength();
        duration = (double)fileLength / fileRate;
        numChannels = channels;
        inputBlock.setSize (numChannels, maxInputFrames);
        outputBlock.setSize (numChannels, maxOutputFrames);
        tailBlock.setSize (numChannels, maxInputFrames);
        // Anything still waiting was meant for the previous file.
        TransportRequest stale;
        requests.take (stale);
        requestWaiting = false;
        asked.loopStart.reset();
        asked.loopEnd.reset();
        asked.loopActive = false;
        asked.playing = false;
        asked.streamSerial = asked.seekSerial = lastStreamSerial = ++serialCounter;
        asked.seekSeconds = clampStart (startSeconds, duration);
        startedPlaySerial = asked.playSerial;
        speed = asked.speed;
        pitchCents = asked.pitchCents;
        loopStart.reset();
        loopEnd.reset();
        loopActive = false;
        installRateParts (parts, startSeconds);
        directMode = true;
        playing = false;
        publishRequest();
    }

    loadError.clear();
    updateChannelMatrix();
    startProducer();
    return true;
}

void AudioEngine::rebuildForPlaybackRate (double position)
{
    AudioOutput::instance().waitUntilSettled();
    const auto rate = playbackRateFor (fileSampleRate);
    auto parts = makeRateParts (numChannels, rate);

    {
        const std::lock_guard<std::recursive_mutex> mutexLock (engineMutex);
        source = PlaybackSource::withRate (std::move (source), rate);
        playbackRate = rate;
        lengthInFrames = source->getLength();

        // The new rate starts a stream of its own at the position, with the
        // transport as it is wanted now.
        speed = asked.speed;
        pitchCents = asked.pitchCents;
        loopStart = asked.loopStart;
        loopEnd = asked.loopEnd;
        loopActive = asked.loopActive;
        asked.streamSerial = lastStreamSerial = ++serialCounter;
        installRateParts (parts, position);
        insideLoop = loopActive && *loopStart <= position && position < *loopEnd;
        publishRequest();
    }

    publishSettings();
}

AudioEngine::RateParts AudioEngine::makeRateParts (int channels, double rate) const
{
    const auto device = deviceSampleRate.load();
    RateParts parts;
    parts.ring = std::make_unique<FrameRing>();
    parts.ring->allocate (channels, (int)(rate * ringSeconds));
    parts.buffers =
        OutputRenderer::makeBuffers (channels, rate, device > 0.0 ? device : rate, deviceBlockSize.load());
    parts.stretcher = std::make_unique<TimeStretcher> (
        channels, rate, TimeStretcher::needsShortWindow (rate, asked.speed, asked.pitchCents));
    return parts;
}

void AudioEngine::installRateParts (RateParts& parts, double position)
{
    stretcher = std::move (parts.stretcher);
    spareStretcher.reset();
    stretcher->setSpeedAndPitch (speed, pitchCents);

    {
        const juce::ScopedLock callbackLock (deviceManager().getAudioCallbackLock());
        renderer.swapRing (parts.ring, parts.buffers, lastCutSerial);
    }

    cutOfSeekBegun = lastCutSerial;
    streamSerialBegun = lastStreamSerial;

    {
        const std::lock_guard<std::mutex> mapLock (mapMutex);
        segments.clear();
    }

    endKnown = false;
    resumePosition = clampStart (position, duration);
    resetProducer ((juce::int64) (playbackRate * resumePosition.load()));
}

void AudioEngine::resetProducer (juce::int64 sourceFrame)
{
    readFrame = sourceFrame;
    inputCarry = 0.0;
    primed = flushing = readFailed = insideLoop = false;
    loopFadeLeft = 0;
    silenceDrained = 0;
}

void AudioEngine::play()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (source == nullptr)
        return;

    if (!openOutput())
        return;

    // The device's rate is known now; a file faster than it is played at it.
    if (playbackRateFor (fileSampleRate) != playbackRate)
        rebuildForPlaybackRate (getPosition());

    deviceStartsHandled = deviceStarts.load();
    updateChannelMatrix();

    // The producer primes and fills, then starts the sound (startSound).
    playing = true;
    asked.playing = true;
    ++asked.playSerial;
    {
        const std::lock_guard<std::mutex> lock (startMutex);
        playWanted = asked.playSerial;
    }
    publishRequest();
}

bool AudioEngine::openOutput()
{
    if (!AudioOutput::instance().ensureOpen())
        return false;

    if (!registeredWithOutput)
    {
        // An opening ahead may still be under way, or have found no device.
        AudioOutput::instance().waitUntilSettled();
        if (!AudioOutput::instance().isOpenNow())
            return false;

        deviceManager().addAudioCallback (this);
        registeredWithOutput = true;
    }

    watchForRest();
    return true;
}

void AudioEngine::watchForRest()
{
    // The quiet is counted from the first look that finds it; the timer runs
    // only while a device is open.
    quietSince = -1.0;

    if (!isTimerRunning())
        startTimer (restCheckMs (outputRestSeconds));
}

void AudioEngine::openOutputAhead()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& output = AudioOutput::instance();

    if (source == nullptr || output.isOpenNow())
        return;

    output.openAhead();

    if (output.isOpenNow())
        watchForRest();
}

bool AudioEngine::ensureOutputOpen()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return openOutput();
}

void AudioEngine::setOutputRestSeconds (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    outputRestSeconds = std::max (0.0, seconds);

    if (isTimerRunning())
        startTimer (restCheckMs (outputRestSeconds));
}

bool AudioEngine::isOutputQuiet() const
{
    // Not playing also covers the end being heard before its message came;
    // running covers a pause's fade out.
    return !playing && !renderer.running.load() && (tone == nullptr || !tone->isHeard());
}

void AudioEngine::timerCallback()
{
    auto& output = AudioOutput::instance();

    if (!output.isOpenNow())
    {
        stopTimer();
        return;
    }

    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (!isOutputQuiet())
    {
        quietSince = -1.0;
        return;
    }

    if (quietSince < 0.0)
        quietSince = now;

    if (now - quietSince < outputRestSeconds * 1000.0)
        return;

    stopTimer();
    output.release();
}

bool AudioEngine::setTone (TonePlayer* newTone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newTone != nullptr && !openOutput())
        return false;

    const juce::ScopedLock callbackLock (deviceManager().getAudioCallbackLock());

    if (newTone != tone)
        renderer.forgetTone();

    tone = newTone;
    return true;
}

void AudioEngine::pause()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!playing)
        return;

    resumePosition = getPosition();
    {
        // Under the lock, so that a start the producer is making cannot
        // follow this and sound on.
        const std::lock_guard<std::mutex> lock (startMutex);
        playWanted = 0;
        renderer.running = false;
    }
    playing = false;
    asked.playing = false;
    publishRequest();
}

void AudioEngine::togglePlay()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (playing)
        pause();
    else
        play();
}

void AudioEngine::beginStream (double sourceFrame, juce::int64 leaveAt, bool startsASeek)
{
    auto& ring = *renderer.getRing();
    const auto previousApplied = !cutPending();

    lastCut = {++lastCutSerial, leaveAt, ring.written.load()};
    if (startsASeek)
        cutOfSeekBegun = lastCutSerial;
    // Last: getPosition reads it first.
    streamSerialBegun = lastStreamSerial;
    lastCutSourceFrame = sourceFrame;

    // The stream playing now must not run on into the one written from here,
    // unless an earlier cut is still waiting, whose wall already stops it.
    if (previousApplied)
        renderer.streamWall = lastCut.enterAt;

    renderer.endFrame = -1;
    endKnown = false;
    resetProducer ((juce::int64)std::llround (sourceFrame));
}

void AudioEngine::seek (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (source == nullptr)
        return;

    askForStream (true, clampStart (seconds, duration));
}

void AudioEngine::askForStream (bool isSeek, double seconds)
{
    asked.streamSerial = ++serialCounter;

    if (isSeek)
    {
        asked.seekSerial = asked.streamSerial;
        asked.seekSeconds = seconds;
        resumePosition = seconds;

        // The end may have been heard already, its message on the way:
        // playing goes on from here.
        if (playing)
        {
            ++asked.playSerial;
            const std::lock_guard<std::mutex> lock (startMutex);
            playWanted = asked.playSerial;
        }
    }

    publishRequest();
}

void AudioEngine::publishRequest()
{
    requests.publish (asked);
    requestWaiting = true;

    if (producer != nullptr)
        producer->notify();
}

double AudioEngine::getPosition() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!renderer.running.load())
        return resumePosition.load();

    // A seek not heard yet: its stream starts where it asked.
    const auto begun = streamSerialBegun.load();
    const auto cut = cutOfSeekBegun.load();

    if (asked.seekSerial > begun || (asked.seekSerial == begun && renderer.getAppliedCut() < cut))
        return asked.seekSeconds;

    const auto sourceFrame = sourceFrameAt (renderer.getHeardFrame());
    return sourceFrame ? std::min (*sourceFrame / playbackRate, duration) : resumePosition.load();
}

std::optional<double> AudioEngine::sourceFrameAt (double ringFrame) const
{
    const std::lock_guard<std::mutex> lock (mapMutex);
    const auto after =
        std::upper_bound (segments.begin(), segments.end(), ringFrame,
                          [] (double frame, const Segment& s) { return frame < (double)s.ringFrame; });

    if (after == segments.begin())
        return std::nullopt;

    const auto& segment = *std::prev (after);
    return (ringFrame - (double)segment.ringFrame) * segment.ratio + segment.sourceFrame;
}

bool AudioEngine::cutPending() const noexcept
{
    return lastCutSerial != renderer.getAppliedCut();
}

void AudioEngine::setSpeed (double newSpeed)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto clamped = clampLow (newSpeed, 0.25, 2.0);

    if (clamped == asked.speed)
        return;

    asked.speed = clamped;
    askForSpeedAndPitch();
}

void AudioEngine::setPitchCents (double newPitchCents)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto clamped = clampLow (newPitchCents, -2400.0, 2400.0);

    if (clamped == asked.pitchCents)
        return;

    asked.pitchCents = clamped;
    askForSpeedAndPitch();
}

void AudioEngine::askForSpeedAndPitch()
{
    if (source == nullptr)
    {
        publishRequest();
        return;
    }

    // Stopped, or the end already heard with its message on the way: start
    // over from where the position now stands. Playing: a new stream from what
    // is being heard.
    if (!playing || !renderer.running.load())
        askForStream (true, getPosition());
    else
        askForStream (false, 0.0);
}

void AudioEngine::chooseStretcher()
{
    if (stretcher == nullptr)
        return;

    const auto wanted = shortForHeadroom || TimeStretcher::needsShortWindow (playbackRate, speed, pitchCents);

    if (stretcher->usesShortWindow() != wanted)
    {
        if (spareStretcher == nullptr || spareStretcher->usesShortWindow() != wanted)
            spareStretcher = std::make_unique<TimeStretcher> (numChannels, playbackRate, wanted);

        std::swap (stretcher, spareStretcher);
        primed = false;
    }

    stretcher->setSpeedAndPitch (speed, pitchCents);
}

bool AudioEngine::usesShortWindow() const
{
    const std::lock_guard<std::recursive_mutex> lock (engineMutex);
    return stretcher != nullptr && stretcher->usesShortWindow();
}

bool AudioEngine::applyRequest()
{
    TransportRequest request;
    requestWaiting = false;

    if (!requests.take (request))
        return false;

    const auto newStream = request.streamSerial != lastStreamSerial;

    if (newStream)
        startStreamFor (request);

    // A new stream while the end was being heard plays on too.
    if (request.playing &&
        (request.playSerial != startedPlaySerial || (newStream && !renderer.running.load())))
        startSound (request.playSerial);

    return true;
}

void AudioEngine::startStreamFor (const TransportRequest& request)
{
    const auto isSeek = request.seekSerial > lastStreamSerial;
    speed = request.speed;
    pitchCents = request.pitchCents;
    lastStreamSerial = request.streamSerial;
    chooseStretcher();

    auto seekTo = [&] (double t)
    {
        beginStream (t * playbackRate, -1, isSeek);

        // The loop changes only here: a stream begun by a seek.
        loopStart = request.loopStart;
        loopEnd = request.loopEnd;
        loopActive = request.loopActive;
        insideLoop = loopActive && *loopStart <= t && t < *loopEnd;
        renderer.requestCut (lastCut);
    };

    if (isSeek)
    {
        seekTo (request.seekSeconds);
        return;
    }

    // Paused, or the end heard, since the request: on from where it stopped.
    if (!renderer.running.load())
    {
        seekTo (resumePosition.load());
        return;
    }

    double sourceFrame = 0.0;
    juce::int64 keep = -1;

    if (cutPending())
    {
        // Not switched over yet: the new sound takes over where the last
        // change or seek meant it to.
        keep = lastCut.leaveAt;
        sourceFrame = lastCutSourceFrame;
    }
    else
    {
        // Keep 60 ms of what is queued, so the change is heard at once but
        // without a gap; everything after it is rendered anew.
        const auto heard = renderer.getHeardFrame();
        const auto written = renderer.getRing()->written.load();
        const auto fadeFrames = (juce::int64)std::ceil (OutputRenderer::spliceFadeSeconds * playbackRate);
        keep = std::min ((juce::int64)heard + (juce::int64) (playbackRate * speedChangeKeepSeconds),
                         written - fadeFrames);
        const auto kept = keep >= (juce::int64)heard ? sourceFrameAt ((double)keep) : std::nullopt;

        if (!kept)
        {
            const auto here = sourceFrameAt (heard);
            seekTo (here ? std::min (*here / playbackRate, duration) : resumePosition.load());
            return;
        }

        sourceFrame = *kept;
    }

    const auto wasInsideLoop = insideLoop;
    beginStream (sourceFrame, keep, false);
    insideLoop = wasInsideLoop;
    renderer.requestCut (lastCut);
}

void AudioEngine::startSound (juce::uint64 playSerial)
{
    startedPlaySerial = playSerial;
    reprime();

    if (auto* ring = renderer.getRing())
    {
        const auto target = (juce::int64) (playFillSeconds * playbackRate);

        while (!endKnown && queuedFrames() < target && ring->freeSpace() >= maxOutputFrames)
            if (!produceBlock())
                break;
    }

    const std::lock_guard<std::mutex> lock (startMutex);

    if (playWanted != playSerial)
        return;

    renderer.startsAtFileStart = !renderer.running.load() && resumePosition.load() <= 0.0;
    renderer.running = true;
}

void AudioEngine::setLoop (std::optional<double> a, std::optional<double> b, bool enabled)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto position = getPosition();
    asked.loopStart = a;
    asked.loopEnd = b;
    asked.loopActive = enabled && a.has_value() && b.has_value() && *b - *a >= minimumLoopSeconds;

    if (source != nullptr)
        seek (position);
    else
        publishRequest();
}

void AudioEngine::setMonoSum (bool shouldSum)
{
    JUCE_ASSERT_MESSAGE_THREAD
    monoSum = shouldSum;
    updateChannelMatrix();
}

void AudioEngine::setChannelBlend (double blend)
{
    JUCE_ASSERT_MESSAGE_THREAD
    channelBlend = clampLow (blend, -1.0, 1.0);
    updateChannelMatrix();
}

void AudioEngine::setVolume (double newVolume)
{
    JUCE_ASSERT_MESSAGE_THREAD
    volume = (float)(newVolume > 0.0 ? std::min (newVolume, 1.0) : 0.0);
    renderer.setGain (volume);
}

void AudioEngine::setEqBands (const std::vector<EqBand>& newBands)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentBands = newBands;
    publishSettings();
}

void AudioEngine::updateChannelMatrix()
{
    const auto x = channelBlend;

    if (monoSum)
        matrix = {(1.0 - x) / 2.0, (1.0 + x) / 2.0, (1.0 - x) / 2.0, (1.0 + x) / 2.0};
    else if (x > 0.0)
        matrix = {1.0 - x, x, 0.0, 1.0};
    else
        matrix = {1.0, 0.0, -x, 1.0 + x};

    publishSettings();
}

void AudioEngine::publishSettings()
{
    renderer.publishSettings ({matrix, OutputRenderer::designBands (currentBands, playbackRate)});
}

//==============================================================================
void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster*)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (source == nullptr)
        return;

    // The device manager sends a message for the list of devices and another
    // for the device it then opens: only a device that really started counts.
    if (const auto starts = deviceStarts.load(); starts != deviceStartsHandled)
    {
        deviceStartsHandled = starts;

        if (playbackRateFor (fileSampleRate) != playbackRate)
        {
            const auto wasPlaying = playing;
            const auto position = getPosition();
            pause();
            rebuildForPlaybackRate (position);

            if (wasPlaying)
                play();
        }
    }

    if (onDeviceChanged)
        onDeviceChanged();
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Runs while the device manager keeps the audio callback out (or before it
    // is first added), on the thread that starts the device: the output's job
    // thread when it opens again after a rest, which load and a new rate wait for.
    const auto rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const auto block = device != nullptr ? device->getCurrentBufferSizeSamples() : 512;
    deviceSampleRate.store (rate);
    deviceBlockSize.store (block);
    ++deviceStarts;

    if (numChannels == 0)
    {
        // Nothing loaded: what the tone needs, at the device's rate.
        const auto toneRate = rate > 0.0 ? rate : 44100.0;

        if (!renderer.suits (2, toneRate, toneRate, block))
        {
            auto buffers = OutputRenderer::makeBuffers (2, toneRate, toneRate, block);
            renderer.swapBuffers (buffers);
        }
    }
    else
    {
        const auto newRate = rate > 0.0 ? rate : playbackRate;

        // The same rate again: the queued sound carries on through the same
        // filters and resampler, faded in on the new device.
        if (renderer.suits (numChannels, playbackRate, newRate, block))
        {
            renderer.restart();
        }
        else
        {
            auto buffers = OutputRenderer::makeBuffers (numChannels, playbackRate, newRate, block);
            renderer.swapBuffers (buffers);
        }
    }
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                    int numOutputs, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // Filter tails and fades decay into denormal numbers, which are slow.
    const juce::ScopedNoDenormals noDenormals;

    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);

    renderer.render (outputs, numOutputs, numSamples, tone);
}

//==============================================================================
bool AudioEngine::readSource (juce::int64 start, int frames, juce::AudioBuffer<float>& buffer)
{
    buffer.setSize (numChannels, frames, false, false, true);
    return source->read (start, frames, buffer);
}

int AudioEngine::loopFadeFrames() const noexcept
{
    return std::max (1, (int)std::lround (OutputRenderer::spliceFadeSeconds * playbackRate));
}

juce::int64 AudioEngine::sourceFramesAvailable()
{
    if (insideLoop && loopActive)
    {
        const auto loopEndFrame = std::min (lengthInFrames, (juce::int64) (playbackRate * *loopEnd));

        if (readFrame >= loopEndFrame)
        {
            // The wrap from B to A: what follows B fades out under A.
            loopTailFrame = readFrame;
            loopFadeLeft = loopFadeFrames();
            readFrame = (juce::int64) (*loopStart * playbackRate);
        }

        return std::max (loopEndFrame - readFrame, (juce::int64)0);
    }

    return std::max (lengthInFrames - readFrame, (juce::int64)0);
}

bool AudioEngine::readWithLoopFade (juce::int64 start, int frames)
{
    if (!readSource (start, frames, inputBlock))
        return false;

    if (loopFadeLeft <= 0)
        return true;

    const auto total = loopFadeFrames();
    const auto n = std::min (loopFadeLeft, frames);

    // A tail that cannot be read fades out as silence.
    if (!readSource (loopTailFrame, n, tailBlock))
        tailBlock.clear();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = inputBlock.getWritePointer (c);
        const auto* tail = tailBlock.getReadPointer (c);

        for (int i = 0; i < n; ++i)
        {
            const auto w = OutputRenderer::crossfadeWeight (total - loopFadeLeft + i, total);
            data[i] = data[i] * w + tail[i] * (1.0f - w);
        }
    }

    loopTailFrame += n;
    loopFadeLeft -= n;
    return true;
}

void AudioEngine::reprime()
{
    if (primed || source == nullptr || stretcher == nullptr)
        return;

    primed = true;

    if (speed == 1.0 && pitchCents == 0.0)
        return;

    stretcher->setSpeedAndPitch (speed, pitchCents);
    const auto pad = (juce::int64)stretcher->beginPrime();
    const auto start = std::max (readFrame - pad, (juce::int64)0);

    // The lead-in is the audio just before the position, silence before the
    // file's start.
    stretcher->feedPrimeSilence ((int)(pad - (readFrame - start)));

    for (auto frame = start; frame < readFrame;)
    {
        const auto n = (int)std::min ((juce::int64)maxInputFrames, readFrame - frame);

        if (readSource (frame, n, inputBlock))
            stretcher->feedPrime (inputBlock.getArrayOfReadPointers(), n);
        else
            stretcher->feedPrimeSilence (n);

        frame += n;
    }

    stretcher->endPrime (readFrame);
    inputCarry = 0.0;
    directMode = false;
}

bool AudioEngine::produceBlock()
{
    if (source == nullptr || stretcher == nullptr)
        return false;

    const auto direct = speed == 1.0 && pitchCents == 0.0;

    if (!direct && (directMode || !primed))
    {
        primed = false;
        reprime();
    }

    directMode = direct;

    int frames = 0;
    double sourceFrame = 0.0;
    double ratio = 1.0;
    bool ended = false;

    if (direct)
    {
        const auto available = readFailed ? 0 : sourceFramesAvailable();

        if (available == 0)
        {
            ended = true;
        }
        else
        {
            const auto n = (int)std::min (available, (juce::int64)stepFrames);

            // A file that cannot be read on ends there, rather than being
            // asked for the same frames for ever.
            if (!readWithLoopFade (readFrame, n))
            {
                readFailed = true;
                ended = true;
            }
            else
            {
                frames = n;

                for (int c = 0; c < numChannels; ++c)
                    outputBlock.copyFrom (c, 0, inputBlock, c, 0, frames);

                sourceFrame = (double)readFrame;
                readFrame += frames;
            }
        }
    }
    else
    {
        const auto stepStarted = juce::Time::getMillisecondCounterHiRes();

        if (!flushing && stretcher->available() < stepFrames)
        {
            const auto available = readFailed ? 0 : sourceFramesAvailable();
            auto m = (juce::int64)0;

            if (available > 0)
            {
                const auto wanted = speed * stepFrames + inputCarry;
                m = (juce::int64)std::min ((double)maxInputFrames, std::floor (wanted));

                if (m < available)
                {
                    inputCarry = wanted - std::floor (wanted);
                }
                else
                {
                    m = available;
                    inputCarry = 0.0;
                }

                if (!readWithLoopFade (readFrame, (int)m))
                {
                    readFailed = true;
                    m = 0;
                }
            }

            if (m == 0)
            {
                flushing = true;
                silenceDrained = 0;
            }
            else
            {
                stretcher->process (inputBlock.getArrayOfReadPointers(), (int)m, readFrame);
                readFrame += m;
            }
        }

        if (flushing && stretcher->available() == 0 && stretcher->owedFrames() > 0)
        {
            // Silence pushes the frames still owed out of the stretcher; a limit
            // guards against a stretcher that never hands them all over.
            stretcher->drain (drainBlockFrames);
            silenceDrained += drainBlockFrames;
        }

        frames =
            stretcher->retrieve (outputBlock.getArrayOfWritePointers(), stepFrames, sourceFrame, ratio);

        if (flushing &&
            (stretcher->owedFrames() <= 0 || silenceDrained > (juce::int64) (playbackRate * ringSeconds)))
            ended = true;

        if (!flushing)
            measureMargin (frames, (juce::Time::getMillisecondCounterHiRes() - stepStarted) / 1000.0);
    }

    commitBlock (frames, sourceFrame, ratio, ended);
    return !ended;
}

void AudioEngine::commitBlock (int frames, double sourceFrame, double ratio, bool ended)
{
    auto& ring = *renderer.getRing();

    if (frames > 0)
    {
        {
            // Mapped before the frames become visible, so a position never
            // falls into a block the map does not know yet.
            const std::lock_guard<std::mutex> lock (mapMutex);
            segments.push_back ({ring.written.load(), sourceFrame, ratio});

            if (segments.size() > maxSegments)
                segments.erase (segments.begin(), segments.end() - (std::ptrdiff_t)keptSegments);
        }

        ring.write (outputBlock.getArrayOfReadPointers(), frames);
    }

    if (ended)
    {
        renderer.endFrame = ring.written.load();
        endKnown = true;
    }
}

juce::int64 AudioEngine::queuedFrames() const noexcept
{
    const auto* ring = renderer.getRing();

    if (ring == nullptr)
        return 0;

    const auto written = ring->written.load();
    const auto fetched = renderer.getFetchFrame();

    if (!cutPending())
        return written - fetched;

    // The new stream, and what is left of the old one before the switch.
    auto queued = written - lastCut.enterAt;

    if (lastCut.leaveAt >= 0)
        queued += std::max ((juce::int64)0, lastCut.leaveAt - fetched);

    return queued;
}

double AudioEngine::getQueuedSeconds() const
{
    const std::lock_guard<std::recursive_mutex> lock (engineMutex);
    return (double)queuedFrames() / playbackRate;
}

void AudioEngine::fillAhead (double seconds)
{
    const std::lock_guard<std::recursive_mutex> lock (engineMutex);

    if (source == nullptr || renderer.getRing() == nullptr)
        return;

    applyRequest();
    const auto target = (juce::int64) (seconds * playbackRate);

    while (produceStep (target))
        if (requestWaiting.load())
            applyRequest();
}

bool AudioEngine::produceStep (juce::int64 targetFrames)
{
    auto* ring = renderer.getRing();

    if (endKnown || queuedFrames() >= targetFrames || ring->freeSpace() < maxOutputFrames)
        return false;

    return produceBlock();
}

void AudioEngine::produceWhilePlaying()
{
    // One step at a time, the lock let go in between, and a new request
    // taken before the next step.
    for (;;)
    {
        const std::lock_guard<std::recursive_mutex> lock (engineMutex);

        if (source == nullptr || renderer.getRing() == nullptr)
            return;

        applyRequest();

        if (!renderer.running.load() ||
            !produceStep ((juce::int64) (producerFillSeconds * playbackRate)))
            break;

        chooseWindowForHeadroom();
    }

    checkEndReached();
}

void AudioEngine::measureMargin (int frames, double wallSeconds)
{
    // Sums that forget with the output made, so the margin follows about the
    // last second of output at every rate (a step holds fewer seconds at a
    // higher one).
    const auto outputSeconds = frames / playbackRate;
    const auto keep = std::exp (-outputSeconds);
    marginOutputSeconds = marginOutputSeconds * keep + outputSeconds;
    marginWallSeconds = marginWallSeconds * keep + wallSeconds;

    if (const auto forced = marginForTesting.load(); forced > 0.0)
        producerMargin = forced;
    else if (marginWallSeconds > 0.0)
        producerMargin = marginOutputSeconds / marginWallSeconds;
}

void AudioEngine::chooseWindowForHeadroom()
{
    // Judged on about a second of output with the stretcher in use; the short
    // window costs about half the standard one, so it goes back only when
    // the standard one would still keep the margin.
    constexpr double fallBackBelow = 1.5;
    constexpr double goBackAbove = 3.5;
    constexpr double judgedOutputSeconds = 0.6;

    if (directMode || stretcher == nullptr || !renderer.running.load() ||
        marginOutputSeconds < judgedOutputSeconds)
        return;

    const auto margin = producerMargin.load();
    const auto wanted = shortForHeadroom ? margin < goBackAbove : margin < fallBackBelow;

    if (wanted == shortForHeadroom)
        return;

    shortForHeadroom = wanted;
    marginOutputSeconds = marginWallSeconds = 0.0;

    if (stretcher->usesShortWindow() == (wanted || TimeStretcher::needsShortWindow (playbackRate, speed, pitchCents)))
        return;

    // The other window needs its own priming: a new stream from what is heard,
    // crossfaded in like a change of speed.
    TransportRequest same;
    same.speed = speed;
    same.pitchCents = pitchCents;
    same.loopStart = loopStart;
    same.loopEnd = loopEnd;
    same.loopActive = loopActive;
    same.streamSerial = lastStreamSerial;
    startStreamFor (same);
}

void AudioEngine::checkEndReached()
{
    juce::uint64 endStreamSerial;
    {
        const std::lock_guard<std::recursive_mutex> lock (engineMutex);

        if (!renderer.running.load() || !endKnown || cutPending() || requestWaiting.load())
            return;

        const auto end = renderer.endFrame.load();

        if (end < 0 || renderer.getHeardFrame() < (double)end)
            return;

        resumePosition = duration;
        renderer.running = false;
        endStreamSerial = lastStreamSerial;
    }

    // Stamped with the stream: a seek, a change or a new file asked for
    // before the message arrives makes it stale, and a destroyed engine never
    // sees it.
    juce::MessageManager::callAsync (
        [engine = weakSelf, endStreamSerial]
        {
            if (auto* e = engine.get())
                e->handleEndMessage (endStreamSerial);
        });
}

void AudioEngine::handleEndMessage (juce::uint64 endStreamSerial)
{
    if (asked.streamSerial != endStreamSerial || !playing)
        return;

    playing = false;
    asked.playing = false;
    {
        const std::lock_guard<std::mutex> lock (startMutex);
        playWanted = 0;
    }
    publishRequest();

    if (onPlaybackFinished)
        onPlaybackFinished();
}

} // namespace tarnwick
