#include "engine/SystemAudioRecorder.h"

#include "engine/WavRepair.h"
#include "platform/LoopbackCapture.h"
#include "platform/PrivateFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>

namespace tarnwick
{
namespace
{
constexpr int captureBlockFrames = 65536;
constexpr int silenceBlockFrames = 4800;
constexpr int writerFifoSamples = 524288;
constexpr int historyCapacity = 27970;
constexpr float hearingThreshold = 0.004f;
constexpr double secondsPerPoint = 0.043;

// Pauses are filled in only after the stream has been quiet this long, so a
// fragment that arrives a little late is never preceded by invented silence.
constexpr double quietBeforeFilling = 0.2;

constexpr int idleWaitMs = 8;

// The header's lengths are brought up to date this often, so that a take cut
// off by a crash is readable as far as its last update even before repair.
constexpr double secondsPerHeaderUpdate = 2.0;

using Clock = std::chrono::steady_clock;

juce::String messageFor (platform::LoopbackCapture::Failure failure)
{
    using Failure = platform::LoopbackCapture::Failure;
    switch (failure)
    {
        case Failure::serverUnreachable:
            return "Could not reach the audio system.";
        case Failure::noPlaybackDevice:
            return "No playback device to record from.";
        case Failure::deviceUnavailable:
            return "Could not open the playback device for recording.";
        case Failure::formatUnreadable:
            return "Could not read the playback device's format.";
        case Failure::captureUnavailable:
        case Failure::none:
            break;
    }
    return "Could not start loopback capture on this device.";
}

const juce::String deviceGoneMessage ("The recording stopped because the playback device went away.");
const juce::String serverGoneMessage ("The recording stopped because the audio system stopped answering.");

/** True when a write failed because the disk (or the file's allowed size) took
    no more, as the stream words the system's error. A write to a file that
    fails without a word from the stream was cut short, which is what the
    system does when no more bytes fit. */
bool isDiskFullFailure (const juce::String& reason)
{
    if (reason.isEmpty())
        return true;
    for (const int error : {ENOSPC, EFBIG, EDQUOT})
        if (reason == juce::String (std::strerror (error)))
            return true;
    return false;
}

/** "m:ss" of whole seconds. */
juce::String minutesAndSeconds (double seconds)
{
    const auto whole = (int)std::max (0.0, std::floor (seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

/** Hands the samples on to the file's writer on the disk thread and keeps the
    first failure, which the threaded writer in between would drop. */
class WatchedWriter : public juce::AudioFormatWriter
{
public:
    WatchedWriter (std::unique_ptr<juce::AudioFormatWriter> inner, juce::FileOutputStream& streamToWatch,
                   std::function<void (const juce::String&)> onFailure)
        : juce::AudioFormatWriter (nullptr, "WAV", inner->getSampleRate(),
                                   (unsigned int)inner->getNumChannels(),
                                   (unsigned int)inner->getBitsPerSample()),
          writer (std::move (inner)), stream (streamToWatch), failed (std::move (onFailure))
    {
        usesFloatingPointData = writer->isFloatingPoint();
    }

    bool write (const int** samples, int numSamples) override
    {
        if (hasFailed)
            return false;

        if (writer->write (samples, numSamples))
            return true;

        hasFailed = true;
        failed (stream.getStatus().getErrorMessage());
        return false;
    }

    bool flush() override { return writer->flush(); }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream& stream;
    std::function<void (const juce::String&)> failed;
    bool hasFailed = false;
};

/** Recordings are written into the user's private temporary folder, where no
    one else can read them while they run. */
juce::File recordingFolder()
{
    return platform::privateTemporaryFolder();
}

juce::File newRecordingFile()
{
    const auto folder = recordingFolder();
    if (folder == juce::File())
        return {};

    juce::Uuid id;
    return folder.getChildFile ("TarnWick-Recording-" + juce::String::toHexString (id.getRawData(), 16, 0) +
                                ".wav");
}
} // namespace

class SystemAudioRecorder::Impl : public juce::Thread
{
public:
    explicit Impl (Options optionsToUse)
        : juce::Thread ("wasapi loopback capture"), options (std::move (optionsToUse))
    {
        if (!options.clock)
            options.clock = []
            { return std::chrono::duration<double> (Clock::now().time_since_epoch()).count(); };
    }

    ~Impl() override { closeDevice (false); }

    bool start (juce::String& error);
    juce::File stop (juce::String& problem);
    void cancel();

    bool isRecording() const { return recording.load(); }
    bool hasEndedByItself() const { return recording.load() && endedByItself.load(); }
    juce::String getEndMessage() const { return hasEndedByItself() ? endMessage : juce::String(); }
    bool hasHeardAudio() const { return heardAudio.load(); }
    bool wasStoppedByFullDisk() const { return stoppedByFullDisk.load(); }

    double getElapsedSeconds() const
    {
        return sampleRate > 0.0 ? (double)framesWritten.load() / sampleRate : 0.0;
    }

    float getLevel() const { return level.load(); }
    int getHistory (std::vector<float>& mins, std::vector<float>& maxs, int maxCount) const;

private:
    void run() override;
    void closeDevice (bool keepWriter);

    bool belowLimit() const { return (double)framesWritten.load() < maximumFrames(); }
    double maximumFrames() const { return options.maximumSeconds * sampleRate; }
    double secondsSinceStart() const;

    void endByItself (const juce::String& why);
    juce::String writeProblem() const;
    void takePacket (const platform::LoopbackCapture::Packet& packet);
    void listenForFirstSound (int offset, int count, int& firstHeard);
    void fillSilence();
    void writeBlock (int startFrame, int count);
    void addToHistory (int startFrame, int count);

    Options options;

    std::unique_ptr<platform::LoopbackCapture> capture;
    int deviceChannels = 2;
    std::pair<int, int> frontChannels{0, 1};
    juce::File file;
    juce::TimeSliceThread diskThread{"recorder disk writer"};
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;
    double sampleRate = 48000.0;
    int channels = 2;
    std::atomic<int64_t> framesWritten{0};
    std::atomic<float> level{0.0f};
    std::atomic<bool> recording{false};
    std::atomic<bool> heardAudio{false};

    // Why the recording ended by itself: written by the capture thread before
    // the flag is set, read after it.
    std::atomic<bool> endedByItself{false};
    juce::String endMessage;
    bool endedForWrite = false;

    // The first failed write: written by the disk thread before the flag.
    std::atomic<bool> writeFailed{false};
    juce::String writeFailure;
    mutable std::atomic<bool> stoppedByFullDisk{false};
    juce::AudioBuffer<float> captureBuffer;
    double startTime = 0.0;
    double lastDelivery = 0.0;
    std::vector<float> historyMins, historyMaxs;
    std::atomic<int> historyCount{0};
    int framesPerPoint = 2048;
    float pointMin = 0.0f, pointMax = 0.0f;
    int pointFrames = 0;
};

bool SystemAudioRecorder::Impl::start (juce::String& error)
{
    if (recording.load())
        return true;

    auto failure = platform::LoopbackCapture::Failure::none;
    capture = platform::LoopbackCapture::open (options.server, options.device, failure);
    if (capture == nullptr)
    {
        error = messageFor (failure);
        return false;
    }

    sampleRate = capture->getSampleRate();
    deviceChannels = capture->getChannels();
    frontChannels = capture->getFrontChannels();
    channels = deviceChannels < 2 ? 1 : 2;

    file = newRecordingFile();
    endedByItself = false;
    endedForWrite = false;
    endMessage.clear();
    writeFailed = false;
    writeFailure.clear();
    stoppedByFullDisk = false;

    std::unique_ptr<juce::AudioFormatWriter> fileWriter;
    const bool reserved = file != juce::File() && platform::createFileExclusively (file);
    if (reserved)
    {
        // Unbuffered, so that every failed write (a full disk) reaches the
        // writer, which a buffered stream's last flush would not report.
        if (auto stream = std::make_unique<juce::FileOutputStream> (file, 0); stream->openedOk())
        {
            // The writer takes the stream over only when it could be made.
            std::unique_ptr<juce::AudioFormatWriter> wav (juce::WavAudioFormat().createWriterFor (
                stream.get(), sampleRate, (unsigned int)channels, 32, {}, 0));
            if (wav != nullptr)
            {
                auto& watched = *stream.release();
                fileWriter = std::make_unique<WatchedWriter> (std::move (wav), watched,
                                                              [this] (const juce::String& reason)
                                                              {
                                                                  writeFailure = reason;
                                                                  writeFailed = true;
                                                              });
            }
        }
    }

    if (fileWriter == nullptr)
    {
        closeDevice (false);
        if (reserved)
            file.deleteFile();
        file = juce::File();
        error = "Could not create the recording file.";
        return false;
    }

    diskThread.startThread();
    writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (fileWriter.release(), diskThread,
                                                                        writerFifoSamples);
    writer->setFlushInterval ((int)(sampleRate * secondsPerHeaderUpdate));
    captureBuffer.setSize (channels, captureBlockFrames);
    captureBuffer.clear();

    framesWritten = 0;
    level = 0.0f;
    framesPerPoint = std::max (256, (int)(sampleRate * secondsPerPoint));
    historyMins.assign (historyCapacity, 0.0f);
    historyMaxs.assign (historyCapacity, 0.0f);
    historyCount = 0;
    pointFrames = 0;
    heardAudio = false;
    startTime = lastDelivery = options.clock();

    if (!capture->start())
    {
        closeDevice (false);
        file.deleteFile();
        file = juce::File();
        error = "The recording device would not start.";
        return false;
    }

    startThread();
    recording = true;
    return true;
}

juce::File SystemAudioRecorder::Impl::stop (juce::String& problem)
{
    if (!recording.exchange (false))
        return {};

    closeDevice (false);

    // After a failed write the writer could not finish its header: it is mended
    // here to what reached the file, at most what the capture side handed over.
    if (writeFailed.load())
        repairWavLengths (file, framesWritten.load());

    // A write that failed says so; a device that went away says that first.
    problem = writeProblem();
    if (endedByItself.load() && !endedForWrite)
        problem = problem.isEmpty() ? endMessage : endMessage + " " + problem;

    // The finished file is the caller's now: a later cancel must not delete it.
    return std::exchange (file, juce::File());
}

juce::String SystemAudioRecorder::Impl::writeProblem() const
{
    // The file as it ended up: its header says how much of it is sound.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    const auto kept = reader != nullptr ? reader->lengthInSamples : 0;

    if (!writeFailed.load() && reader != nullptr && kept >= framesWritten.load())
        return {};

    if (writeFailed.load() && isDiskFullFailure (writeFailure) && kept > 0)
    {
        stoppedByFullDisk = true;
        return "The disk is full: the recording was stopped at " + minutesAndSeconds ((double)kept / sampleRate) +
               " and kept.";
    }

    const auto seconds = juce::String ((double)kept / sampleRate, 1);
    const auto reason =
        writeFailed.load() && writeFailure.isNotEmpty() ? ": " + writeFailure : juce::String();
    return "The recording could not be written in full" + reason + "; its first " + seconds + " s are kept.";
}

void SystemAudioRecorder::Impl::endByItself (const juce::String& why)
{
    if (endedByItself.load())
        return;

    endMessage = why;
    endedByItself = true;
}

void SystemAudioRecorder::Impl::cancel()
{
    recording = false;
    closeDevice (false);
    if (file.existsAsFile())
        file.deleteFile();
}

void SystemAudioRecorder::Impl::closeDevice (bool keepWriter)
{
    // The threads are waited for, never killed: a killed capture thread could
    // leave the sound server's connection half used.
    if (capture != nullptr)
    {
        signalThreadShouldExit();
        capture->wakeUp();
    }
    waitForThreadToExit (-1);
    capture.reset();

    if (!keepWriter)
    {
        writer.reset(); // writes out what is queued and finishes the header
        diskThread.signalThreadShouldExit();
        diskThread.notify();
        diskThread.waitForThreadToExit (-1);
    }
}

int SystemAudioRecorder::Impl::getHistory (std::vector<float>& mins, std::vector<float>& maxs,
                                           int maxCount) const
{
    const int stored = historyCount.load (std::memory_order_acquire);
    const int count = std::max (0, std::min (maxCount, stored));
    mins.resize ((size_t)count);
    maxs.resize ((size_t)count);
    const int first = stored - count;
    for (int i = 0; i < count; ++i)
    {
        mins[(size_t)i] = historyMins[(size_t)(first + i)];
        maxs[(size_t)i] = historyMaxs[(size_t)(first + i)];
    }
    return count;
}

double SystemAudioRecorder::Impl::secondsSinceStart() const
{
    return options.clock() - startTime;
}

void SystemAudioRecorder::Impl::run()
{
    // The level and history sums run over sound that may fade into denormal
    // numbers, which are slow.
    const juce::ScopedNoDenormals noDenormals;

    const auto lost = [this]
    {
        if (!threadShouldExit())
            endByItself (capture->getLoss() == platform::LoopbackCapture::Loss::serverGone
                             ? serverGoneMessage
                             : deviceGoneMessage);
    };

    while (!threadShouldExit())
    {
        // Once the disk takes no more, the recording is over: what was written stays.
        if (writeFailed.load())
        {
            endedForWrite = true;
            endByItself (writeProblem());
            return;
        }

        platform::LoopbackCapture::Packet packet;
        if (!capture->nextPacket (packet))
        {
            lost();
            return;
        }

        if (packet.frames > 0)
        {
            lastDelivery = options.clock();
            takePacket (packet);
            capture->releasePacket();
            continue;
        }

        fillSilence();
        if (!capture->waitForData (idleWaitMs))
        {
            lost();
            return;
        }
    }
}

void SystemAudioRecorder::Impl::takePacket (const platform::LoopbackCapture::Packet& packet)
{
    for (int offset = 0; offset < packet.frames && belowLimit() && !threadShouldExit();
         offset += captureBlockFrames)
    {
        const int count = std::min (packet.frames - offset, captureBlockFrames);

        if (packet.data == nullptr)
        {
            captureBuffer.clear (0, count);
        }
        else
        {
            // A mono device fills one channel; wider devices give their front pair.
            for (int c = 0; c < channels; ++c)
            {
                const int source = c == 0 ? frontChannels.first : frontChannels.second;
                const float* in = packet.data + (size_t)offset * (size_t)deviceChannels + (size_t)source;
                float* out = captureBuffer.getWritePointer (c);
                for (int i = 0; i < count; ++i)
                    out[i] = in[(size_t)i * (size_t)deviceChannels];
            }
        }

        int firstHeard = 0;
        if (!heardAudio.load())
        {
            listenForFirstSound (0, count, firstHeard);
            if (!heardAudio.load())
                continue; // leading silence is not recorded
        }

        writeBlock (firstHeard, count - firstHeard);
    }
}

void SystemAudioRecorder::Impl::listenForFirstSound (int offset, int count, int& firstHeard)
{
    for (int i = offset; i < offset + count; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            if (std::abs (captureBuffer.getSample (c, i)) > hearingThreshold)
            {
                firstHeard = i;
                startTime = options.clock();
                heardAudio = true;
                return;
            }
        }
    }
}

void SystemAudioRecorder::Impl::fillSilence()
{
    if (!heardAudio.load())
        return;

    if (options.clock() - lastDelivery <= quietBeforeFilling)
        return;

    const double expected = std::min (secondsSinceStart() * sampleRate, maximumFrames());
    while (!threadShouldExit() && (double)framesWritten.load() < expected - sampleRate * quietBeforeFilling)
    {
        const auto missing = (int64_t)expected - framesWritten.load();
        const int count = (int)std::min<int64_t> (missing, silenceBlockFrames);
        if (count <= 0)
            break;

        captureBuffer.clear (0, count);
        const auto before = framesWritten.load();
        writeBlock (0, count);
        if (framesWritten.load() == before)
            break; // the writer is full: try again on a later pass
    }
}

void SystemAudioRecorder::Impl::writeBlock (int startFrame, int count)
{
    count = (int)std::min<int64_t> (count, (int64_t)maximumFrames() - framesWritten.load());
    if (count <= 0)
        return;

    addToHistory (startFrame, count);

    const float* channelData[2] = {captureBuffer.getReadPointer (0, startFrame),
                                   captureBuffer.getReadPointer (channels - 1, startFrame)};
    if (writer->write (channelData, count))
        framesWritten += count;
}

void SystemAudioRecorder::Impl::addToHistory (int startFrame, int count)
{
    float peak = 0.0f;
    const float channelScale = 1.0f / (float)channels;
    for (int i = startFrame; i < startFrame + count; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const float sample = captureBuffer.getSample (c, i);
            sum += sample;
            peak = std::max (peak, std::abs (sample));
        }

        const float value = sum * channelScale;
        if (pointFrames == 0)
            pointMin = pointMax = value;
        pointMin = std::min (pointMin, value);
        pointMax = std::max (pointMax, value);

        if (++pointFrames >= framesPerPoint)
        {
            const int index = historyCount.load (std::memory_order_relaxed);
            if (index < historyCapacity)
            {
                historyMins[(size_t)index] = pointMin;
                historyMaxs[(size_t)index] = pointMax;
                historyCount.store (index + 1, std::memory_order_release);
            }
            pointFrames = 0;
        }
    }
    level = peak;
}

//==============================================================================
SystemAudioRecorder::SystemAudioRecorder() : SystemAudioRecorder (Options{})
{
}

SystemAudioRecorder::SystemAudioRecorder (Options options)
    : impl (std::make_unique<Impl> (std::move (options)))
{
}

SystemAudioRecorder::~SystemAudioRecorder()
{
    cancel();
}

bool SystemAudioRecorder::start (juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return impl->start (error);
}

juce::File SystemAudioRecorder::stop()
{
    juce::String problem;
    return impl->stop (problem);
}

juce::File SystemAudioRecorder::stop (juce::String& problem)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return impl->stop (problem);
}

bool SystemAudioRecorder::hasEndedByItself() const
{
    return impl->hasEndedByItself();
}

juce::String SystemAudioRecorder::getEndMessage() const
{
    return impl->getEndMessage();
}

void SystemAudioRecorder::cancel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    impl->cancel();
}

bool SystemAudioRecorder::isRecording() const
{
    return impl->isRecording();
}

bool SystemAudioRecorder::hasHeardAudio() const
{
    return impl->hasHeardAudio();
}

bool SystemAudioRecorder::wasStoppedByFullDisk() const
{
    return impl->wasStoppedByFullDisk();
}

double SystemAudioRecorder::getElapsedSeconds() const
{
    return impl->getElapsedSeconds();
}

float SystemAudioRecorder::getLevel() const
{
    return impl->getLevel();
}

int SystemAudioRecorder::getHistory (std::vector<float>& mins, std::vector<float>& maxs, int maxCount) const
{
    return impl->getHistory (mins, maxs, maxCount);
}

} // namespace tarnwick
