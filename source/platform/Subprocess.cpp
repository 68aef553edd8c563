/*
 * Starts a program with posix_spawn as leader of its own process group, reads its output through a
 * non-blocking pipe and collects how it ended. The end is handled in two stages: pollExit records
 * the status but leaves the child a zombie, and reap then releases it. Between the two the process
 * id cannot be reused, so the whole group can still be signalled. The flag ended means the outcome
 * has been settled, and reaped means that the id must no longer be signalled or waited for.
 */
#include "platform/Subprocess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarnwick::platform
{
namespace
{

/** The inherited environment with the given variables set or replaced, as
    "NAME=value" texts. */
std::vector<std::string> childEnvironment (const std::vector<std::string>& inherited,
                                           const std::vector<std::pair<juce::String, juce::String>>& changes)
{
    std::vector<std::string> entries;

    for (const auto& text : inherited)
    {
        // An entry without "=" counts as a name in full, since substr then takes the whole text.
        const auto name = text.substr (0, text.find ('='));
        bool replaced = false;

        for (const auto& change : changes)
            replaced = replaced || name == change.first.toStdString();

        if (!replaced)
            entries.push_back (text);
    }

    for (const auto& change : changes)
        entries.push_back (change.first.toStdString() + "=" + change.second.toStdString());

    return entries;
}

// The program is looked up on the PATH the child will get, so a changed PATH wins over the
// inherited one. With neither, the result is empty and only a name containing a slash can be
// started.
juce::String searchPathOf (const std::vector<std::string>& inherited,
                           const std::vector<std::pair<juce::String, juce::String>>& changes)
{
    for (const auto& change : changes)
        if (change.first == "PATH")
            return change.second;

    for (const auto& text : inherited)
        if (text.rfind ("PATH=", 0) == 0)
            return juce::String::fromUTF8 (text.c_str() + 5);

    return {};
}

/** posix_spawn's attributes and file actions, released however the start ends. */
struct SpawnSetup
{
    SpawnSetup()
    {
        posix_spawnattr_init (&attributes);
        posix_spawn_file_actions_init (&actions);
    }

    ~SpawnSetup()
    {
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
};

// Resetting to -1 makes a second call do nothing; closing the same number twice could hit a
// descriptor opened in between.
void closeDescriptor (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}
} // namespace

//==============================================================================
std::unique_ptr<Subprocess> Subprocess::start (const Options& options, int& error)
{
    error = 0;

    if (options.arguments.isEmpty() || options.arguments[0].isEmpty())
    {
        error = ENOENT;
        return nullptr;
    }

    const auto inherited = options.inheritedEnvironment ? *options.inheritedEnvironment : currentEnvironment();
    const auto program = findProgramOnPath (options.arguments[0], searchPathOf (inherited, options.environment));

    if (program.isEmpty())
    {
        error = ENOENT;
        return nullptr;
    }

    int pipeEnds[2] = {-1, -1};

    // Close-on-exec keeps the pipe out of processes that other threads start meanwhile; a stray
    // copy of the write end would keep read from ever seeing the end.
    if (options.captureOutput && ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
    {
        error = errno;
        return nullptr;
    }

    SpawnSetup setup;

    // Whatever a thread of ours blocks or ignores must not carry over into the tool.
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault (&setup.attributes, &allSignals);

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;

    // Either branch makes the child's group id equal to its process id, which every kill (-pid)
    // here relies on. A new session also detaches it from the controlling terminal.
    if (options.newSession)
        flags |= POSIX_SPAWN_SETSID;
    else
    {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup (&setup.attributes, 0);
    }

    // posix_spawn heeds only the attributes named in these flags, so a setting above without its
    // flag would have no effect.
    posix_spawnattr_setflags (&setup.attributes, flags);

    // File actions run in the order they are added. Input from /dev/null gives the child an
    // immediate end of file instead of our own input.
    posix_spawn_file_actions_addopen (&setup.actions, 0, "/dev/null", O_RDONLY, 0);

    if (options.captureOutput)
    {
        // Output and errors share one pipe, so they arrive interleaved. The duplicates do not
        // inherit close-on-exec and thus survive the exec; they must be made before the
        // descriptors from 3 up are closed.
        posix_spawn_file_actions_adddup2 (&setup.actions, pipeEnds[1], 1);
        posix_spawn_file_actions_adddup2 (&setup.actions, pipeEnds[1], 2);
    }
    else
    {
        posix_spawn_file_actions_addopen (&setup.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&setup.actions, 1, 2);
    }

    // Descriptors that the framework or a library opened without close-on-exec stay ours.
    posix_spawn_file_actions_addclosefrom_np (&setup.actions, 3);

    std::vector<std::string> argumentTexts;
    argumentTexts.push_back (program.toStdString());

    for (int i = 1; i < options.arguments.size(); ++i)
        argumentTexts.push_back (options.arguments[i].toStdString());

    // These pointers lead into the strings themselves, so argumentTexts must be complete by now:
    // growing it later could move the texts.
    std::vector<char*> argv;
    for (auto& text : argumentTexts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    auto environmentTexts = childEnvironment (inherited, options.environment);
    std::vector<char*> envp;
    for (auto& text : environmentTexts)
        envp.push_back (text.data());
    envp.push_back (nullptr);

    pid_t child = -1;
    const auto result =
        posix_spawn (&child, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());

    // While we held a write end ourselves, the pipe would never report its end, even after the
    // child had gone.
    closeDescriptor (pipeEnds[1]);

    // posix_spawn returns the error number directly instead of setting errno.
    if (result != 0)
    {
        closeDescriptor (pipeEnds[0]);
        error = result;
        return nullptr;
    }

    // Only our end becomes non-blocking, which lets read drain the pipe and stop; the child's
    // writes still wait when the pipe is full.
    if (pipeEnds[0] >= 0)
        ::fcntl (pipeEnds[0], F_SETFL, ::fcntl (pipeEnds[0], F_GETFL) | O_NONBLOCK);

    return std::unique_ptr<Subprocess> (new Subprocess (child, pipeEnds[0]));
}

Subprocess::Subprocess (int processId, int outputDescriptor) : pid (processId), outputFd (outputDescriptor)
{
}

Subprocess::~Subprocess()
{
    if (!reaped && pid > 0)
    {
        // The group id stays reserved until the child is reaped, so this reaches
        // only the child and what it started.
        ::kill (-pid, SIGKILL);
        reap();
    }

    closeDescriptor (outputFd);
}

// Appends whatever has arrived and returns whether more may follow. True with nothing appended
// means the wait ran out or was interrupted; false means there is no pipe or it has ended.
bool Subprocess::read (std::string& bytes, int waitMs)
{
    if (outputFd < 0)
    {
        // Sleeping here keeps a caller that loops on read from spinning once there is no output to
        // wait for.
        if (waitMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
        return false;
    }

    pollfd request{outputFd, POLLIN, 0};
    // A negative timeout would make poll wait forever, so it is raised to 0.
    const auto ready = ::poll (&request, 1, juce::jmax (0, waitMs));

    if (ready < 0)
        return errno == EINTR;

    if (ready == 0)
        return true;

    char buffer[65536];

    for (;;)
    {
        const auto count = ::read (outputFd, buffer, sizeof (buffer));

        if (count > 0)
        {
            bytes.append (buffer, (size_t)count);
            continue;
        }

        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;

        // The end of the pipe, or an error that no later read would cure.
        closeDescriptor (outputFd);
        return false;
    }
}

// Returns whether the child has ended, waiting for that if block is set. WNOWAIT leaves the child
// unreaped, and once the end is known later calls return at once.
bool Subprocess::pollExit (bool block)
{
    if (ended)
        return true;

    siginfo_t info{};

    for (;;)
    {
        const auto result = ::waitid (P_PID, (id_t)pid, &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));

        if (result == 0)
            break;

        if (errno == EINTR)
            continue;

        // Not ours any more (reaped elsewhere): nothing left to wait for.
        ended = true;
        return true;
    }

    // With WNOHANG, waitid also succeeds when the child still runs; the process id left at zero
    // tells the two apart.
    if (info.si_pid == 0)
        return false;

    ended = true;

    // si_status holds the exit code after a normal exit and the signal number otherwise: exit (3)
    // gives exitCode 3, a SIGKILL gives signal 9.
    if (info.si_code == CLD_EXITED)
    {
        exit.exited = true;
        exit.exitCode = info.si_status;
    }
    else
    {
        exit.signal = info.si_status;
    }

    return true;
}

bool Subprocess::isRunning()
{
    return !pollExit (false);
}

// Asks the group to end, checks on the child every 10 ms for up to graceMs, then kills what is
// left. The SIGKILL is sent even if the child ended in time, since others in its group may not
// have. The child stays unreaped until wait, waitForOwnEnd or the destructor.
void Subprocess::endGroup (int graceMs)
{
    if (reaped)
        return;

    ::kill (-pid, SIGTERM);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + graceMs;

    while (!pollExit (false) && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    ::kill (-pid, SIGKILL);
    pollExit (true);
}

ProcessExit Subprocess::wait()
{
    if (!reaped)
    {
        // The order matters: the group is killed after the child's own end but before reap, while
        // its id is still reserved.
        pollExit (true);
        // Anything the child left running in its group goes with it.
        ::kill (-pid, SIGKILL);
        reap();
    }

    return exit;
}

// Unlike wait, this signals nobody, so processes the child started may outlive it.
ProcessExit Subprocess::waitForOwnEnd()
{
    if (!reaped)
        reap();

    return exit;
}

// Marking the child as reaped without waiting makes the destructor and the other methods leave it
// alone, so it runs on. With the read end closed, it can no longer deliver output to us.
void Subprocess::abandon()
{
    reaped = true;
    closeDescriptor (outputFd);
}

void Subprocess::reap()
{
    int status = 0;

    while (::waitpid (pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            break;
    }

    // A status already recorded by pollExit is kept. Otherwise it is decoded here: a child ended
    // by SIGTERM gives exited false, exitCode -1 and signal 15.
    if (!ended)
    {
        ended = true;
        exit.exited = WIFEXITED (status);
        exit.exitCode = exit.exited ? WEXITSTATUS (status) : -1;
        exit.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    }

    reaped = true;
}

//==============================================================================
std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> entries;

    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back (*entry);

    return entries;
}

juce::String findProgramOnPath (const juce::String& name, const juce::String& searchPath)
{
    // A name with a slash is returned unchecked; if no such file exists, posix_spawn reports it.
    if (name.containsChar ('/'))
        return name;

    for (const auto& entry : juce::StringArray::fromTokens (searchPath, ":", ""))
    {
        // Relative and empty entries are skipped, so a lookup never depends on the current folder.
        if (!entry.startsWithChar ('/'))
            continue;

        // Trimming avoids a doubled slash: "/usr/bin/" and "ls" give "/usr/bin/ls", and "/" gives
        // "/ls".
        const auto candidate = entry.trimCharactersAtEnd ("/") + "/" + name;

        if (isExecutableFile (candidate))
            return candidate;
    }

    return {};
}

bool isExecutableFile (const juce::String& path)
{
    struct stat info
    {
    };

    // Folders can pass the X_OK test too, where it means permission to search them, hence the
    // check for a regular file.
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) &&
           ::access (path.toRawUTF8(), X_OK) == 0;
}

juce::String errorName (int error)
{
    // Gives "ENOENT" for that error, and the plain number when the C library knows no name.
    if (const char* name = ::strerrorname_np (error); name != nullptr)
        return name;

    return juce::String (error);
}

juce::String signalName (int signal)
{
    // The abbreviation comes without its prefix, so SIGKILL gives "KILL".
    if (const char* name = ::sigabbrev_np (signal); name != nullptr)
        return name;

    return juce::String (signal);
}
} // namespace tarnwick::platform
