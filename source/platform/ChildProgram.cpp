/*
 * Spawns one program and follows it to its end by polling. Once start has set processId,
 * isRunning, the signal calls, waitForExit and the destructor all rely on reap, which collects the
 * exit status once and keeps it in exit. While the program lives, isRunning also samples its
 * memory into peakSeen, which reap copies into the result. processId is not cleared afterwards, so
 * an object starts one program at most.
 */
#include "platform/ChildProgram.h"

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace tarnwick::platform
{
ChildProgram::~ChildProgram()
{
    if (processId > 0 && !exit)
    {
        kill();
        reap (true);
    }
}

bool ChildProgram::start (const juce::StringArray& arguments, const juce::StringArray& environment,
                          const juce::File& workingFolder)
{
    if (arguments.isEmpty() || processId > 0)
        return false;

    std::map<std::string, std::string> variables;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        // Keyed by the part before '=', so a later entry replaces an earlier one: an inherited
        // LANG=C and a given LANG=de leave only LANG=de.
        variables[text.substr (0, text.find ('='))] = text;
    }
    for (const auto& entry : environment)
    {
        const std::string text (entry.toRawUTF8());
        variables[text.substr (0, text.find ('='))] = text;
    }

    std::vector<std::string> argumentTexts;
    for (const auto& argument : arguments)
        argumentTexts.emplace_back (argument.toRawUTF8());

    // These point into the strings above, which must not be added to or moved before the spawn.
    std::vector<char*> argv, envp;
    for (auto& text : argumentTexts)
        argv.push_back (text.data());
    argv.push_back (nullptr);
    for (auto& [name, text] : variables)
        envp.push_back (text.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    const std::string folder (workingFolder.getFullPathName().toRawUTF8());
    if (workingFolder != juce::File())
        ::posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());

    pid_t child = 0;
    const auto started = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    ::posix_spawn_file_actions_destroy (&actions);
    if (!started)
        return false;

    processId = child;
    exit.reset();
    peakSeen = 0;
    return true;
}

bool ChildProgram::isRunning()
{
    if (processId <= 0 || reap (false))
        return false;
    notePeakResidentBytes();
    return true;
}

void ChildProgram::notePeakResidentBytes()
{
    // The kernel's own high-water mark of the program's memory since its exec;
    // wait4's ru_maxrss would also count what this process held when it spawned it.
    std::ifstream status ("/proc/" + std::to_string (processId) + "/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
        {
            // The figure is in kB: a line with 2048 gives 2048 * 1024 = 2097152 bytes.
            peakSeen = std::max (peakSeen, (juce::int64)std::atoll (line.c_str() + 6) * 1024);
            return;
        }
}

void ChildProgram::requestQuit()
{
    if (isRunning())
        ::kill (processId, SIGTERM);
}

void ChildProgram::kill()
{
    // isRunning reaps an ended child first, so no signal goes to a number the system may have
    // given to another process; until it is reaped, the child keeps its number.
    if (isRunning())
        ::kill (processId, SIGKILL);
}

std::optional<ChildProgram::Exit> ChildProgram::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax (0, timeoutMs);
    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return std::nullopt;
        juce::Thread::sleep (2);
    }
    // isRunning is also false when nothing was ever started.
    if (processId <= 0)
        return std::nullopt;
    return exit;
}

bool ChildProgram::reap (bool wait)
{
    // Once collected, the child is gone, and waitpid must not be asked about its number again.
    if (exit)
        return true;
    if (processId <= 0)
        return false;

    int status = 0;
    const auto result = ::waitpid (processId, &status, wait ? 0 : WNOHANG);
    if (result != processId)
        return false;

    Exit ended;
    if (WIFEXITED (status))
        ended.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        ended.signal = WTERMSIG (status);
    ended.peakResidentBytes = peakSeen;
    exit = ended;
    return true;
}
} // namespace tarnwick::platform
