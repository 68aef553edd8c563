#include "engine/AudioEngine.h"

#include "engine/AudioOutput.h"
#include "engine/TimeStretcher.h"
#include "library/AudioFileInfo.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr double minimumLoopSeconds = 0.05;
constexpr double speedChangeKeepSeconds = 0.06;
constexpr double playFillSeconds = 0.25;
constexpr double producerFillSeconds = 0.5;
constexpr int producerWaitMs = 25;
constexpr int stopTimeoutMs = 2000;
constexpr size_t maxSegments = 512;
constexpr size_t keptSegments = 384;
constexpr int drainBlockFrames = 4096;

/** Clamps with a NaN or anything below the range going to the lower limit. */
double clampLow (double value, double low, double high)
{
    return value >= low ? std::min (value, high) : low;
}

double clampStart (double seconds, double duration)
{
    return seconds > 0.0 ? std::min (seconds, duration) : 0.0;
}
} // namespace

//==============================================================================
class AudioEngine::ProducerThread : public juce::Thread
{
public:
    explicit ProducerThread (AudioEngine& owner) : juce::Thread ("tarnwick.audio.producer"), engine (owner) {}

    void run() override
    {
        while (!threadShouldExit())
        {
            wait (producerWaitMs);

            if (threadShouldExit())
                return;

            bool isRunning;
            {
                const juce::SpinLock::ScopedLockType lock (engine.spinLock);
                isRunning = engine.running;
            }

            if (!isRunning)
                continue;

            const std::lock_guard<std::recursive_mutex> lock (engine.engineMutex);
            engine.fillAhead (producerFillSeconds);
            engine.checkEndReached();
        }
    }

private:
    AudioEngine& engine;
};

//==============================================================================
AudioEngine::AudioEngine()
{
    segments.reserve (maxSegments + 1);
    renderer.setBands (OutputRenderer::designBands (currentBands, fileSampleRate));
    // Made here, on the message thread, so that the producer only ever copies it.
    weakSelf = this;
    AudioOutput::instance().deviceManager.addChangeListener (this);
}

AudioEngine::~AudioEngine()
{
    masterReference.clear();
    AudioOutput::instance().deviceManager.removeChangeListener (this);

    if (producer != nullptr)
    {
        producer->stopThread (stopTimeoutMs);
        producer.reset();
    }

    if (registeredWithOutput)
        AudioOutput::instance().deviceManager.removeAudioCallback (this);

    const juce::SpinLock::ScopedLockType lock (spinLock);
    running = false;
}

//==============================================================================
bool AudioEngine::load (const juce::File& file, double startSeconds)
{
    std::unique_ptr<juce::AudioFormatReader> newReader (sharedFormatManager().createReaderFor (file));

    // A file that cannot be played leaves the previous one loaded, paused, and
    // with its producer, so that it still plays in full.
    if (newReader == nullptr || !(newReader->sampleRate > 0.0) || newReader->numChannels < 1)
    {
        pause();
        return false;
    }

    if (producer != nullptr)
    {
        producer->stopThread (stopTimeoutMs);
        producer.reset();
    }

    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        running = false;
    }

    // Everything the device callback reads is made here, outside the spin lock,
    // and only swapped in under it.
    const auto newRate = newReader->sampleRate;
    const auto newChannels = (int)newReader->numChannels;
    const auto newRingSize = (int)(newRate * 4.0);
    std::vector<std::vector<float>> newRing ((size_t)newChannels,
                                             std::vector<float> ((size_t)newRingSize, 0.0f));
    auto newBuffers = OutputRenderer::makeBuffers (newChannels);
    auto newStretcher = std::make_unique<TimeStretcher> (newChannels, newRate);
    const auto design = OutputRenderer::designBands (currentBands, newRate);

    const std::lock_guard<std::recursive_mutex> mutexLock (engineMutex);

    reader = std::move (newReader);
    fileSampleRate = newRate;
    lengthInFrames = reader->lengthInSamples;
    duration = (double)lengthInFrames / fileSampleRate;
    numChannels = newChannels;
    stretcher = std::move (newStretcher);
    stretcher->setSpeedAndPitch (speed, pitchCents);
    inputBlock.setSize (numChannels, maxInputFrames);
    outputBlock.setSize (numChannels, maxOutputFrames);

    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        ring.swap (newRing);
        ringSize = newRingSize;
        framesWritten = framesRead = 0;
        segments.clear();
        ++generation;
        running = false;
        endKnown = false;
        resumePosition = clampStart (startSeconds, duration);
        renderer.swapBuffers (newBuffers);
        renderer.setBands (design);
    }

    readFrame = (juce::int64) (fileSampleRate * resumePosition);
    inputCarry = 0.0;
    primed = flushing = insideLoop = false;
    directMode = true;
    loopStart.reset();
    loopEnd.reset();
    loopActive = false;
    playing = false;

    updateChannelMatrix();

    producer = std::make_unique<ProducerThread> (*this);
    producer->startThread (juce::Thread::Priority::high);
    return true;
}

void AudioEngine::play()
{
    if (reader == nullptr)
        return;

    if (!AudioOutput::instance().ensureOpen())
        return;

    if (!registeredWithOutput)
    {
        AudioOutput::instance().deviceManager.addAudioCallback (this);
        registeredWithOutput = true;
    }

    updateChannelMatrix();

    {
        const std::lock_guard<std::recursive_mutex> lock (engineMutex);
        reprime();
        fillAhead (playFillSeconds);
    }

    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        running = true;
    }

    playing = true;
}

void AudioEngine::pause()
{
    if (!playing)
        return;

    const auto position = getPosition();

    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        resumePosition = position;
        running = false;
    }

    playing = false;
}

void AudioEngine::togglePlay()
{
    if (playing)
        pause();
    else
        play();
}

void AudioEngine::seek (double seconds)
{
    if (reader == nullptr)
        return;

    const auto wasPlaying = playing;
    const auto t = clampStart (seconds, duration);

    {
        // Held throughout, so that no block from the old position is committed
        // between the ring's reset and the new read position.
        const std::lock_guard<std::recursive_mutex> mutexLock (engineMutex);

        {
            const juce::SpinLock::ScopedLockType lock (spinLock);
            ++generation;
            running = false;
            framesWritten = framesRead = 0;
            segments.clear();
            resumePosition = t;
            endKnown = false;
            renderer.requestReset();
        }

        playing = false;
        insideLoop = loopActive && *loopStart <= t && t < *loopEnd;
        readFrame = (juce::int64) (t * fileSampleRate);
        inputCarry = 0.0;
        primed = flushing = false;
    }

    if (wasPlaying)
        play();
}

double AudioEngine::getPosition() const
{
    const juce::SpinLock::ScopedLockType lock (spinLock);
    return positionLocked();
}

double AudioEngine::positionLocked() const noexcept
{
    if (!running || segments.empty())
        return resumePosition;

    const auto after =
        std::upper_bound (segments.begin(), segments.end(), framesRead,
                          [] (juce::int64 frame, const Segment& s) { return frame < s.ringFrame; });

    if (after == segments.begin())
        return resumePosition;

    const auto& segment = *std::prev (after);
    const auto sourceFrame = (double)(framesRead - segment.ringFrame) * segment.ratio + segment.sourceFrame;
    return std::min (sourceFrame / fileSampleRate, duration);
}

void AudioEngine::setSpeed (double newSpeed)
{
    const auto clamped = clampLow (newSpeed, 0.25, 2.0);

    if (clamped == speed)
        return;

    {
        const std::lock_guard<std::recursive_mutex> lock (engineMutex);
        speed = clamped;
    }

    applySpeedAndPitch();
}

void AudioEngine::setPitchCents (double newPitchCents)
{
    const auto clamped = clampLow (newPitchCents, -2400.0, 2400.0);

    if (clamped == pitchCents)
        return;

    {
        const std::lock_guard<std::recursive_mutex> lock (engineMutex);
        pitchCents = clamped;
    }

    applySpeedAndPitch();
}

void AudioEngine::applySpeedAndPitch()
{
    {
        const std::lock_guard<std::recursive_mutex> lock (engineMutex);

        if (stretcher != nullptr)
            stretcher->setSpeedAndPitch (speed, pitchCents);
    }

    if (reader == nullptr)
        return;

    bool isRunning;
    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        isRunning = running;
    }

    // Stopped, or the end already heard with its message on the way: start
    // over from where the position now stands.
    if (!playing || !isRunning)
    {
        seek (getPosition());
        return;
    }

    std::unique_lock<std::recursive_mutex> mutexLock (engineMutex);
    double sourcePosition = 0.0;
    bool kept = false;

    {
        // Keep 60 ms of what is queued so the change is heard at once but
        // without a gap; everything after it is rendered anew.
        const juce::SpinLock::ScopedLockType lock (spinLock);
        const auto keep =
            std::min (framesWritten, framesRead + (juce::int64) (fileSampleRate * speedChangeKeepSeconds));
        const auto after =
            std::upper_bound (segments.begin(), segments.end(), keep,
                              [] (juce::int64 frame, const Segment& s) { return frame < s.ringFrame; });

        if (after != segments.begin())
        {
            const auto& segment = *std::prev (after);
            sourcePosition = (double)(keep - segment.ringFrame) * segment.ratio + segment.sourceFrame;
            framesWritten = keep;
            segments.erase (after, segments.end());
            ++generation;
            // The end may have been queued in what was just thrown away; left
            // set, it would stop the producer for good.
            endKnown = false;
            kept = true;
        }
    }

    if (!kept)
    {
        mutexLock.unlock();
        seek (getPosition());
        return;
    }

    // Re-primed at the kept position: carrying on would let up to 16k frames
    // rendered at the old ratio through after the cut.
    readFrame = (juce::int64)std::llround (sourcePosition);
    inputCarry = 0.0;
    flushing = false;
    primed = false;
}

void AudioEngine::setLoop (std::optional<double> a, std::optional<double> b, bool enabled)
{
    const auto position = getPosition();

    {
        const std::lock_guard<std::recursive_mutex> lock (engineMutex);
        loopStart = a;
        loopEnd = b;
        loopActive = enabled && a.has_value() && b.has_value() && *b - *a >= minimumLoopSeconds;
    }

    if (reader != nullptr)
    {
        const auto wasPlaying = playing;
        seek (position);

        if (wasPlaying && !playing)
            play();
    }
}

void AudioEngine::setMonoSum (bool shouldSum)
{
    monoSum = shouldSum;
    updateChannelMatrix();
}

void AudioEngine::setChannelBlend (double blend)
{
    channelBlend = clampLow (blend, -1.0, 1.0);
    updateChannelMatrix();
}

void AudioEngine::setVolume (double volume)
{
    outputGain.store ((float)(volume > 0.0 ? std::min (volume, 1.0) : 0.0));
}

void AudioEngine::setEqBands (const std::vector<EqBand>& newBands)
{
    currentBands = newBands;
    const auto design = OutputRenderer::designBands (currentBands, fileSampleRate);
    const juce::SpinLock::ScopedLockType lock (spinLock);
    renderer.setBands (design);
}

void AudioEngine::updateChannelMatrix()
{
    const auto x = channelBlend;
    OutputRenderer::Matrix m;

    if (monoSum)
        m = {(1.0 - x) / 2.0, (1.0 + x) / 2.0, (1.0 - x) / 2.0, (1.0 + x) / 2.0};
    else if (x > 0.0)
        m = {1.0 - x, x, 0.0, 1.0};
    else
        m = {1.0, 0.0, -x, 1.0 + x};

    const juce::SpinLock::ScopedLockType lock (spinLock);
    renderer.setMatrix (m);
}

OutputRenderer::Matrix AudioEngine::getChannelMatrix() const
{
    const juce::SpinLock::ScopedLockType lock (spinLock);
    return renderer.getMatrix();
}

//==============================================================================
void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (reader == nullptr)
        return;

    const auto position = getPosition();
    const auto wasPlaying = playing;
    pause();

    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        resumePosition = position;
        renderer.requestReset();
    }

    updateChannelMatrix();

    if (wasPlaying)
        play();

    if (onDeviceChanged)
        onDeviceChanged();
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    deviceSampleRate.store (device != nullptr ? device->getCurrentSampleRate() : 0.0);
    const juce::SpinLock::ScopedLockType lock (spinLock);
    renderer.requestReset();
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                    int numOutputs, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);

    const juce::SpinLock::ScopedTryLockType lock (spinLock);

    if (!lock.isLocked() || !running || ring.empty())
        return;

    const auto rate = deviceSampleRate.load();
    const OutputRenderer::RingView view{&ring, ringSize, framesRead, framesWritten};
    framesRead += renderer.render (view, outputs, numOutputs, numSamples, fileSampleRate,
                                   rate > 0.0 ? rate : fileSampleRate, outputGain.load());
}

//==============================================================================
bool AudioEngine::readSource (juce::int64 start, int frames, juce::AudioBuffer<float>& buffer)
{
    buffer.setSize (numChannels, frames, false, false, true);
    return reader->read (buffer.getArrayOfWritePointers(), numChannels, start, frames);
}

void AudioEngine::reprime()
{
    if (primed || reader == nullptr || stretcher == nullptr)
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
    if (reader == nullptr || stretcher == nullptr)
        return false;

    juce::uint64 blockGeneration;
    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        blockGeneration = generation;
    }

    const auto direct = speed == 1.0 && pitchCents == 0.0;

    if (!direct && (directMode || !primed))
    {
        primed = false;
        reprime();
    }

    directMode = direct;

    // Frames of input left before the end of the file or the loop's end, after
    // the wrap from B to A.
    const auto sourceFramesAvailable = [this]
    {
        if (insideLoop && loopActive)
        {
            const auto loopEndFrame = std::min (lengthInFrames, (juce::int64) (fileSampleRate * *loopEnd));

            if (readFrame >= loopEndFrame)
                readFrame = (juce::int64) (*loopStart * fileSampleRate);

            return std::max (loopEndFrame - readFrame, (juce::int64)0);
        }

        return std::max (lengthInFrames - readFrame, (juce::int64)0);
    };

    int frames = 0;
    double sourceFrame = 0.0;
    double ratio = 1.0;
    bool ended = false;

    if (direct)
    {
        const auto available = sourceFramesAvailable();

        if (available == 0)
        {
            ended = true;
        }
        else
        {
            frames = (int)std::min (available, (juce::int64)maxOutputFrames);

            if (!readSource (readFrame, frames, inputBlock))
                return false;

            for (int c = 0; c < numChannels; ++c)
                outputBlock.copyFrom (c, 0, inputBlock, c, 0, frames);

            sourceFrame = (double)readFrame;
            readFrame += frames;
        }
    }
    else
    {
        if (!flushing && stretcher->available() < maxOutputFrames)
        {
            const auto available = sourceFramesAvailable();

            if (available == 0)
            {
                flushing = true;
                silenceDrained = 0;
            }
            else
            {
                const auto wanted = speed * maxOutputFrames + inputCarry;
                auto m = (juce::int64)std::min ((double)maxInputFrames, std::floor (wanted));

                if (m < available)
                {
                    inputCarry = wanted - std::floor (wanted);
                }
                else
                {
                    m = available;
                    inputCarry = 0.0;
                }

                if (!readSource (readFrame, (int)m, inputBlock))
                    return false;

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
            stretcher->retrieve (outputBlock.getArrayOfWritePointers(), maxOutputFrames, sourceFrame, ratio);

        if (flushing &&
            (stretcher->owedFrames() <= 0 || silenceDrained > (juce::int64) (fileSampleRate * 4.0)))
            ended = true;
    }

    bool stillCurrent = false;
    commitBlock (blockGeneration, frames, sourceFrame, ratio, ended, stillCurrent);

    if (!stillCurrent || ended)
        return false;

    return true;
}

void AudioEngine::commitBlock (juce::uint64 blockGeneration, int frames, double sourceFrame, double ratio,
                               bool ended, bool& stillCurrent)
{
    const juce::SpinLock::ScopedLockType lock (spinLock);
    stillCurrent = generation == blockGeneration;

    if (!stillCurrent)
        return;

    if (frames > 0)
    {
        const auto start = (int)(framesWritten % ringSize);
        const auto firstPart = std::min (frames, ringSize - start);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* source = outputBlock.getReadPointer (c);
            auto* dest = ring[(size_t)c].data();
            std::copy (source, source + firstPart, dest + start);
            std::copy (source + firstPart, source + frames, dest);
        }

        segments.push_back ({framesWritten, sourceFrame, ratio});

        if (segments.size() > maxSegments)
            segments.erase (segments.begin(), segments.end() - (std::ptrdiff_t)keptSegments);

        framesWritten += frames;
    }

    if (ended)
    {
        endFrame = framesWritten;
        endKnown = true;
    }
}

void AudioEngine::fillAhead (double seconds)
{
    const std::lock_guard<std::recursive_mutex> lock (engineMutex);
    const auto target = (juce::int64) (seconds * fileSampleRate);

    for (;;)
    {
        {
            const juce::SpinLock::ScopedLockType spin (spinLock);

            if (framesWritten - framesRead >= target || endKnown)
                return;
        }

        if (!produceBlock())
            return;
    }
}

void AudioEngine::checkEndReached()
{
    juce::uint64 endGeneration;
    {
        const juce::SpinLock::ScopedLockType lock (spinLock);

        if (!(running && endKnown && framesRead >= endFrame))
            return;

        resumePosition = duration;
        running = false;
        endGeneration = generation;
    }

    // Stamped with the generation: a seek or a new file before the message
    // arrives makes it stale, and a destroyed engine never sees it.
    juce::MessageManager::callAsync (
        [engine = weakSelf, endGeneration]
        {
            if (auto* e = engine.get())
                e->handleEndMessage (endGeneration);
        });
}

void AudioEngine::handleEndMessage (juce::uint64 endGeneration)
{
    {
        const juce::SpinLock::ScopedLockType lock (spinLock);

        if (generation != endGeneration)
            return;
    }

    playing = false;

    if (onPlaybackFinished)
        onPlaybackFinished();
}

} // namespace tarnwick
