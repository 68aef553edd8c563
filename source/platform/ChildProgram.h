#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwick::platform
{
/** A program started with an environment of our choosing, which can be asked
    to end (SIGTERM) and whose exit status and peak memory are read when it
    has ended. The window tests and the start-up benchmark run the
    application this way. Its output goes where ours goes.

    Any one thread. The destructor kills a program still running. */
class ChildProgram
{
public:
    ChildProgram() = default;
    ~ChildProgram();

    /** Starts the program (arguments[0] is its path) with this process's
        environment, each "NAME=value" of `environment` replacing or adding one,
        in the working folder when one is given. */
    bool start (const juce::StringArray& arguments, const juce::StringArray& environment = {},
                const juce::File& workingFolder = {});

    bool isRunning();
    int getProcessId() const noexcept { return processId; }

    /** Asks the program to end, as a session does at log-out. */
    void requestQuit();
    void kill();

    struct Exit
    {
        /** The exit code, or −1 when a signal ended it. */
        int exitCode = -1;
        int signal = 0;
        /** The largest resident memory it was seen to reach while it was
            watched (isRunning and waitForExit look), in bytes: its own, not
            what this process held when it started it. */
        juce::int64 peakResidentBytes = 0;
    };

    /** Waits up to timeoutMs for the program to end; nothing when it still runs. */
    std::optional<Exit> waitForExit (int timeoutMs);

    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;

private:
    bool reap (bool wait);
    void notePeakResidentBytes();

    int processId = 0;
    std::optional<Exit> exit;
    juce::int64 peakSeen = 0;
};
} // namespace tarnwick::platform
