#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::platform
{
/** How a child process ended. */
struct ProcessExit
{
    /** It returned from main or called exit; exitCode holds its code. */
    bool exited = false;
    int exitCode = -1;
    /** The signal that ended it, or 0. */
    int signal = 0;
};

/** One child process, started with posix_spawn.

    The child gets standard input from /dev/null and, when its output is captured,
    one pipe for both standard output and standard error; otherwise those go to
    /dev/null as well. It runs in a process group of its own (or a session of its
    own), so that ending it also ends whatever it started. It inherits no other
    descriptor of ours and no blocked or ignored signal.

    The object belongs to one thread at a time. Destroying it while the child still
    runs ends the child's group (unless it was detached) and reaps the child, so no
    process outlives its owner by accident. */
class Subprocess
{
public:
    struct Options
    {
        /** The program first (a path, or a bare name looked up in the child's own
            PATH, absolute entries only), then its arguments, each passed as it stands. */
        juce::StringArray arguments;
        /** Variables set or replaced in the child's copy of our environment. */
        std::vector<std::pair<juce::String, juce::String>> environment;
        /** The environment that copy is made from ("NAME=value" texts), when not
            ours as it is at the start: a thread that starts a program for
            another takes it on that thread (currentEnvironment), since the
            environment may change while it runs. */
        std::optional<std::vector<std::string>> inheritedEnvironment;
        /** Standard output and standard error into the pipe that read() drains. */
        bool captureOutput = true;
        /** A session of its own rather than only a process group (programs that
            should outlive us, such as a browser). */
        bool newSession = false;
    };

    /** Starts the program. On failure returns null and sets error to the errno of
        the failed start (ENOENT for a missing program, ENOEXEC for a file that is
        no program, EACCES, …); the program's own exec errors are reported too. */
    static std::unique_ptr<Subprocess> start (const Options& options, int& error);

    ~Subprocess();

    /** Waits up to waitMs for output and appends what has arrived to bytes. Returns
        false once the pipe is closed at the far end and drained (or nothing is captured). */
    bool read (std::string& bytes, int waitMs);

    /** True while the child has not ended. Does not reap it, so its process group
        stays ours to signal. */
    bool isRunning();

    /** Ends the child's whole group: SIGTERM, then SIGKILL for whatever is left
        after graceMs. Returns once the child has ended. */
    void endGroup (int graceMs);

    /** Blocks until the child ends; kills what is left of its group and reaps it. */
    ProcessExit wait();

    /** Blocks until the child ends and reaps it, leaving alone whatever it started
        (a browser that an opener hands the link to). */
    ProcessExit waitForOwnEnd();

    /** Lets the child run on by itself, neither ended nor reaped: for a program
        that is to outlive us, when we are about to exit and the system reaps it. */
    void abandon();

    int processId() const noexcept { return pid; }

private:
    Subprocess (int processId, int outputDescriptor);
    bool pollExit (bool block);
    void reap();

    int pid = -1;
    int outputFd = -1;
    bool ended = false;
    bool reaped = false;
    ProcessExit exit;

    JUCE_DECLARE_NON_COPYABLE (Subprocess)
};

/** Our environment as it is now, as "NAME=value" texts. */
std::vector<std::string> currentEnvironment();

/** The first executable regular file called name in the colon-separated search
    path, taking absolute entries only; empty when there is none. A name with a "/"
    is returned as it is. */
juce::String findProgramOnPath (const juce::String& name, const juce::String& searchPath);

/** A regular file (links followed) that this user may run. */
bool isExecutableFile (const juce::String& path);

/** The symbolic name of an errno value ("ENOENT"), or its number as text. */
juce::String errorName (int error);

/** The short name of a signal ("KILL"), or its number as text. */
juce::String signalName (int signal);
} // namespace tarnwick::platform
