#pragma once

#include "engine/SystemAudioRecorder.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace tarnwick::test
{
/** The private sound server that scripts/test-services starts; empty when there is none. */
inline juce::String testSoundServer()
{
    return juce::SystemStats::getEnvironmentVariable ("PULSE_SERVER", {});
}

/** Runs a sound-server tool (pactl, paplay…) against the test server to its end;
    its output, or nothing when it failed. A busy server refuses connections
    beyond the few it has still to accept, and drops those beyond its client
    limit, so a tool that could not connect is run again, for up to 10 s. */
inline std::optional<juce::String> runSoundTool (juce::StringArray arguments)
{
    arguments.insert (1, "--server=" + testSoundServer());
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    for (int pause = 10;; pause = std::min (pause * 2, 500))
    {
        juce::ChildProcess process;
        if (!process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return std::nullopt;
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        if (process.getExitCode() == 0)
            return output.trim();

        const bool refused = output.contains ("Connection failure") || output.contains ("Connection refused") ||
                             output.contains ("Connection terminated");
        if (!refused || juce::Time::getMillisecondCounter() + (juce::uint32)pause > end)
            return std::nullopt;
        juce::Thread::sleep (pause);
    }
}

/** A null playback device of one test's own on the test server, so tests running
    side by side never hear each other. */
class TestSink
{
public:
    explicit TestSink (int rate = 44100, int channels = 2)
        : name ("tarnwick_" + juce::String::toHexString (juce::Uuid().getRawData(), 8, 0))
    {
        auto module = runSoundTool ({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                                     "rate=" + juce::String (rate), "channels=" + juce::String (channels)});
        moduleIndex = module ? module->getIntValue() : -1;

        // A null sink with nothing playing renders two-second blocks, so the
        // first stream would wait up to two seconds for its first one; silence
        // played with 10 ms of latency keeps it rendering in small steps, as a
        // sound card does (scripts/test-services does the same for its sink).
        if (moduleIndex >= 0)
            keeper.start ({"pacat", "--server=" + testSoundServer(), "--device=" + name, "--latency-msec=10",
                           "--format=float32le", "--rate=" + juce::String (rate),
                           "--channels=" + juce::String (channels), "/dev/zero"},
                          0);
    }

    ~TestSink() { unload(); }

    /** Takes the sink away, as unplugging a device does. */
    void unload()
    {
        if (keeper.isRunning())
        {
            keeper.kill();
            keeper.waitForProcessToFinish (5000);
        }

        if (moduleIndex >= 0)
            runSoundTool ({"pactl", "unload-module", juce::String (moduleIndex)});
        moduleIndex = -1;
    }

    TestSink (const TestSink&) = delete;
    TestSink& operator= (const TestSink&) = delete;

    bool isValid() const { return moduleIndex >= 0; }

    void suspend (bool shouldSuspend) const
    {
        runSoundTool ({"pactl", "suspend-sink", name, shouldSuspend ? "1" : "0"});
    }

    SystemAudioRecorder::Options recorderOptions() const { return {testSoundServer(), name, 1200.0, {}}; }

    /** Plays a file into the sink and waits until it has been played. */
    bool play (const juce::File& wav) const
    {
        return runSoundTool ({"paplay", "--device=" + name, wav.getFullPathName()}).has_value();
    }

    /** Starts playing a file into the sink; null when the player did not start. */
    std::unique_ptr<juce::ChildProcess> startPlaying (const juce::File& wav) const
    {
        auto player = std::make_unique<juce::ChildProcess>();
        if (!player->start (
                {"paplay", "--server=" + testSoundServer(), "--device=" + name, wav.getFullPathName()}, 0))
            return nullptr;
        return player;
    }

    const juce::String name;

private:
    int moduleIndex = -1;
    juce::ChildProcess keeper;
};
} // namespace tarnwick::test
