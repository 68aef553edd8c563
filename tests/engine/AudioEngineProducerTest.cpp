#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "library/AudioFileInfo.h"
#include "support/AudioFixtures.h"
#include "support/FailingAudioFormat.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

struct EngineProducer : public ::testing::Test
{
    EngineProducer()
        : type (TestAudioDeviceType::install (AudioOutput::instance().deviceManager, rate, blockSize))
    {
        engine.onPlaybackFinished = [this] { ++finished; };
    }

    TemporaryFolder folder;
    TestAudioDeviceType& type;
    AudioEngine engine;
    int finished = 0;
};

} // namespace

/** The device thread must never have to give up a block because another
    thread is busy with what it reads: here it runs as fast as the producer
    thread fills the ring, and once the sound has started waits for nothing
    but written frames. Before that it is called as a sound card calls it,
    while the producer makes the pre-roll that play asked for, and hears
    silence. */
TEST_F (EngineProducer, aFastDeviceThreadAgainstTheRealProducerNeverPlaysASilentBlock)
{
    const auto file = folder.child ("sine.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, 40 * 44100, 440.0, rate, 0.5f), rate));
    ASSERT_TRUE (engine.load (file, 1.0));
    engine.play();

    auto* device = type.currentDevice();
    ASSERT_NE (device, nullptr);
    const int blocks = (int)(20.0 * rate / blockSize);
    std::atomic<int> silentBlocks{0}, starved{0}, blocksBeforeTheStart{0};

    std::thread deviceThread (
        [&]
        {
            for (int i = 0; i < blocks;)
            {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
                const auto sounding = engine.isSounding();

                while (sounding && engine.getFramesAheadOfDevice() < blockSize + 64)
                {
                    if (std::chrono::steady_clock::now() > giveUp)
                    {
                        ++starved;
                        return;
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }

                device->renderBlock();

                if (!sounding)
                {
                    if (++blocksBeforeTheStart > 20000)
                    {
                        ++starved;
                        return;
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                    continue;
                }

                if (device->lastBlock().getMagnitude (0, blockSize) < 0.1f)
                    ++silentBlocks;
                ++i;
            }
        });

    deviceThread.join();
    EXPECT_EQ (starved.load(), 0) << blocksBeforeTheStart.load() << " blocks before the start";
    EXPECT_EQ (silentBlocks.load(), 0);
    EXPECT_EQ (engine.getDropOutCount(), 0);
    engine.pause();
}

/** The producer changing its window by itself, when its margin runs low, is
    no seek: the position goes on from where the sound is, never back to the
    place last sought. */
TEST_F (EngineProducer, aChangeOfWindowWhilePlayingKeepsThePositionGoingOn)
{
    const auto file = folder.child ("sine.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, 20 * 44100, 440.0, rate, 0.5f), rate));
    ASSERT_TRUE (engine.load (file, 0.0));
    engine.setSpeed (1.25);
    engine.setPitchCents (700);
    engine.seek (2.0);
    engine.setMarginForTesting (1.0);
    engine.play();
    ASSERT_FALSE (engine.usesShortWindow());

    auto* device = type.currentDevice();
    ASSERT_NE (device, nullptr);
    std::vector<double> positions;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (positions.size() < 200 && std::chrono::steady_clock::now() < giveUp)
    {
        if (!engine.isSounding() || engine.getFramesAheadOfDevice() < blockSize + 64)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            continue;
        }

        device->renderBlock();
        positions.push_back (engine.getPosition());
    }

    ASSERT_EQ (positions.size(), 200u);
    EXPECT_TRUE (engine.usesShortWindow()) << "the producer fell back to the short window";
    for (size_t i = 1; i < positions.size(); ++i)
        ASSERT_GE (positions[i], positions[i - 1]) << "block " << i;
    EXPECT_GT (positions.back(), 2.0 + 150 * blockSize / rate);
    engine.pause();
}

namespace
{
/** Context switches so far of the producer thread (named so): how often it woke;
    nothing when there is none. */
std::optional<double> switchesOfTheProducer()
{
    for (const auto& task :
         juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != "tarnwick.sound")
            continue;

        double total = 0.0;
        for (const auto& line :
             juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.contains ("ctxt_switches:"))
                total += line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
        return total;
    }
    return std::nullopt;
}

/** Renders blocks in real time, as a sound card would, until one is heard. */
bool heardWithin (TestAudioDeviceType& type, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 5)
    {
        type.currentDevice()->renderBlock();
        if (type.currentDevice()->lastBlock().getMagnitude (0, 0, blockSize) > 0.1f)
            return true;
        juce::Thread::sleep (5);
    }
    return false;
}
} // namespace

/** Paused, the producer has nothing to make until the next request: it must
    sleep rather than look every few milliseconds, and still wake for play. */
TEST_F (EngineProducer, sleepsWhilePausedAndWakesForTheNextPlay)
{
    const auto file = folder.child ("sine.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, 20 * 44100, 440.0, rate, 0.5f), rate));
    ASSERT_TRUE (engine.load (file, 1.0));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        engine.play();
        ASSERT_TRUE (heardWithin (type, 3000)) << "play was never heard";
        engine.pause();
        juce::Thread::sleep (200);

        // The producer alone: the framework's timer thread, say, wakes as it will.
        const auto before = switchesOfTheProducer();
        ASSERT_TRUE (before.has_value()) << "no producer thread found";
        juce::Thread::sleep (500);
        EXPECT_LE (*switchesOfTheProducer() - *before, 3.0) << "the producer polled while paused";
    }
}

/** A file that cannot be read on ends where it broke, with the end message,
    instead of asking for the same frames for ever. */
TEST_F (EngineProducer, aReadThatFailsEndsPlaybackThere)
{
    const auto file = FailingAudioFormat::makeFile (folder.child ("damaged"));

    for (const auto speed : {1.0, 0.8})
    {
        finished = 0;
        ASSERT_TRUE (engine.load (file, 0.0)) << engine.getLoadError();
        engine.setSpeed (speed);
        engine.play();

        int heardBlocks = 0;
        for (; heardBlocks < 1000 && finished == 0; ++heardBlocks)
        {
            engine.fillAhead (0.5);
            type.currentDevice()->renderBlock();
            engine.checkEndReached();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        EXPECT_EQ (finished, 1) << "speed " << speed;
        EXPECT_NEAR (heardBlocks * blockSize / rate, 1.0 / speed, 0.2) << "speed " << speed;
        EXPECT_FALSE (engine.isPlaying());
    }
}

TEST_F (EngineProducer, sampleRatesOutsideWhatCanBePlayedAreRefused)
{
    const auto sine = makeSine (1, 8000, 440.0, 8000.0);

    struct Case
    {
        int writtenAt;
        int claimed;
        bool plays;
    };

    for (const auto& c : {Case{8000, 8000, true}, Case{192000, 192000, true}, Case{8000, 4000, false},
                          Case{384000, 384000, false}})
    {
        const auto file = folder.child (juce::String (c.claimed) + ".wav");
        ASSERT_TRUE (writeWav (file, sine, c.writtenAt));

        if (c.claimed != c.writtenAt)
        {
            // The rate field of the "fmt " chunk, patched to one no format writer makes.
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            auto* data = static_cast<uint8_t*> (bytes.getData());
            const uint8_t tag[] = {'f', 'm', 't', ' '};
            uint8_t* end = data + std::min ((size_t)512, bytes.getSize());
            uint8_t* fmt = std::search (data, end, tag, tag + 4);
            ASSERT_NE (fmt, end);
            for (int b = 0; b < 4; ++b)
                data[(fmt - data) + 12 + b] = (uint8_t)((juce::uint32)c.claimed >> (8 * b));
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        EXPECT_EQ (engine.load (file, 0.0), c.plays) << c.claimed;
        EXPECT_EQ (engine.getLoadError().contains ("sample rate"), !c.plays) << engine.getLoadError();
    }
}

namespace
{
/** A format whose reads wait while its gate is shut, as a file on a slow or
    sleeping disk does, so a test can hold the producer inside a read. */
class GatedAudioFormat : public juce::AudioFormat
{
public:
    GatedAudioFormat() : juce::AudioFormat ("Gated", ".tarnwickgated") {}

    static juce::File makeFile (const juce::File& withoutExtension)
    {
        static const bool registered = []
        {
            sharedFormatManager().registerFormat (new GatedAudioFormat(), false);
            return true;
        }();
        juce::ignoreUnused (registered);
        const auto file = withoutExtension.withFileExtension ("tarnwickgated");
        file.replaceWithText ("stands for a file on a slow disk");
        return file;
    }

    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool shut = false;
        int waiting = 0;

        void setShut (bool shouldBeShut)
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                shut = shouldBeShut;
            }
            opened.notify_all();
        }

        bool isShut()
        {
            const std::lock_guard<std::mutex> l (lock);
            return shut;
        }

        int readsWaiting()
        {
            const std::lock_guard<std::mutex> l (lock);
            return waiting;
        }

        void passThrough()
        {
            std::unique_lock<std::mutex> l (lock);
            ++waiting;
            opened.wait (l, [this] { return !shut; });
            --waiting;
        }
    };

    static Gate& gate()
    {
        static Gate g;
        return g;
    }

    juce::Array<int> getPossibleSampleRates() override { return {44100}; }
    juce::Array<int> getPossibleBitDepths() override { return {32}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return false; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool) override
    {
        return new Reader (stream);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    struct Reader : juce::AudioFormatReader
    {
        explicit Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "Gated")
        {
            sampleRate = 44100.0;
            numChannels = 2;
            lengthInSamples = 20 * 44100;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDestChannels, int startOffset, juce::int64 start,
                          int frames) override
        {
            gate().passThrough();

            for (int c = 0; c < numDestChannels; ++c)
                if (auto* out = reinterpret_cast<float*> (dest[c]))
                    for (int i = 0; i < frames; ++i)
                        out[startOffset + i] = 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi *
                                                                       440.0 * (double)(start + i) / 44100.0);
            return true;
        }
    };
};
} // namespace

/** Every transport call only asks: with the producer stuck in a read (and
    holding what it works on), each returns at once, and once the read goes
    on the newest of them is what plays. */
TEST_F (EngineProducer, transportCallsReturnWhileTheProducerIsStuckInARead)
{
    auto& gate = GatedAudioFormat::gate();
    const auto file = GatedAudioFormat::makeFile (folder.child ("slow"));
    ASSERT_TRUE (engine.load (file, 1.0)) << engine.getLoadError();

    // Opens the gate after a while whatever happens, so a call that waits on
    // the producer fails the test rather than hanging it.
    std::atomic<bool> done{false};
    gate.setShut (true);
    std::thread watchdog (
        [&]
        {
            for (int i = 0; i < 300 && !done.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            gate.setShut (false);
        });

    engine.play();

    for (int i = 0; i < 200 && gate.readsWaiting() == 0 && gate.isShut(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const auto producerHeld = gate.readsWaiting() > 0;
    engine.setSpeed (0.5);
    engine.setPitchCents (300.0);
    engine.setLoop (2.0, 6.0, true);
    engine.seek (3.0);
    engine.setVolume (0.8);
    engine.setEqBands (defaultEqBands());
    engine.pause();
    engine.play();
    engine.seek (4.0);
    const auto returnedWhileHeld = gate.isShut();

    done = true;
    gate.setShut (false);
    watchdog.join();
    EXPECT_TRUE (producerHeld);
    EXPECT_TRUE (returnedWhileHeld);
    EXPECT_DOUBLE_EQ (engine.getSpeed(), 0.5);
    EXPECT_TRUE (engine.isLoopActive());
    EXPECT_NEAR (engine.getPosition(), 4.0, 1.0e-9);

    auto* device = type.currentDevice();
    ASSERT_NE (device, nullptr);
    const auto out = device->render (40, [&] { engine.fillAhead (0.5); });
    EXPECT_GT (out.getMagnitude (0, out.getNumSamples() / 2, out.getNumSamples() / 2), 0.1f);
    // 40 blocks at half speed: about 0.23 s of source after 4 s.
    EXPECT_NEAR (engine.getPosition(), 4.0 + 40.0 * blockSize / rate * 0.5, 0.08);
    engine.pause();
}
