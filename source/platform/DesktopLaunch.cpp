#include "platform/DesktopLaunch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tarnwick::platform
{
namespace
{
using Command = std::vector<std::string>;

/** Starts the program with its standard streams on /dev/null, no descriptor of
    ours beyond them, default signal handling and a session of its own, so it
    outlives us without holding our terminal or files. -1 when it did not start. */
pid_t spawnDetached (const Command& command)
{
    if (command.empty() || command.front().empty())
        return -1;

    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setflags (&attributes,
                              POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const auto result = posix_spawnp (&pid, argv.front(), &actions, &attributes, argv.data(), environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

/** Waits for the child and tells whether it exited with status 0. */
bool reapSucceeded (pid_t pid)
{
    int status = 0;

    for (;;)
    {
        if (waitpid (pid, &status, 0) == pid)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;

        if (errno == EINTR)
            continue;

        // With SIGCHLD ignored the system reaps the child itself; it did run.
        return errno == ECHILD;
    }
}

Command toCommand (const juce::StringArray& arguments)
{
    Command command;
    for (const auto& argument : arguments)
        command.emplace_back (argument.toStdString());
    return command;
}

bool isUnreserved (unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}
} // namespace

juce::String fileUri (const juce::File& file)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";

    for (const auto c : file.getFullPathName().toStdString())
    {
        const auto byte = (unsigned char)c;

        if (isUnreserved (byte))
        {
            uri += c;
        }
        else
        {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 15];
        }
    }

    return juce::String (uri);
}

void runFirstThatSucceeds (std::vector<juce::StringArray> commands, std::function<void (bool)> onFinished)
{
    std::vector<Command> plain;
    for (const auto& command : commands)
        plain.push_back (toCommand (command));

    std::thread (
        [plain = std::move (plain), onFinished = std::move (onFinished)]
        {
            bool succeeded = false;

            for (const auto& command : plain)
            {
                const auto pid = spawnDetached (command);
                if (pid > 0 && reapSucceeded (pid))
                {
                    succeeded = true;
                    break;
                }
            }

            if (onFinished)
                onFinished (succeeded);
        })
        .detach();
}

void revealInFileManager (const juce::File& file)
{
    if (file == juce::File())
        return;

    runFirstThatSucceeds ({{"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                            "--object-path", "/org/freedesktop/FileManager1", "--method",
                            "org.freedesktop.FileManager1.ShowItems", "['" + fileUri (file) + "']", ""},
                           {"xdg-open", file.getParentDirectory().getFullPathName()}});
}

bool openWithDefaultApplication (const juce::String& linkOrPath)
{
    if (linkOrPath.isEmpty() || linkOrPath.startsWithChar ('-'))
        return false;

    runFirstThatSucceeds ({{"xdg-open", linkOrPath}, {"x-www-browser", linkOrPath}});
    return true;
}
} // namespace tarnwick::platform
