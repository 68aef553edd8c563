/*
 * Runs the recorder against a real sound server: a test plays generated tones into a sink of its
 * own, lets SystemAudioRecorder capture that sink, then reads the WAV file handed out by stop()
 * and measures it. Frequency, length and runs of exact zeros in the file show whether sound was
 * lost, padded or mixed up. Other tests provoke trouble, such as a stalled stream, a vanished
 * device, a full disk or a busy server, and check the messages and what is kept. The order is
 * start, play, wait, then stop or cancel; a file returned by stop() belongs to the test, which
 * deletes it or lets its folder go. Most of the tests are skipped when no test server is set.
 */
#include <gtest/gtest.h>

#include "engine/SystemAudioRecorder.h"
#include "platform/PrivateFiles.h"
#include "support/FileSizeLimit.h"
#include "support/StallingSoundServer.h"
#include "support/TemporaryFolder.h"
#include "support/TestSoundServer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tarnwick
{
namespace
{
using namespace std::chrono_literals;
using test::TestSink;
using test::testSoundServer;

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in the test
// body, before anything that needs the server.
#define SKIP_WITHOUT_TEST_SERVER()                                                                           \
    if (testSoundServer().isEmpty())                                                                         \
    GTEST_SKIP() << "no test sound server (PULSE_SERVER is set by scripts/test-services)"

/** A WAV of sine tones, one frequency per channel (0 for a silent channel). */
juce::File writeTone (const juce::File& file, double rate, std::vector<double> frequencies, double seconds,
                      float amplitude = 0.5f)
{
    const int channels = (int)frequencies.size();
    const int frames = (int)(seconds * rate);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i,
                              amplitude * (float)std::sin (juce::MathConstants<double>::twoPi *
                                                           frequencies[(size_t)c] * i / rate));

    // An output stream on an existing file appends to it, so an older file has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    // The writer takes over the stream only if it is created. Until then the unique_ptr keeps it,
    // so a failure frees it here; after success it must be released or it would be deleted twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int)channels, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    // The WAV header gets its final length when the writer is destroyed, so the file is complete
    // only once this function has returned.
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

// A file that cannot be read as WAV leaves these defaults: rate 0 and an empty buffer.
struct Recording
{
    double sampleRate = 0.0;
    juce::AudioBuffer<float> samples;
};

Recording readRecording (const juce::File& file)
{
    Recording recording;
    // With true as the second argument the stream is deleted even when no reader can be made, so
    // nothing has to be freed here.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return recording;
    recording.sampleRate = reader->sampleRate;
    recording.samples.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&recording.samples, 0, (int)reader->lengthInSamples, 0, true, true);
    return recording;
}

/** The frequency of the loud part of a channel, from its upward zero crossings. */
double dominantFrequency (const Recording& recording, int channel)
{
    const float* data = recording.samples.getReadPointer (channel);
    const int frames = recording.samples.getNumSamples();
    // The number of whole periods is one less than the number of crossings: 441 crossings with
    // 44100 frames from first to last at 44.1 kHz give 440 Hz. A gap inside the sound adds frames
    // without crossings and so lowers the result.
    int first = -1, last = -1, crossings = 0;
    for (int i = 1; i < frames; ++i)
    {
        // The jump of more than 0.01 keeps faint noise around zero from counting. A 440 Hz tone at
        // half scale rises by about 0.03 a sample at 44.1 kHz, well above it.
        if (data[i - 1] < 0.0f && data[i] >= 0.0f && std::abs (data[i] - data[i - 1]) > 0.01f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // Too few crossings say nothing about pitch. Returning here also keeps last - first from being
    // zero in the division.
    if (crossings < 3)
        return 0.0;
    return (crossings - 1) * recording.sampleRate / (last - first);
}

/** The longest run of exact zeros between the first and the last loud sample. */
int longestSilenceInsideSound (const Recording& recording)
{
    const float* data = recording.samples.getReadPointer (0);
    const int frames = recording.samples.getNumSamples();
    // Silence before and after the sound is cut off, so only gaps within it count. If no sample
    // reaches 0.1, first runs past last and the result is 0.
    int first = 0, last = frames - 1;
    while (first < frames && std::abs (data[first]) < 0.1f)
        ++first;
    while (last > first && std::abs (data[last]) < 0.1f)
        --last;

    int longest = 0, run = 0;
    for (int i = first; i <= last; ++i)
    {
        // Only exact zeros extend a run. A tone can touch zero for a sample or so by itself, so
        // callers allow for a few.
        run = data[i] == 0.0f ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

// Polls every 10 ms and returns quietly at the limit, so a caller has to check the condition again
// afterwards. The steady clock keeps changes to the system time from stretching or cutting the
// wait.
void waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (10ms);
}

// A history point covers about 43 ms at whatever rate the device runs: 1896 frames at 44100 Hz,
// 688 at 16000 Hz and 2064 at 48000 Hz. A six-channel sink is recorded as two channels.
struct SinkCase
{
    int rate;
    int sinkChannels;
    int recordedChannels;
    int framesPerPoint;
};

class SystemAudioRecorderSinks : public testing::TestWithParam<SinkCase>
{
};

TEST_P (SystemAudioRecorderSinks, recordsTheToneFromTheFirstSoundOnInTheDevicesFormat)
{
    SKIP_WITHOUT_TEST_SERVER();
    const auto sinkCase = GetParam();
    TestSink sink (sinkCase.rate, sinkCase.sinkChannels);
    ASSERT_TRUE (sink.isValid());
    test::TemporaryFolder folder;

    // Left 500 Hz, right 1000 Hz; a mono device hears the mix, so it gets one tone.
    const std::vector<double> tones =
        sinkCase.recordedChannels == 1 ? std::vector<double>{500.0} : std::vector<double>{500.0, 1000.0};
    const auto tone = writeTone (folder.child ("tone.wav"), sinkCase.rate, tones, 0.8);

    SystemAudioRecorder recorder (sink.recorderOptions());
    juce::String error;
    ASSERT_TRUE (recorder.start (error)) << error;
    EXPECT_TRUE (recorder.start (error)) << "starting again while recording succeeds";

    // Time without sound must not count: after 300 ms the recorder is running, but its elapsed
    // time is still exactly zero.
    std::this_thread::sleep_for (300ms);
    EXPECT_TRUE (recorder.isRecording());
    EXPECT_FALSE (recorder.hasHeardAudio()) << "nothing has played yet";
    EXPECT_EQ (recorder.getElapsedSeconds(), 0.0);

    ASSERT_TRUE (sink.play (tone));
    // 0.9 s is longer than the 0.8 s tone, so the whole tone is in the file before stop. Elapsed
    // time goes on counting after the tone has ended.
    waitUntil ([&] { return recorder.getElapsedSeconds() > 0.9; }, 3000ms);
    EXPECT_TRUE (recorder.hasHeardAudio());
    EXPECT_GT (recorder.getLevel(), -1.0f);

    const auto file = recorder.stop();
    EXPECT_FALSE (recorder.isRecording());
    // The history is still there after stop, when the number of frames no longer changes and can
    // be compared with it.
    std::vector<float> mins, maxs;
    const int points = recorder.getHistory (mins, maxs, 100000);

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), platform::privateTemporaryFolder());
    EXPECT_TRUE (file.getFileName().matchesWildcard ("TarnWick-Recording-*.wav", false));
    EXPECT_EQ (file.getFileNameWithoutExtension().fromLastOccurrenceOf ("-", false, false).length(), 32);
    // Exactly read and write for the owner: a recording of what the machine plays must not be open
    // to other users.
    EXPECT_EQ (std::filesystem::status (file.getFullPathName().toStdString()).permissions(),
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto recording = readRecording (file);
    EXPECT_EQ (recording.sampleRate, sinkCase.rate);
    ASSERT_EQ (recording.samples.getNumChannels(), sinkCase.recordedChannels);
    for (int c = 0; c < recording.samples.getNumChannels(); ++c)
    {
        // Checking each channel against its own frequency also catches swapped or mixed channels.
        // The tolerance is 3 %, or 15 Hz at 500 Hz.
        EXPECT_NEAR (dominantFrequency (recording, c), tones[(size_t)c], tones[(size_t)c] * 0.03) << c;
        EXPECT_NEAR (recording.samples.getMagnitude (c, 0, recording.samples.getNumSamples()), 0.5f, 0.05f);
    }

    // Writing begins at the first sound, not when recording began.
    EXPECT_GT (std::abs (recording.samples.getSample (0, 0)), 0.004f);

    // History points cover the written frames at the device's point size.
    EXPECT_EQ (points, recording.samples.getNumSamples() / sinkCase.framesPerPoint);
    // Only full points are counted, hence the whole-number division above: 39690 frames at 1896 a
    // point give 20, and the rest is not reported.
    EXPECT_GT (points, 0);
    EXPECT_TRUE (std::all_of (maxs.begin(), maxs.end(), [] (float v) { return v <= 0.55f; }));

    file.deleteFile();
}

// The generated names, such as 44100Hz_2channels, must be unique and made of letters, digits and
// underscores. Rate alone would not do, since 44100 appears with two channel counts.
INSTANTIATE_TEST_SUITE_P (Devices, SystemAudioRecorderSinks,
                          testing::Values (SinkCase{44100, 2, 2, 1896}, SinkCase{16000, 2, 2, 688},
                                           SinkCase{44100, 1, 1, 1896}, SinkCase{48000, 6, 2, 2064}),
                          [] (const testing::TestParamInfo<SinkCase>& info) {
                              return std::to_string (info.param.rate) + "Hz_" +
                                     std::to_string (info.param.sinkChannels) + "channels";
                          });

TEST (SystemAudioRecorder, hearsSoundThatStartsOnTheSecondChannel)
{
    SKIP_WITHOUT_TEST_SERVER();
    TestSink sink (44100, 2);
    ASSERT_TRUE (sink.isValid());
    test::TemporaryFolder folder;

    SystemAudioRecorder recorder (sink.recorderOptions());
    juce::String error;
    ASSERT_TRUE (recorder.start (error)) << error;
    // The left channel stays silent, so a recorder that watched only the first channel for the
    // start of sound would never begin writing.
    ASSERT_TRUE (sink.play (writeTone (folder.child ("right.wav"), 44100, {0.0, 700.0}, 0.5)));
    waitUntil ([&] { return recorder.getElapsedSeconds() > 0.5; }, 3000ms);

    EXPECT_TRUE (recorder.hasHeardAudio());
    const auto file = recorder.stop();
    const auto recording = readRecording (file);
    ASSERT_EQ (recording.samples.getNumChannels(), 2);
    EXPECT_NEAR (dominantFrequency (recording, 1), 700.0, 20.0);
    // The silent channel has to stay silent, which shows that the right one did not leak into it.
    EXPECT_LT (recording.samples.getMagnitude (0, 0, recording.samples.getNumSamples()), 0.004f);
    file.deleteFile();
}

TEST (SystemAudioRecorder, keepsRealTimeAcrossAStallOfTheStreamAndStopsAtItsLimit)
{
    SKIP_WITHOUT_TEST_SERVER();
    test::TemporaryFolder folder;
    const auto tone = writeTone (folder.child ("tone.wav"), 16000, {400.0, 400.0}, 0.3);

    // The first limit is far beyond the length of the test, so the stall has to be filled in full.
    // The second ends inside the stall, so the filling itself has to stop there.
    for (const double limit : {1200.0, 1.5})
    {
        // A device of this test's own that stalls for two seconds: the stream
        // delivers nothing meanwhile, and the recorder fills the gap itself.
        test::StallingSoundServer server;
        ASSERT_TRUE (server.isRunning());
        SystemAudioRecorder::Options options{server.server(), server.sink, limit, {}};
        SystemAudioRecorder recorder (options);
        juce::String error;
        ASSERT_TRUE (recorder.start (error)) << error;
        ASSERT_TRUE (server.play (tone));
        ASSERT_TRUE (recorder.hasHeardAudio());
        // Taken after play has returned, so the recording may have begun a little earlier. The
        // tolerance of half a second below covers that.
        const auto heard = std::chrono::steady_clock::now();

        server.stall (true);
        std::this_thread::sleep_for (2000ms);
        server.stall (false);
        // A second tone has to follow the stall, because longestSilenceInsideSound looks only
        // between loud samples and would otherwise miss the gap.
        ASSERT_TRUE (server.play (tone));
        std::this_thread::sleep_for (200ms);
        const double wallSeconds =
            std::chrono::duration<double> (std::chrono::steady_clock::now() - heard).count();
        const auto file = recorder.stop();

        const auto recording = readRecording (file);
        // At the test's 16 kHz the expected silence of more than 16000 frames is over one second
        // of the two-second stall, and the limit of 1.5 s is exactly 24000 frames.
        const double seconds = recording.samples.getNumSamples() / recording.sampleRate;
        if (limit > wallSeconds)
        {
            // Without the filling it would be two seconds short.
            EXPECT_NEAR (seconds, wallSeconds, 0.5) << "the stall is kept as silence";
            EXPECT_GT (longestSilenceInsideSound (recording), 16000);
        }
        else
        {
            EXPECT_EQ (recording.samples.getNumSamples(), (int)(limit * 16000))
                << "filled silence stops at the limit";
        }
        file.deleteFile();
    }
}

/** The stream records only its own device: when that goes, the recording
    ends and keeps what it had, rather than carrying on with whatever the
    server then offers, which on a desktop is the microphone. */
TEST (SystemAudioRecorder, endsWhenItsDeviceGoesAwayAndKeepsWhatItHad)
{
    SKIP_WITHOUT_TEST_SERVER();
    test::TemporaryFolder folder;
    const auto tone = writeTone (folder.child ("tone.wav"), 44100, {440.0, 440.0}, 0.6);

    // Unloading removes the device, suspending leaves it in place but idle. Both have to end the
    // recording with the same message.
    for (const auto unplug : {true, false})
    {
        TestSink sink (44100, 2);
        ASSERT_TRUE (sink.isValid());
        SystemAudioRecorder recorder (sink.recorderOptions());
        juce::String error;
        ASSERT_TRUE (recorder.start (error)) << error;
        ASSERT_TRUE (sink.play (tone));
        ASSERT_TRUE (recorder.hasHeardAudio());
        EXPECT_FALSE (recorder.hasEndedByItself());

        if (unplug)
            sink.unload();
        else
            sink.suspend (true);

        waitUntil ([&] { return recorder.hasEndedByItself(); }, 3000ms);
        ASSERT_TRUE (recorder.hasEndedByItself()) << (unplug ? "unloaded" : "suspended");
        // Ending by itself does not replace stop(): the recorder counts as recording until the
        // file has been fetched.
        EXPECT_TRUE (recorder.isRecording()) << "ended, but not stopped yet";
        EXPECT_EQ (recorder.getEndMessage(), "The recording stopped because the playback device went away.");

        const auto elapsed = recorder.getElapsedSeconds();
        std::this_thread::sleep_for (300ms);
        EXPECT_EQ (recorder.getElapsedSeconds(), elapsed) << "nothing more is recorded";

        juce::String problem;
        const auto file = recorder.stop (problem);
        EXPECT_EQ (problem, "The recording stopped because the playback device went away.");
        const auto recording = readRecording (file);
        EXPECT_NEAR (dominantFrequency (recording, 0), 440.0, 10.0);
        // The tone lasts 0.6 s, so at least 0.5 s of it must have survived the loss of the device.
        EXPECT_GE (recording.samples.getNumSamples(), (int)(0.5 * 44100));
        file.deleteFile();
        sink.suspend (false);
    }
}

/** A disk that fills up during a recording ends it, keeps the part written
    and says so, rather than handing a short file over as a good one. */
TEST (SystemAudioRecorder, aFullDiskEndsTheRecordingAndStopSaysSo)
{
    SKIP_WITHOUT_TEST_SERVER();
    TestSink sink (44100, 2);
    ASSERT_TRUE (sink.isValid());
    test::TemporaryFolder folder;
    const auto tone = writeTone (folder.child ("tone.wav"), 44100, {440.0, 440.0}, 2.0);

    SystemAudioRecorder recorder (sink.recorderOptions());
    juce::String error;
    ASSERT_TRUE (recorder.start (error)) << error;

    juce::File file;
    juce::String problem;
    {
        // About 0.7 s of 32-bit stereo at 44.1 kHz fit.
        test::FileSizeLimit limit (250 * 1024);
        // Playing goes on in the background here, so that the test can watch the recorder run into
        // the limit in the middle of the tone.
        auto player = sink.startPlaying (tone);
        ASSERT_NE (player, nullptr);
        waitUntil ([&] { return recorder.hasEndedByItself(); }, 5000ms);
        EXPECT_TRUE (recorder.hasEndedByItself());
        // Stop runs while the limit is still in force, so the recorder has to finish the file
        // without making it larger.
        file = recorder.stop (problem);
        player->waitForProcessToFinish (10000);
    }

    EXPECT_EQ (problem, "The disk is full: the recording was stopped at 0:00 and kept.");
    EXPECT_TRUE (recorder.wasStoppedByFullDisk());
    const auto recording = readRecording (file);
    EXPECT_GT (recording.samples.getNumSamples(), 44100 / 4);
    EXPECT_LT (recording.samples.getNumSamples(), 44100);
    EXPECT_NEAR (dominantFrequency (recording, 0), 440.0, 10.0);

    // The header itself is finished, so other programs read the take too.
    juce::FileInputStream in (file);
    // Bytes 4 to 7 of a RIFF file hold its size without the first 8 bytes. A header left over from
    // the start of the recording would not match the size of the file.
    in.setPosition (4);
    EXPECT_EQ ((juce::int64)in.readInt(), file.getSize() - 8);
    file.deleteFile();
}

TEST (SystemAudioRecorder, neverPutsSilenceIntoSoundThatArrivesSteadily)
{
    SKIP_WITHOUT_TEST_SERVER();
    TestSink sink (44100, 2);
    ASSERT_TRUE (sink.isValid());
    test::TemporaryFolder folder;

    // A clock that runs fast makes the sound look late, as a device whose clock is
    // slower than the system's would after a while.
    const auto origin = std::chrono::steady_clock::now();
    auto options = sink.recorderOptions();
    // One real second reads as 1.5 s, so the sound seems to fall behind by half a second every
    // second. Filling by the clock alone would put silence into it; only a stream that delivers
    // nothing may be filled.
    options.clock = [origin]
    { return 1.5 * std::chrono::duration<double> (std::chrono::steady_clock::now() - origin).count(); };

    SystemAudioRecorder recorder (options);
    juce::String error;
    ASSERT_TRUE (recorder.start (error)) << error;
    ASSERT_TRUE (sink.play (writeTone (folder.child ("tone.wav"), 44100, {300.0, 300.0}, 1.5)));
    std::this_thread::sleep_for (200ms);
    const auto file = recorder.stop();

    const auto recording = readRecording (file);
    EXPECT_GT (recording.samples.getNumSamples(), 44100);
    // Fewer than ten zeros in a row leaves room for the tone's own zero crossings but not for any
    // inserted block.
    EXPECT_LT (longestSilenceInsideSound (recording), 10);
    file.deleteFile();
}

TEST (SystemAudioRecorder, reportsWhyItCannotStart)
{
    test::TemporaryFolder folder;
    struct Case
    {
        juce::String server, device, message;
    };
    // The unreachable server needs no real one, so this case runs everywhere and the test is not
    // skipped. The unknown device needs a server that answers and is added only then.
    std::vector<Case> cases{
        {"unix:" + folder.child ("no-server").getFullPathName(), {}, "Could not reach the audio system."}};
    if (testSoundServer().isNotEmpty())
        cases.push_back ({testSoundServer(), "tarnwick_no_such_device",
                          "Could not open the playback device for recording."});

    for (const auto& c : cases)
    {
        SystemAudioRecorder recorder ({c.server, c.device, 1200.0, {}});
        juce::String error;
        EXPECT_FALSE (recorder.start (error));
        EXPECT_EQ (error, c.message);
        EXPECT_FALSE (recorder.isRecording());
        EXPECT_EQ (recorder.stop(), juce::File()) << "stop when not recording hands out nothing";
    }
}

TEST (SystemAudioRecorder, aServerTooBusyToTakeTheConnectionIsAskedAgain)
{
    SKIP_WITHOUT_TEST_SERVER();
    TestSink sink;
    ASSERT_TRUE (sink.isValid());
    test::TemporaryFolder folder;
    const auto path = folder.child ("native").getFullPathName().toStdString();

    // A server whose short queue of connections still to be accepted is full
    // refuses the next one at once, as a busy sound server does.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts out zeroed and one byte is held back, so the path stays terminated.
    std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
    const int listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (::bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (::listen (listener, 0), 0);
    std::vector<int> waiting;
    // The sockets are non-blocking because a blocking connect would wait for room in the queue
    // instead of being refused. They stay open so that the queue stays full, and the bound of 16
    // ends the loop if no refusal comes.
    for (bool refused = false; !refused && waiting.size() < 16;)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        refused = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0;
        waiting.push_back (fd);
    }

    // A moment later the real server answers under that name.
    std::thread caughtUp (
        [&]
        {
            std::this_thread::sleep_for (300ms);
            // The link is made under another name and then renamed over the listening socket. The
            // rename replaces it in one step, so the path never goes missing in between.
            const auto link = path + ".new";
            ::symlink (testSoundServer().fromFirstOccurrenceOf ("unix:", false, false).toRawUTF8(), link.c_str());
            ::rename (link.c_str(), path.c_str());
        });

    SystemAudioRecorder recorder ({"unix:" + juce::String (path), sink.name, 1200.0, {}});
    juce::String error;
    // Must not be fatal: leaving the test before join() would destroy a running thread, which ends
    // the whole process.
    EXPECT_TRUE (recorder.start (error)) << error;
    // Refusals that were overcome must leave no message behind.
    EXPECT_EQ (error, "");
    recorder.cancel();

    caughtUp.join();
    for (const auto fd : waiting)
        ::close (fd);
    ::close (listener);
}

/** Gives this test's process a private temporary folder of its own, so the
    recordings in it are this test's alone. */
class OwnPrivateFolder
{
public:
    OwnPrivateFolder()
    {
        // Leaves the folder open to its owner alone, whatever mode it was created with.
        std::filesystem::permissions (runtime.get().getFullPathName().toStdString(),
                                      std::filesystem::perms::owner_all,
                                      std::filesystem::perm_options::replace);
        // Copied into a string, because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (const char* previous = std::getenv ("TMPDIR"))
            previousRuntime = previous;
        ::setenv ("TMPDIR", runtime.get().getFullPathName().toRawUTF8(), 1);
    }

    // Puts the variable back before the folder member is destroyed. A variable that was not set is
    // removed again, since an empty value is not the same as none.
    ~OwnPrivateFolder()
    {
        if (previousRuntime)
            ::setenv ("TMPDIR", previousRuntime->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    juce::Array<juce::File> recordings() const
    {
        return platform::privateTemporaryFolder().findChildFiles (juce::File::findFiles, false,
                                                                  "TarnWick-Recording-*.wav");
    }

    bool isInside (const juce::File& file) const { return file.isAChildOf (runtime.get()); }

private:
    test::TemporaryFolder runtime;
    std::optional<std::string> previousRuntime;
};

TEST (SystemAudioRecorder, cancelDeletesTheRecordingButNotOneAlreadyHandedOut)
{
    SKIP_WITHOUT_TEST_SERVER();
    TestSink sink (44100, 2);
    ASSERT_TRUE (sink.isValid());
    test::TemporaryFolder folder;
    const auto tone = writeTone (folder.child ("tone.wav"), 44100, {440.0, 440.0}, 0.2);
    // Declared before the recorder, so the environment still points at this folder when the
    // recorder is destroyed.
    OwnPrivateFolder privateFolder;

    juce::File handedOut;
    {
        SystemAudioRecorder recorder (sink.recorderOptions());
        juce::String error;

        ASSERT_TRUE (recorder.start (error)) << error;
        ASSERT_TRUE (sink.play (tone));
        // The file exists while recording is going on, so its absence after cancel means it was
        // deleted.
        ASSERT_EQ (privateFolder.recordings().size(), 1);
        recorder.cancel();
        EXPECT_FALSE (recorder.isRecording());
        EXPECT_TRUE (privateFolder.recordings().isEmpty()) << "the cancelled recording is deleted";

        // The same recorder has to be usable again after a cancel.
        ASSERT_TRUE (recorder.start (error)) << error;
        ASSERT_TRUE (sink.play (tone));
        std::this_thread::sleep_for (100ms);
        handedOut = recorder.stop();
        // After stop there is no recording left to cancel, and the file now belongs to the caller.
        // The end of the block then runs the destructor, which must spare it as well.
        recorder.cancel();
    }
    EXPECT_TRUE (privateFolder.isInside (handedOut));
    EXPECT_EQ (privateFolder.recordings(), juce::Array<juce::File>{handedOut})
        << "neither cancel nor the destructor deletes a finished recording";
    EXPECT_GT (readRecording (handedOut).samples.getNumSamples(), 0);
}

TEST (SystemAudioRecorder, historyHandsOutTheNewestPointsOldestFirst)
{
    SKIP_WITHOUT_TEST_SERVER();
    TestSink sink (16000, 1);
    ASSERT_TRUE (sink.isValid());
    test::TemporaryFolder folder;

    // Quiet then loud: the newest points are the loud ones.
    juce::AudioBuffer<float> ramp (1, 16000);
    for (int i = 0; i < 16000; ++i)
        ramp.setSample (0, i, (i < 8000 ? 0.1f : 0.8f) * (float)std::sin (i * 0.3));
    const auto file = folder.child ("ramp.wav");
    {
        // The block destroys the writer, and so finishes the header, before the file is played.
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.release(), 16000, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (ramp, 0, 16000);
    }

    SystemAudioRecorder recorder (sink.recorderOptions());
    juce::String error;
    ASSERT_TRUE (recorder.start (error)) << error;
    ASSERT_TRUE (sink.play (file));
    // The sound lasts one second, so 1.2 s covers all of it: 19200 frames at 688 a point make 27
    // points, above the 20 asked for below.
    waitUntil ([&] { return recorder.getElapsedSeconds() >= 1.2; }, 3000ms);
    recorder.cancel();

    std::vector<float> mins, maxs;
    const int all = recorder.getHistory (mins, maxs, 100000);
    ASSERT_GT (all, 20);
    // A copy, because the next call to getHistory overwrites maxs.
    const std::vector<float> allMaxs = maxs;

    EXPECT_EQ (recorder.getHistory (mins, maxs, 5), 5);
    EXPECT_EQ (maxs, std::vector<float> (allMaxs.end() - 5, allMaxs.end()));
    // Asking for no points also has to clear what the vectors held from the call before.
    EXPECT_EQ (recorder.getHistory (mins, maxs, 0), 0);
    EXPECT_TRUE (mins.empty());

    // Oldest first: quiet points come before loud ones.
    EXPECT_LT (allMaxs.front(), 0.2f);
    // Searched for rather than taken from the end, because the last points can cover the quiet
    // after the sound.
    const auto loudest = std::max_element (allMaxs.begin(), allMaxs.end());
    EXPECT_GT (*loudest, 0.7f);
}

} // namespace
} // namespace tarnwick
