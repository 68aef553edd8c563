// The application at rest: started on an Xvfb display of the benchmark's own
// (under openbox when it is installed), left paused with no job and the
// pointer still, and watched through /proc for a while. Two scenes: an empty
// library, and a musician's window at rest, with a recording selected (its
// waveform and keyboard on screen) that was played for two seconds and paused,
// so that the sound output is open. Prints the share of one core it used and
// how often its threads woke (context switches), the message thread's apart,
// for each run and the min / median over the runs.
// Usage: build/bench/idle [runs] [seconds] [path of Tarnwick]
// Run it inside the test services (scripts/test-services) for a sound server;
// without one, the paused recording's scene has no output open.

#include "BenchApplication.h"
#include "BenchTone.h"
#include "library/LibraryStore.h"
#include "platform/ChildProgram.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace tarnwick;

struct Counters
{
    /** Clock ticks spent in user and kernel mode, all threads. */
    double cpuTicks = 0.0;
    /** Voluntary and involuntary context switches, all threads and the message thread's own. */
    double wakeups = 0.0, messageThreadWakeups = 0.0;
};

double switchesOf (const juce::File& status)
{
    double total = 0.0;
    for (const auto& line : juce::StringArray::fromLines (status.loadFileAsString()))
        if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
            total += line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
    return total;
}

std::optional<Counters> read (int pid)
{
    const juce::File process ("/proc/" + juce::String (pid));
    const auto stat = process.getChildFile ("stat").loadFileAsString();
    if (stat.isEmpty())
        return std::nullopt;

    // The fields after the command name, which may hold blanks: utime and stime are the 12th and 13th.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
    if (fields.size() < 13)
        return std::nullopt;

    Counters counters;
    counters.cpuTicks = fields[11].getDoubleValue() + fields[12].getDoubleValue();
    for (const auto& task : process.getChildFile ("task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto switches = switchesOf (task.getChildFile ("status"));
        counters.wakeups += switches;
        if (task.getFileName() == juce::String (pid))
            counters.messageThreadWakeups += switches;
    }
    return counters;
}

struct Rest
{
    double corePercent = 0.0, wakeupsPerSecond = 0.0, messageThreadPerSecond = 0.0;
};

enum class Scene
{
    emptyLibrary,
    pausedRecording
};

/** Runs an X tool on the display to its end; true when it succeeded. */
bool runOnDisplay (const juce::String& display, const juce::StringArray& command)
{
    platform::ChildProgram tool;
    if (!tool.start (command, {"DISPLAY=" + display}))
        return false;
    const auto exit = tool.waitForExit (20000);
    return exit && exit->exitCode == 0;
}

/** A library of one 30-second recording, selected. */
bool writeRecordingLibrary (const juce::File& root)
{
    const Track track (juce::Uuid(), "Paused.wav", "Paused", {}, {}, std::nullopt, 30.0);
    if (!bench::writeTone (root.getChildFile ("Media").getChildFile (track.fileName), 30.0, 0.5f))
        return false;

    LibraryStore::Options options;
    options.root = root;
    options.saveDelaySeconds = 0.0;
    LibraryStore store (options);
    store.updateDocument (
        [&track] (LibraryDocument& document)
        {
            document.tracks.push_back (track);
            document.selectedTrackID = track.id;
        });
    store.saveNow();
    return root.getChildFile ("library.json").existsAsFile();
}

/** Plays the selected recording for two seconds and pauses it, with the Space key. */
bool playAndPause (const juce::String& display)
{
    const juce::StringArray activate{"/usr/bin/xdotool", "search", "--sync", "--name", "^TarnWick$", "windowactivate",
                                     "--sync"};
    auto space = activate;
    space.addArray ({"key", "space"});
    if (!runOnDisplay (display, space))
        return false;
    juce::Thread::sleep (2000);
    return runOnDisplay (display, space);
}

std::optional<Rest> measureRest (const juce::String& application, const juce::String& display,
                                 const juce::File& root, Scene scene, int seconds)
{
    if (scene == Scene::pausedRecording && !writeRecordingLibrary (root))
        return std::nullopt;

    const auto runtime = root.getChildFile ("runtime");
    runtime.createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    platform::ChildProgram program;
    if (!program.start ({application}, {"DISPLAY=" + display, "TARNWICK_LIBRARY_ROOT=" + root.getFullPathName(),
                                        "HOME=" + root.getFullPathName(),
                                        "XDG_CONFIG_HOME=" + root.getChildFile ("config").getFullPathName(),
                                        "XDG_DATA_HOME=" + root.getChildFile ("data").getFullPathName(),
                                        // What other runs left in the shared temporary folder would be offered.
                                        "XDG_RUNTIME_DIR=" + runtime.getFullPathName(),
                                        "TMPDIR=" + runtime.getFullPathName()}))
        return std::nullopt;

    if (scene == Scene::pausedRecording && !playAndPause (display))
    {
        std::fprintf (stderr, "idle: could not play and pause the recording (xdotool)\n");
        program.kill();
        return std::nullopt;
    }

    // Start-up, the first frames and the missing-media scan are over well within this.
    juce::Thread::sleep (8000);
    const auto before = read (program.getProcessId());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::Thread::sleep (seconds * 1000);
    const auto after = read (program.getProcessId());
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    program.requestQuit();
    if (!program.waitForExit (30000))
        program.kill();
    if (!before || !after)
        return std::nullopt;

    const auto ticksPerSecond = (double)::sysconf (_SC_CLK_TCK);
    return Rest{100.0 * (after->cpuTicks - before->cpuTicks) / ticksPerSecond / elapsed,
                (after->wakeups - before->wakeups) / elapsed,
                (after->messageThreadWakeups - before->messageThreadWakeups) / elapsed};
}

void printSpread (const char* label, std::vector<double> values, const char* unit, const char* goal)
{
    std::sort (values.begin(), values.end());
    std::printf ("  %-28s min %7.2f  median %7.2f %s   %s\n", label, values.front(), values[values.size() / 2],
                 unit, goal);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const auto runs = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 3;
    const auto seconds = argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 60;
    const auto application = bench::applicationPath (argc, argv, 3);
    if (!juce::File (application).existsAsFile())
    {
        std::fprintf (stderr, "idle: no application at %s\n", application.toRawUTF8());
        return 1;
    }

    juce::ChildProcess xvfb;
    const auto screenName = bench::startScreen (xvfb);
    if (!screenName)
    {
        std::fprintf (stderr, "idle: Xvfb did not start (scripts/install-deps installs it)\n");
        return 1;
    }
    const auto display = *screenName;

    // A window manager frames and focuses the window, as on a desktop.
    platform::ChildProgram windowManager;
    if (!windowManager.start ({"/usr/bin/openbox"}, {"DISPLAY=" + display}))
        std::printf ("idle: openbox is not installed; the window is unmanaged\n");
    juce::Thread::sleep (500);
    if (juce::SystemStats::getEnvironmentVariable ("PULSE_SERVER", {}).isEmpty())
        std::printf ("idle: no PULSE_SERVER; the paused recording may have no sound output open\n");

    struct SceneFigures
    {
        Scene scene;
        const char* title;
        std::vector<double> cores, wakeups, messageThread;
    };
    std::vector<SceneFigures> scenes{{Scene::emptyLibrary, "an empty library", {}, {}, {}},
                                     {Scene::pausedRecording, "a recording played and paused", {}, {}, {}}};
    bool failed = false;
    for (int run = 0; run < runs && !failed; ++run)
    {
        for (auto& figures : scenes)
        {
            const auto root = juce::File::createTempFile ("tarnwick-idle-bench");
            const auto rest = measureRest (application, display, root, figures.scene, seconds);
            root.deleteRecursively();
            if (!rest)
            {
                failed = true;
                break;
            }
            figures.cores.push_back (rest->corePercent);
            figures.wakeups.push_back (rest->wakeupsPerSecond);
            figures.messageThread.push_back (rest->messageThreadPerSecond);
            std::printf ("  run %d, %s: %.2f %% of a core, %.1f wake-ups/s (message thread %.1f/s) over %d s\n",
                         run + 1, figures.title, rest->corePercent, rest->wakeupsPerSecond,
                         rest->messageThreadPerSecond, seconds);
        }
    }
    if (windowManager.isRunning())
        windowManager.kill();
    xvfb.kill();
    if (failed)
    {
        std::fprintf (stderr, "idle: the application did not start and run\n");
        return 1;
    }

    for (const auto& figures : scenes)
    {
        std::printf ("\nAt rest (paused, no job, pointer still) with %s, %d runs:\n", figures.title, runs);
        printSpread ("share of one core", figures.cores, "%  ", "(goal: under 0.5 %)");
        printSpread ("wake-ups, all threads", figures.wakeups, "/s ", "");
        printSpread ("wake-ups, message thread", figures.messageThread, "/s ", "(goal: under 10/s)");
    }
    return 0;
}
