// Decodes a generated 10-minute stereo AAC to a 24-bit WAV through our own
// decoder and through the ffmpeg command, in the same run, and prints the
// ratio of the times (goal: within 1.2× of the command). Then reads a generated
// 4-minute MP3 through the library's MP3 reader: opening it against a whole
// decode by the command, reading it through, and reading short ranges anywhere.

#include "library/AudioFileInfo.h"
#include "library/MediaImport.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>

namespace
{
// Runs the command to its end and gives true only for exit code 0. What it wrote to stderr is
// printed when it fails.
bool runFfmpeg (const juce::StringArray& arguments)
{
    // -y lets repeated timed runs overwrite the same output file instead of refusing, and -nostdin
    // keeps the command from reading the terminal.
    juce::StringArray command { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y" };
    command.addArray (arguments);

    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return false;

    // Reading until the stream ends is also how this waits for the command, so a timed run covers
    // the whole decode. It comes before the exit code is asked for, and it keeps a full pipe from
    // blocking the command.
    const auto errors = process.readAllProcessOutput();

    if (process.getExitCode() != 0)
        std::fprintf (stderr, "ffmpeg failed: %s\n", errors.toRawUTF8());

    return process.getExitCode() == 0;
}

// The shortest of the runs in seconds, or -1 as soon as one run fails, whatever the earlier ones
// took. Callers must check for that before they divide or print.
template <typename Work>
double bestSecondsOf (int runs, Work&& work)
{
    double best = 1.0e9;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        if (! work())
            return -1.0;

        best = std::min (best, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }

    return best;
}
/** The MP3 reader's figures for a 4-minute MP3 in folder; false on failure. */
bool benchmarkMp3 (const juce::File& folder, int runs)
{
    const auto mp3 = folder.getChildFile ("four-minutes.mp3");

    std::printf ("Encoding 4 minutes of stereo MP3…\n");
    std::fflush (stdout);

    // Pink noise and a 440 Hz tone, each copied from one channel to both, then mixed. The fixed
    // seed asks for the same noise each time.
    if (! runFfmpeg ({ "-filter_complex",
                       "anoisesrc=d=240:c=pink:r=44100:a=0.1:seed=3,pan=stereo|c0=c0|c1=c0[a];"
                       "sine=f=440:r=44100:d=240,pan=stereo|c0=c0|c1=c0[s];[a][s]amix=inputs=2",
                       "-c:a", "libmp3lame", "-b:a", "192k", mp3.getFullPathName() }))
        return false;

    // Every run writes this same file, decoded to 32-bit float samples.
    const auto commandOutput = folder.getChildFile ("mp3-command.wav");
    const auto commandSeconds = bestSecondsOf (runs, [&]
                                               {
                                                   return runFfmpeg ({ "-i", mp3.getFullPathName(), "-c:a",
                                                                       "pcm_f32le", commandOutput.getFullPathName() });
                                               });

    // Makes a new reader at each call, so a timed run that calls it pays for the opening too.
    const auto open = [&]
    { return std::unique_ptr<juce::AudioFormatReader> (tarnwick::sharedFormatManager().createReaderFor (mp3)); };
    const auto openSeconds = bestSecondsOf (runs, [&] { return open() != nullptr; });

    juce::AudioBuffer<float> block (2, 4096);
    const auto readSeconds = bestSecondsOf (runs, [&]
                                            {
                                                // Opened inside the timed work: the read-through
                                                // figure includes opening, as the command's does. A
                                                // null reader skips the loop and makes the run count
                                                // as failed.
                                                auto reader = open();
                                                // Steps in whole blocks, so the last read may ask
                                                // for samples past the end: 10,584,000 frames would
                                                // take 2584 reads, the last one reaching 64 beyond.
                                                for (juce::int64 at = 0; reader != nullptr && at < reader->lengthInSamples;
                                                     at += 4096)
                                                    reader->read (&block, 0, 4096, at, true, true);
                                                return reader != nullptr;
                                            });

    constexpr int ranges = 200;
    // Opened once, outside the timing, so the figure for short ranges holds only the jumps and the
    // reads.
    auto reader = open();
    // Lives outside the timed work, so each run goes on to new positions, while the fixed seed
    // repeats the whole sequence the next time the program runs.
    juce::Random random (1);
    const auto rangeSeconds = bestSecondsOf (runs, [&]
                                             {
                                                 for (int i = 0; reader != nullptr && i < ranges; ++i)
                                                 {
                                                     // The mask clears the sign bit, as the remainder of
                                                     // a negative number would be negative. The result
                                                     // lies from 0 to one below the length.
                                                     const auto at = (random.nextInt64() & 0x7fffffffffff)
                                                                     % reader->lengthInSamples;
                                                     reader->read (&block, 0, 4096, at, true, true);
                                                 }
                                                 return reader != nullptr;
                                             });

    // Opening may be too quick to measure, so 0 is accepted there and only the failure mark is
    // refused. The command's time is a divisor below and must be above 0.
    if (commandSeconds <= 0.0 || openSeconds < 0.0 || readSeconds <= 0.0 || rangeSeconds <= 0.0)
        return false;

    std::printf ("best of %d runs, 240 s of 44.1 kHz stereo MP3 at 192 kbit/s\n", runs);
    std::printf ("  ffmpeg command, whole decode: %.3f s\n", commandSeconds);
    std::printf ("  open:          %.4f s, ratio to the command's decode %.3f×  (goal ≤ 0.05×)\n", openSeconds,
                 openSeconds / commandSeconds);
    std::printf ("  read through:  %.3f s, ratio to the command's decode %.2f×  (goal ≤ 1.20×)\n", readSeconds,
                 readSeconds / commandSeconds);
    // Total time shared among the reads: 0.1 s for 200 reads is 0.5 ms each.
    std::printf ("  %d reads of 4096 samples anywhere: %.2f ms each\n", ranges, rangeSeconds * 1000.0 / ranges);
    return true;
}
} // namespace

int main()
{
    // The random name keeps runs at the same time apart, and everything made goes inside, so
    // deleting this one folder on each way out cleans up.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tarnwick-bench-decode-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto source = folder.getChildFile ("ten-minutes.m4a");

    std::printf ("Encoding 10 minutes of stereo AAC…\n");
    // Shows the message before the long encode, even when the output is buffered.
    std::fflush (stdout);

    // Two independent pink noises with a tone: broadband content, as music is,
    // so the decoder does real work in every band of both channels.
    if (! runFfmpeg ({ "-filter_complex",
                       "anoisesrc=d=600:c=pink:r=44100:a=0.1:seed=1[a];"
                       "anoisesrc=d=600:c=pink:r=44100:a=0.1:seed=2[b];"
                       "[a][b]amerge=inputs=2,volume=0.8[m];"
                       "sine=f=440:r=44100:d=600,pan=stereo|c0=c0|c1=c0[s];"
                       "[m][s]amix=inputs=2",
                       "-c:a", "aac", "-b:a", "192k", source.getFullPathName() }))
    {
        folder.deleteRecursively();
        return 1;
    }

    constexpr int runs = 3;
    const auto commandOutput = folder.getChildFile ("command.wav");
    // Decodes to 24 bits, the same depth as our own output, so the times and file sizes can be
    // compared.
    const auto commandSeconds = bestSecondsOf (runs, [&]
                                               {
                                                   return runFfmpeg ({ "-i", source.getFullPathName(), "-c:a",
                                                                       "pcm_s24le", commandOutput.getFullPathName() });
                                               });

    const auto oursFolder = folder.getChildFile ("ours");
    const auto ourSeconds = bestSecondsOf (runs, [&]
                                           {
                                               // Each run starts without the last run's output, so
                                               // it has to write the WAV anew.
                                               oursFolder.deleteRecursively();
                                               juce::String output;
                                               // An empty message means success; any text is the
                                               // error, and it ends the timing with -1.
                                               const auto message =
                                                   tarnwick::decodeToWav (source.getFullPathName(), oursFolder, output);

                                               if (message.isNotEmpty())
                                                   std::fprintf (stderr, "decodeToWav: %s\n", message.toRawUTF8());

                                               return message.isEmpty();
                                           });

    if (commandSeconds <= 0.0 || ourSeconds <= 0.0)
    {
        folder.deleteRecursively();
        return 1;
    }

    // The decoded file carries the source's name with a new extension: ten-minutes.m4a becomes
    // ten-minutes.wav.
    const auto ourSize = oursFolder.getChildFile ("ten-minutes.wav").getSize();
    std::printf ("best of %d runs, 600 s of 44.1 kHz stereo AAC at 192 kbit/s to a 24-bit WAV\n", runs);
    std::printf ("  ffmpeg command:   %.3f s (%lld bytes)\n", commandSeconds, (long long) commandOutput.getSize());
    std::printf ("  platform decoder: %.3f s (%lld bytes)\n", ourSeconds, (long long) ourSize);
    // Above 1 means ours is slower: 1.8 s against 1.5 s gives 1.20×, just at the goal.
    std::printf ("  ratio (ours / command): %.2f×  (goal ≤ 1.20×)\n", ourSeconds / commandSeconds);

    // The result is held until the folder is deleted, so a failed MP3 part still cleans up before
    // it turns into exit code 1. The AAC figures are already printed by then.
    const auto mp3Read = benchmarkMp3 (folder, runs);
    folder.deleteRecursively();
    return mp3Read ? 0 : 1;
}
