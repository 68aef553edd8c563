#include "platform/ChildProgram.h"

#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    return true;
}

bool ChildProgram::isRunning()
{
    return processId > 0 && !reap (false);
}

void ChildProgram::requestQuit()
{
    if (isRunning())
        ::kill (processId, SIGTERM);
}

void ChildProgram::kill()
{
    if (isRunning())
        ::kill (processId, SIGKILL);
}

std::optional<ChildProgram::Exit> ChildProgram::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax (0, timeoutMs);
    while (!reap (false))
    {
        if (processId <= 0 || juce::Time::getMillisecondCounter() >= end)
            return std::nullopt;
        juce::Thread::sleep (10);
    }
    return exit;
}

bool ChildProgram::reap (bool wait)
{
    if (exit)
        return true;
    if (processId <= 0)
        return false;

    int status = 0;
    rusage usage{};
    const auto result = ::wait4 (processId, &status, wait ? 0 : WNOHANG, &usage);
    if (result != processId)
        return false;

    Exit ended;
    if (WIFEXITED (status))
        ended.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        ended.signal = WTERMSIG (status);
    ended.peakResidentBytes = (juce::int64)usage.ru_maxrss * 1024;
    exit = ended;
    return true;
}
} // namespace tarnwick::platform
