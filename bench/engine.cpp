// Figures for the playback engine, run by hand: build/bench/engine [--full]
//
// Renders a generated stereo file through the engine (on an offline device
// driven block by block) and the same settings through the bare stretcher with
// either window, in the same run, and prints real-time factors on one core,
// which window the engine chooses for each setting, and the engine's overhead
// as a ratio against the bare stretcher it uses. Also: how long play and seek
// hold the message thread, the drop-outs of ten minutes of audio played by the
// real producer thread against a device thread running faster than real time,
// and the device callback's share of a block's duration.
// The transport table: how long each transport call holds the message thread
// while playing, and how soon a seek is heard (--transport: that table alone).
// --rest [rounds] [ahead]: on the real default output instead, how soon a play
// is heard after the device was let go at rest, against one with the device
// open; with "ahead", the first play comes after the output was opened ahead.
// By default 8 s of source per setting, best of three interleaved runs;
// --full renders the whole 3 minutes once.

#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "engine/TimeStretcher.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace tarnwick;

namespace
{
//==============================================================================
// A device that renders only when asked, so the engine runs as fast as it can.
class OfflineDevice : public juce::AudioIODevice
{
public:
    OfflineDevice (double rate, int block)
        : juce::AudioIODevice ("Offline", "Offline"), sampleRate (rate), blockSize (block)
    {
        buffer.setSize (2, blockSize);
    }

    void renderBlock()
    {
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2,
                                                        blockSize, {});
    }

    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0, 96000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {blockSize}; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double rate, int) override
    {
        if (rate > 0)
            sampleRate = rate;
        return {};
    }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback* c) override
    {
        c->audioDeviceAboutToStart (this);
        callback = c;
    }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    double sampleRate;
    int blockSize;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::AudioBuffer<float> buffer;
};

class OfflineDeviceType : public juce::AudioIODeviceType
{
public:
    OfflineDeviceType() : juce::AudioIODeviceType ("Offline") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool input) const override
    {
        return input ? juce::StringArray() : juce::StringArray ("Offline");
    }
    int getDefaultDeviceIndex (bool input) const override { return input ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool input) const override { return input ? -1 : 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& name, const juce::String&) override
    {
        return name.isEmpty() ? nullptr : new OfflineDevice (rate, 512);
    }
    double rate = 44100;
};

OfflineDevice* currentDevice()
{
    return dynamic_cast<OfflineDevice*> (AudioOutput::instance().deviceManager.getCurrentAudioDevice());
}

/** Reopens the offline device at a new rate. */
void setDeviceRate (OfflineDeviceType& type, double rate)
{
    type.rate = rate;
    auto& manager = AudioOutput::instance().deviceManager;
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = rate;
    manager.setAudioDeviceSetup (setup, true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

//==============================================================================
/** The sound as a 32-bit float WAV in a temporary file of its own. */
juce::File writeTemporaryWav (const juce::AudioBuffer<float>& audio, double rate)
{
    auto file = juce::File::createTempFile (".wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

/** Something like music: a few drifting partials, a beat and some noise. */
juce::File makeFile (double rate, double seconds)
{
    const auto frames = (int)(rate * seconds);
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (11);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        const auto beat = std::exp (-std::fmod (t, 0.5) * 20.0);
        double s = 0.0;

        for (int k = 1; k <= 6; ++k)
            s += std::sin (juce::MathConstants<double>::twoPi * (110.0 * k + 3.0 * std::sin (t)) * t) / k;

        const auto noise = random.nextFloat() - 0.5f;
        audio.setSample (0, i, (float)(0.2 * s + 0.3 * beat * noise));
        audio.setSample (1, i, (float)(0.18 * s - 0.3 * beat * noise));
    }

    return writeTemporaryWav (audio, rate);
}

double now()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

struct Setting
{
    double speed, cents;
};

/** Output seconds per wall second through the bare stretcher. */
double bareStretcher (const juce::AudioBuffer<float>& source, double rate, Setting s, bool shortWindow,
                      double sourceSeconds)
{
    TimeStretcher stretcher (2, rate, shortWindow);
    stretcher.setSpeedAndPitch (s.speed, s.cents);
    juce::AudioBuffer<float> out (2, 4096);
    const auto limit = std::min ((juce::int64) (sourceSeconds * rate), (juce::int64)source.getNumSamples());
    const auto started = now();

    stretcher.drain (stretcher.beginPrime());
    stretcher.endPrime (0);

    juce::int64 read = 0, written = 0;
    std::array<const float*, 2> in{};

    while (read < limit)
    {
        const auto m = (int)std::min ((juce::int64) (s.speed * 4096), limit - read);
        in = {source.getReadPointer (0, (int)read), source.getReadPointer (1, (int)read)};
        stretcher.process (in.data(), m, read);
        read += m;

        double sourceFrame, ratio;
        int n;

        while ((n = stretcher.retrieve (out.getArrayOfWritePointers(), 4096, sourceFrame, ratio)) > 0)
            written += n;
    }

    return (double)written / rate / (now() - started);
}

struct EngineFigures
{
    double realTime = 0, playMs = 0, seekMs = 0;
    bool shortWindow = false;
};

/** Output seconds per wall second through the engine and its device callback. */
EngineFigures engineRun (AudioEngine& engine, const juce::File& file, Setting s, double sourceSeconds)
{
    EngineFigures figures;
    engine.load (file, 0.0);
    engine.setSpeed (s.speed);
    engine.setPitchCents (s.cents);

    auto t = now();
    engine.play();
    figures.playMs = (now() - t) * 1000;
    t = now();
    engine.seek (30.0);
    figures.seekMs = (now() - t) * 1000; // while playing: re-primes and fills 0.25 s

    // Timed like the bare stretcher: from the prime at the start, and counting
    // the half second the engine has rendered ahead when the loop stops.
    auto* device = currentDevice();
    const auto rate = device->getCurrentSampleRate();
    const auto started = now();
    engine.seek (0.0);
    juce::int64 blocks = 0;

    while (engine.getPosition() < sourceSeconds && engine.isPlaying())
    {
        engine.fillAhead (0.5);
        device->renderBlock();
        ++blocks;
    }

    const auto rendered = blocks * device->blockSize / rate + 0.5;
    figures.realTime = rendered / (now() - started);
    figures.shortWindow = engine.usesShortWindow();
    engine.pause();
    return figures;
}

/** Microseconds per device callback with the ring already full. */
double callbackMicros (AudioEngine& engine, int blocks)
{
    auto* device = currentDevice();
    double total = 0;

    for (int i = 0; i < blocks; ++i)
    {
        engine.fillAhead (0.5);
        const auto t = now();
        device->renderBlock();
        total += now() - t;
    }

    return total / blocks * 1.0e6;
}

struct DropOuts
{
    int silentWithSoundQueued = 0, silentBlocks = 0, paddedBlocks = 0, silentBeforeTheStart = 0;
    double wallSeconds = 0, lowestMargin = 0, lastMargin = 0;
    int shortWindowChecks = 0, checks = 0;
};

/** The engine's own producer thread against a device thread that asks for a
    block every blockSize / (rate × pace) seconds: ten minutes of audio, counting
    blocks that came out silent and blocks the engine had to pad. */
DropOuts dropOutRun (AudioEngine& engine, const juce::File& file, Setting s, double pace, double audioSeconds)
{
    engine.load (file, 1.0);
    engine.setSpeed (s.speed);
    engine.setPitchCents (s.cents);
    engine.setLoop (1.0, std::min (170.0, engine.getDuration() - 1.0), true);
    engine.seek (1.0);
    engine.play();

    auto* device = currentDevice();
    const auto blocks = (int)(audioSeconds * device->getCurrentSampleRate() / device->blockSize);
    const auto period =
        std::chrono::duration<double> (device->blockSize / device->getCurrentSampleRate() / pace);
    const auto paddedBefore = engine.getDropOutCount();
    DropOuts result;
    std::atomic<bool> finishedPlaying{false};
    const auto started = now();

    std::thread deviceThread (
        [&]
        {
            auto next = std::chrono::steady_clock::now();

            for (int i = 0; i < blocks; ++i)
            {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);

                // Sound for the whole block was there: a silent block now would
                // be the callback's own doing (a lock it could not get), not a
                // producer that the machine starved. Before the sound starts
                // (play only asks; the producer writes its pre-roll first) a
                // silent block is right, though frames may be queued.
                const auto sounding = engine.isSounding();
                const auto queued = engine.getFramesAheadOfDevice() >= device->blockSize + 8;
                device->renderBlock();

                if (device->buffer.getMagnitude (0, 0, device->blockSize) < 1.0e-4f)
                {
                    if (!sounding)
                    {
                        ++result.silentBeforeTheStart;
                        continue;
                    }

                    ++result.silentBlocks;
                    result.silentWithSoundQueued += queued ? 1 : 0;
                }
            }

            finishedPlaying = true;
        });

    // The producer's margin and window, looked at now and then on this thread.
    result.lowestMargin = 1.0e9;
    while (!finishedPlaying.load())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
        const auto margin = engine.getProducerMargin();
        if (margin > 0.0)
            result.lowestMargin = std::min (result.lowestMargin, margin), result.lastMargin = margin;
        ++result.checks;
        result.shortWindowChecks += engine.usesShortWindow() ? 1 : 0;
    }

    deviceThread.join();
    result.wallSeconds = now() - started;
    result.paddedBlocks = engine.getDropOutCount() - paddedBefore;
    engine.pause();
    engine.setLoop (std::nullopt, std::nullopt, false);
    return result;
}
/** The real-time factors of every setting through the bare stretcher, with
    either window, and through the engine, at 44.1 and 96 kHz. */
void stretchTables (AudioEngine& engine, OfflineDeviceType& type, const juce::File& file44,
                    const juce::File& file96, double sourceSeconds, int repeats)
{
    auto readAll = [] (const juce::File& f)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (f.createInputStream().release(), true));
        juce::AudioBuffer<float> audio (2, (int)reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    };

    const auto source44 = readAll (file44);
    const auto source96 = readAll (file96);
    const std::vector<Setting> settings{{0.25, 0},    {0.25, 700}, {0.25, -1200}, {0.5, 0},   {0.5, 700},
                                        {0.5, -1200}, {1, 0},      {1, 700},      {1, -1200}, {2, 0},
                                        {2, 700},     {2, -1200},  {2, 2400}};

    setDeviceRate (type, 44100);

    std::printf ("\n44.1 kHz file on a 44.1 kHz device, %.0f s of source per setting, best of runs\n"
                 "(real-time factors on one core; overhead = the chosen bare stretcher / the engine)\n",
                 sourceSeconds);
    std::printf ("%6s %7s | %9s %9s | %6s %9s %8s | %8s %8s\n", "speed", "cents", "bare std", "bare short",
                 "window", "engine", "overhead", "play ms", "seek ms");

    for (const auto& s : settings)
    {
        // Best of a few interleaved runs: the machine may be busy with others.
        double bareStandard = 0, bareShort = 0;
        EngineFigures e;

        for (int run = 0; run < repeats; ++run)
        {
            bareStandard = std::max (bareStandard, bareStretcher (source44, 44100, s, false, sourceSeconds));
            bareShort = std::max (bareShort, bareStretcher (source44, 44100, s, true, sourceSeconds));
            const auto f = engineRun (engine, file44, s, sourceSeconds);
            e.realTime = std::max (e.realTime, f.realTime);
            e.playMs = run == 0 ? f.playMs : std::min (e.playMs, f.playMs);
            e.seekMs = run == 0 ? f.seekMs : std::min (e.seekMs, f.seekMs);
            e.shortWindow = f.shortWindow;
        }

        const auto direct = s.speed == 1 && s.cents == 0;
        const auto bareChosen = e.shortWindow ? bareShort : bareStandard;
        std::printf ("%6.2f %+7.0f | %9.2f %9.2f | %6s %9.2f %8.3f | %8.2f %8.2f\n", s.speed, s.cents,
                     bareStandard, bareShort, direct ? "-" : (e.shortWindow ? "short" : "std"), e.realTime,
                     direct ? 0.0 : bareChosen / e.realTime, e.playMs, e.seekMs);
    }

    std::printf (
        "\n96 kHz file, %.0f s of source per setting: the bare stretcher at 96 kHz, the engine on a\n"
        "96 kHz device (stretching at 96 kHz) and on a 48 kHz device (the file converted to 48 kHz\n"
        "before the stretcher)\n",
        std::min (sourceSeconds, 60.0));
    std::printf ("%6s %7s | %9s %9s | %6s %9s | %6s %9s\n", "speed", "cents", "bare std", "bare short",
                 "window", "on 96k", "window", "on 48k");

    struct Figures96
    {
        double bareStandard = 0, bareShort = 0;
        EngineFigures at96, at48;
    };
    std::vector<Figures96> figures96 (settings.size());
    const auto secs = std::min (sourceSeconds, 60.0);

    setDeviceRate (type, 96000);
    for (size_t i = 0; i < settings.size(); ++i)
        for (int run = 0; run < repeats; ++run)
        {
            auto& f = figures96[i];
            f.bareStandard =
                std::max (f.bareStandard, bareStretcher (source96, 96000, settings[i], false, secs));
            f.bareShort = std::max (f.bareShort, bareStretcher (source96, 96000, settings[i], true, secs));
            const auto e = engineRun (engine, file96, settings[i], secs);
            f.at96.realTime = std::max (f.at96.realTime, e.realTime);
            f.at96.shortWindow = e.shortWindow;
        }

    setDeviceRate (type, 48000);
    for (size_t i = 0; i < settings.size(); ++i)
        for (int run = 0; run < repeats; ++run)
        {
            auto& f = figures96[i];
            const auto e = engineRun (engine, file96, settings[i], secs);
            f.at48.realTime = std::max (f.at48.realTime, e.realTime);
            f.at48.shortWindow = e.shortWindow;
        }

    for (size_t i = 0; i < settings.size(); ++i)
    {
        const auto& s = settings[i];
        const auto& f = figures96[i];
        const auto direct = s.speed == 1 && s.cents == 0;
        std::printf ("%6.2f %+7.0f | %9.2f %9.2f | %6s %9.2f | %6s %9.2f\n", s.speed, s.cents, f.bareStandard,
                     f.bareShort, direct ? "-" : (f.at96.shortWindow ? "short" : "std"), f.at96.realTime,
                     direct ? "-" : (f.at48.shortWindow ? "short" : "std"), f.at48.realTime);
    }
}

/** Which window the engine gives each setting at each playback rate (a
    file faster than the device plays at the device's rate). */
void windowTable()
{
    std::printf ("\nWindow for each setting at a playback rate of 44.1 / 48 / 88.2 / 96 kHz\n");
    std::printf ("%6s %7s | %6s %6s %6s %6s\n", "speed", "cents", "44.1", "48", "88.2", "96");

    for (const auto speed : {0.25, 0.5, 0.75, 1.0, 1.5, 2.0})
        for (const auto cents : {-2400.0, -1200.0, 0.0, 700.0, 1200.0, 2400.0})
        {
            if (speed == 1.0 && cents == 0.0)
                continue;

            std::printf ("%6.2f %+7.0f |", speed, cents);
            for (const auto rate : {44100.0, 48000.0, 88200.0, 96000.0})
                std::printf (" %6s", TimeStretcher::needsShortWindow (rate, speed, cents) ? "short" : "std");
            std::printf ("\n");
        }
}

/** The real producer thread against a device thread faster than real time. */
void dropOutTable (AudioEngine& engine, OfflineDeviceType& type, const juce::File& file44,
                   const juce::File& file96)
{
    // Drop-outs: the real producer thread, a device thread faster than real time.
    std::printf ("\nDrop-outs over 10 minutes of audio, 512-frame blocks, the producer thread against a\n"
                 "device thread running faster than real time: silent blocks though the sound was queued\n"
                 "(the callback's own; goal 0), and all silent and padded blocks (the ring ran dry: the\n"
                 "producer did not keep up, as on a machine busy with other work)\n");

    std::printf ("The producer's margin (times faster than real time over its recent blocks; below 1.5 it\n"
                 "falls back to the short window): lowest / last, and the share of the run on the short window\n");

    struct Row
    {
        Setting setting;
        double pace;
        int rate;
    };
    for (const auto& [s, pace, rate] : {Row{{1, 0}, 8.0, 44100}, Row{{0.8, -200}, 2.0, 44100},
                                        Row{{2, 2400}, 1.0, 44100}, Row{{0.25, -1200}, 1.0, 44100},
                                        Row{{2, 2400}, 1.0, 96000}})
    {
        setDeviceRate (type, rate);
        const auto d =
            dropOutRun (engine, rate == 96000 ? file96 : file44, s, pace, 600.0 / (pace >= 2.0 ? 1.0 : 4.0));
        std::printf (
            "%.1f kHz, speed %.2f %+5.0f cents at %.0fx real time: %d silent with sound queued; %d silent and %d "
            "padded in all (%.0f s; %d silent before the sound started); margin %.2f / %.2f, "
            "short window %.0f %%\n",
            rate / 1000.0, s.speed, s.cents, pace, d.silentWithSoundQueued, d.silentBlocks, d.paddedBlocks, d.wallSeconds,
            d.silentBeforeTheStart,
            d.lowestMargin > 1.0e8 ? 0.0 : d.lowestMargin, d.lastMargin,
            d.checks > 0 ? 100.0 * d.shortWindowChecks / d.checks : 0.0);
    }
}
//==============================================================================
/** A steady chord, quiet for the first 100 s and loud after, so the sink can
    tell from a block's peak which side of a seek it plays. */
juce::File makeStepFile (double rate)
{
    const auto frames = (int)(rate * 180.0);
    juce::AudioBuffer<float> audio (2, frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        double s = 0.0;

        for (int k = 1; k <= 4; ++k)
            s += std::sin (juce::MathConstants<double>::twoPi * 220.0 * k * t) / k;

        const auto level = t < 100.0 ? 0.03 : 0.3;
        audio.setSample (0, i, (float)(level * s));
        audio.setSample (1, i, (float)(level * s));
    }

    return writeTemporaryWav (audio, rate);
}

struct Holds
{
    std::vector<double> ms;

    void add (double value) { ms.push_back (value); }
    double percentile (double p)
    {
        if (ms.empty())
            return 0.0;
        std::sort (ms.begin(), ms.end());
        return ms[std::min (ms.size() - 1, (size_t)std::ceil (p * (double)(ms.size() - 1)))];
    }
};

/** How long each transport call holds the message thread while the engine
    plays in real time (the real producer thread, a device thread at the
    device's own pace as the sink), and how long after a seek the sink hears
    the other side of the file. */
void transportTable (AudioEngine& engine, OfflineDeviceType& type, const juce::File& stepFile, int rounds)
{
    setDeviceRate (type, 44100);
    auto* device = currentDevice();
    const auto blockSeconds = device->blockSize / device->getCurrentSampleRate();
    // The sink hears a block one block after it is rendered: that is this
    // device's output latency. A fill step is 2048 frames of output.
    const auto latencyMs = blockSeconds * 1000.0;
    const auto fillStepMs = 2048.0 / 44100.0 * 1000.0;

    std::printf ("\nTransport calls while playing in real time (the producer thread; a device thread at its own\n"
                 "pace as the sink; 16 ms between calls, as a slider drag): ms the message thread is held,\n"
                 "p99 / worst of %d calls each (goal 1 / 4), and ms from a seek until the sink hears its\n"
                 "far side, median / worst (goal %.0f: 1.2 x the output latency of %.1f ms + a fill step)\n",
                 rounds, 1.2 * latencyMs + fillStepMs, latencyMs);
    std::printf ("The producer's margin: times faster than real time over about its last second of output\n"
                 "(below 1.5 it falls back to the short window), lowest while the calls were made\n");
    std::printf ("%6s %7s | %11s %11s %11s %11s %11s %11s %11s | %13s | %6s\n", "speed", "cents", "speed", "cents",
                 "seek", "loop", "play/pause", "volume", "eq", "seek heard", "margin");

    const std::vector<Setting> settings{{0.25, 0},  {0.5, 0},    {0.5, -1200}, {1, 0},
                                        {1, 700},   {2, 0},      {2, 2400},    {0.25, -2400}};

    for (const auto& s : settings)
    {
        engine.load (stepFile, 50.0);
        engine.setSpeed (s.speed);
        engine.setPitchCents (s.cents);
        engine.play();

        std::atomic<bool> stop{false};
        std::atomic<double> seekAt{0.0};
        std::atomic<int> seekSide{0}; // 1: loud side wanted, -1: quiet side
        std::vector<double> heardMs;
        std::mutex heardLock;

        std::thread sink (
            [&]
            {
                auto next = std::chrono::steady_clock::now();
                const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                    std::chrono::duration<double> (blockSeconds));

                while (!stop.load())
                {
                    next += period;
                    std::this_thread::sleep_until (next);
                    device->renderBlock();
                    const auto peak = device->buffer.getMagnitude (0, 0, device->blockSize);
                    const auto side = seekSide.load();

                    if (side != 0 && ((side > 0 && peak > 0.2f) || (side < 0 && peak > 1.0e-3f && peak < 0.06f)))
                    {
                        const std::lock_guard<std::mutex> lock (heardLock);
                        heardMs.push_back ((now() - seekAt.load()) * 1000.0 + blockSeconds * 1000.0);
                        seekSide = 0;
                    }
                }
            });

        auto pauseBetween = [] { std::this_thread::sleep_for (std::chrono::milliseconds (16)); };
        auto timed = [] (Holds& holds, auto&& call)
        {
            const auto t = now();
            call();
            holds.add ((now() - t) * 1000.0);
        };

        Holds speedHolds, centsHolds, seekHolds, loopHolds, playHolds, volumeHolds, eqHolds;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        double lowestMargin = 1.0e9;
        auto noteMargin = [&]
        {
            if (const auto m = engine.getProducerMargin(); m > 0.0)
                lowestMargin = std::min (lowestMargin, m);
        };

        for (int i = 0; i < rounds; ++i)
        {
            const auto nudge = (i % 2 == 0 ? 1.0 : -1.0);
            timed (speedHolds, [&] { engine.setSpeed (std::clamp (s.speed + 0.01 * nudge, 0.25, 2.0)); });
            pauseBetween();
            timed (centsHolds, [&] { engine.setPitchCents (std::clamp (s.cents + 5.0 * nudge, -2400.0, 2400.0)); });
            pauseBetween();
            timed (volumeHolds, [&] { engine.setVolume (i % 2 == 0 ? 0.9 : 1.0); });
            auto bands = defaultEqBands();
            bands[2].gain = i % 2 == 0 ? 1.0 : 0.0;
            timed (eqHolds, [&] { engine.setEqBands (bands); });
            pauseBetween();

            if (i % 5 == 0)
            {
                timed (loopHolds, [&] { engine.setLoop (30.0, 90.0, i % 10 == 0); });
                pauseBetween();
                timed (playHolds, [&] { engine.pause(); });
                pauseBetween();
                timed (playHolds, [&] { engine.play(); });
                std::this_thread::sleep_for (std::chrono::milliseconds (150));
            }

            // Alternately to the loud and the quiet side, each heard before the next.
            const auto loud = i % 2 == 0;
            seekAt = now();
            timed (seekHolds, [&] { engine.seek (loud ? 140.0 : 50.0); });
            seekSide = loud ? 1 : -1;

            for (int wait = 0; wait < 100 && seekSide.load() != 0; ++wait)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            seekSide = 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            noteMargin();
        }

        stop = true;
        sink.join();
        engine.pause();
        engine.setSpeed (1.0);
        engine.setPitchCents (0.0);
        engine.setVolume (1.0);
        engine.setEqBands (defaultEqBands());

        Holds heard;
        heard.ms = heardMs;
        auto pair = [] (Holds& h)
        {
            static char text[8][32];
            static int next = 0;
            auto* t = text[next++ % 8];
            std::snprintf (t, 32, "%.2f/%.2f", h.percentile (0.99), h.percentile (1.0));
            return t;
        };
        std::printf ("%6.2f %+7.0f | %11s %11s %11s %11s %11s %11s %11s | %6.0f/%-6.0f (%zu of %d) | %6.2f\n",
                     s.speed, s.cents, pair (speedHolds), pair (centsHolds), pair (seekHolds), pair (loopHolds),
                     pair (playHolds), pair (volumeHolds), pair (eqHolds), heard.percentile (0.5),
                     heard.percentile (1.0), heardMs.size(), rounds, lowestMargin > 1.0e8 ? 0.0 : lowestMargin);
    }
}
/** Plays from `at` and returns ms until the device hands on sound (the
    position moves), or a negative number when nothing was heard in 3 s. */
double msUntilHeard (AudioEngine& engine, double at, Holds& holds)
{
    engine.seek (at);
    const auto started = now();
    engine.play();
    holds.add ((now() - started) * 1000.0);

    while (now() - started < 3.0)
    {
        if (engine.getPosition() > at + 1.0e-4)
            return (now() - started) * 1000.0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return -1.0;
}

/** The real default output (run inside scripts/test-services): how soon a play
    is heard with the device open and after it was let go at rest, and how
    long letting go and opening again hold the message thread. */
int restTable (int rounds, bool openedAhead)
{
    auto& output = AudioOutput::instance();
    const auto file = makeFile (44100, 30);
    AudioEngine engine;
    constexpr double restSeconds = 1.0;
    engine.setOutputRestSeconds (restSeconds);

    if (!engine.load (file, 5.0))
        return 1;

    auto dispatch = [] (double seconds)
    { juce::MessageManager::getInstance()->runDispatchLoopUntil ((int)(seconds * 1000.0)); };

    Holds firstHold, openHold, restHold, firstHeard, openHeard, restHeard;
    // As the program does once its window is up: the output opened ahead, some
    // time before a musician first presses play.
    if (openedAhead)
    {
        engine.openOutputAhead();
        dispatch (1.5);
    }

    firstHeard.add (msUntilHeard (engine, 5.0, firstHold));
    auto* device = output.deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        std::printf ("No output device could be opened (run inside scripts/test-services)\n");
        return 1;
    }

    std::printf ("\nPlay on the default output (%s, \"%s\", %.0f Hz, %d frames), %d rounds; a rest of %.0f s\n"
                 "lets the device go. ms from play() until the device hands on sound, median / worst, and ms\n"
                 "play() holds the message thread, median / worst:\n",
                 device->getTypeName().toRawUTF8(), device->getName().toRawUTF8(), device->getCurrentSampleRate(),
                 device->getCurrentBufferSizeSamples(), rounds, restSeconds);

    for (int i = 0; i < rounds; ++i)
    {
        dispatch (0.3);
        engine.pause();
        dispatch (0.3);
        openHeard.add (msUntilHeard (engine, 10.0, openHold));
        dispatch (0.3);
        engine.pause();
        dispatch (restSeconds + 1.5);

        if (output.isOpenNow())
            std::printf ("  round %d: the device was not let go at rest\n", i + 1);

        restHeard.add (msUntilHeard (engine, 15.0, restHold));
    }

    engine.pause();
    auto row = [] (const char* label, Holds& heard, Holds& hold)
    {
        std::printf ("  %-34s heard %7.1f / %-7.1f  held %6.2f / %-6.2f\n", label, heard.percentile (0.5),
                     heard.percentile (1.0), hold.percentile (0.5), hold.percentile (1.0));
    };
    row (openedAhead ? "first play, opened ahead 1.5 s before" : "first play (device never opened)", firstHeard,
         firstHold);
    row ("play, device open", openHeard, openHold);
    row ("play after a rest (device let go)", restHeard, restHold);

    // Letting go and opening again alone, as the rest and the next play do them.
    Holds releaseHold, reopenHold, settleMs;
    for (int i = 0; i < rounds; ++i)
    {
        auto t = now();
        output.release();
        releaseHold.add ((now() - t) * 1000.0);
        dispatch (0.2);
        t = now();
        output.ensureOpen();
        reopenHold.add ((now() - t) * 1000.0);
        output.waitUntilSettled();
        settleMs.add ((now() - t) * 1000.0);
        dispatch (0.2);
    }
    std::printf ("  letting the device go holds the message thread %.2f / %.2f ms, opening it again %.2f / %.2f ms\n"
                 "  (the opening itself, on the output's job thread, is over within %.1f / %.1f ms)\n",
                 releaseHold.percentile (0.5), releaseHold.percentile (1.0), reopenHold.percentile (0.5),
                 reopenHold.percentile (1.0), settleMs.percentile (0.5), settleMs.percentile (1.0));

    output.close();
    file.deleteFile();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const bool full = argc > 1 && juce::String (argv[1]) == "--full";
    const bool dropOutsOnly = argc > 1 && juce::String (argv[1]) == "--drop-outs";
    const bool transportOnly = argc > 1 && juce::String (argv[1]) == "--transport";

    // On the system's own output, so before the offline device is added.
    if (argc > 1 && juce::String (argv[1]) == "--rest")
        return restTable (argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 10,
                          argc > 3 && juce::String (argv[3]) == "ahead");

    const auto sourceSeconds = full ? 180.0 : 8.0;
    const int repeats = full ? 1 : 3;

    auto& manager = AudioOutput::instance().deviceManager;
    auto typeOwned = std::make_unique<OfflineDeviceType>();
    auto& type = *typeOwned;
    manager.addAudioDeviceType (std::move (typeOwned));

    std::printf ("Generating 3 minutes of stereo at 44.1 kHz and 1 minute at 96 kHz...\n");
    const auto file44 = makeFile (44100, 180);
    const auto file96 = makeFile (96000, 60);

    AudioEngine engine;
    // The offline device renders only when the tables ask: it must not be let
    // go at rest while they look away.
    engine.setOutputRestSeconds (1.0e9);
    AudioOutput::instance().ensureOpen();

    {
        const auto stepFile = makeStepFile (44100);
        transportTable (engine, type, stepFile, full ? 100 : 30);
        stepFile.deleteFile();
    }

    if (transportOnly)
    {
        engine.pause();
        AudioOutput::instance().close();
        return 0;
    }

    if (!dropOutsOnly)
    {
        stretchTables (engine, type, file44, file96, sourceSeconds, repeats);
        windowTable();
    }

    dropOutTable (engine, type, file44, file96);

    // The callback alone: 44.1 kHz file on a 48 kHz device, five active bands,
    // balance, at speed 1 (the producer's cost is not in the callback).
    setDeviceRate (type, 48000);
    engine.load (file44, 10.0);
    auto bands = defaultEqBands();
    for (auto& b : bands)
        b.gain = 4.0;
    engine.setEqBands (bands);
    engine.setSpeed (1.0);
    engine.setPitchCents (0);
    engine.setChannelBlend (0.3);
    engine.play();
    const auto micros = callbackMicros (engine, 4000);
    const auto blockMicros = 512 / 48000.0 * 1.0e6;
    std::printf ("\nDevice callback, 512 frames stereo, 5 bands, 44.1 -> 48 kHz: %.2f us = %.3f %% of the "
                 "block's %.0f us\n",
                 micros, 100.0 * micros / blockMicros, blockMicros);

    // Filter tails decaying into silence make denormal numbers, which cost many
    // times a normal one unless the callback flushes them: the same callback
    // over silence after sound and over the sound itself.
    {
        const auto burst = juce::File::createTempFile (".wav");
        juce::AudioBuffer<float> audio (2, 44100 * 6);
        audio.clear();
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 44100; ++i)
                audio.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (burst.createOutputStream().release(), 44100, 2, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        engine.load (burst, 0.0);
        engine.setChannelBlend (0.0);
        engine.play();
        const auto loud = callbackMicros (engine, 60);   // the first 0.6 s: sound
        callbackMicros (engine, 80);                     // past its end, the filters ring out
        const auto quiet = callbackMicros (engine, 200); // silence, 1.6 s after the sound
        std::printf ("Device callback over silence after sound: %.2f us, over the sound: %.2f us (%.2fx)\n",
                     quiet, loud, quiet / loud);
        engine.pause();
        burst.deleteFile();
    }

    engine.pause();
    AudioOutput::instance().close();
    file44.deleteFile();
    file96.deleteFile();
    return 0;
}
