// The application at rest: started on an Xvfb display of the benchmark's own
// with an empty library, left paused with no job and the pointer still, and
// watched through /proc for a while. Prints the share of one core it used and
// how often its threads woke (context switches), the message thread's apart,
// for each run and the min / median over the runs.
// Usage: build/bench/idle [runs] [seconds] [path of Tarnwick]

#include "BenchApplication.h"
#include "platform/ChildProgram.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <optional>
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

std::optional<Rest> measureRest (const juce::String& application, const juce::String& display,
                                 const juce::File& root, int seconds)
{
    platform::ChildProgram program;
    if (!program.start ({application}, {"DISPLAY=" + display, "TARNWICK_LIBRARY_ROOT=" + root.getFullPathName(),
                                        "HOME=" + root.getFullPathName(),
                                        "XDG_CONFIG_HOME=" + root.getChildFile ("config").getFullPathName(),
                                        "XDG_DATA_HOME=" + root.getChildFile ("data").getFullPathName()}))
        return std::nullopt;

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

    std::vector<double> cores, wakeups, messageThread;
    bool failed = false;
    for (int run = 0; run < runs && !failed; ++run)
    {
        const auto root = juce::File::createTempFile ("tarnwick-idle-bench");
        const auto rest = measureRest (application, display, root, seconds);
        root.deleteRecursively();
        if (!rest)
        {
            failed = true;
            break;
        }
        cores.push_back (rest->corePercent);
        wakeups.push_back (rest->wakeupsPerSecond);
        messageThread.push_back (rest->messageThreadPerSecond);
        std::printf ("  run %d: %.2f %% of a core, %.1f wake-ups/s (message thread %.1f/s) over %d s\n", run + 1,
                     rest->corePercent, rest->wakeupsPerSecond, rest->messageThreadPerSecond, seconds);
    }
    xvfb.kill();
    if (failed)
    {
        std::fprintf (stderr, "idle: the application did not start and run\n");
        return 1;
    }

    std::printf ("\nAt rest (paused, no job, pointer still), %d runs:\n", runs);
    printSpread ("share of one core", cores, "%  ", "(goal: under 0.5 %)");
    printSpread ("wake-ups, all threads", wakeups, "/s ", "");
    printSpread ("wake-ups, message thread", messageThread, "/s ", "(goal: under 10/s)");
    return 0;
}
