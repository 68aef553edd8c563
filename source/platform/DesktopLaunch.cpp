#include "platform/DesktopLaunch.h"

#include "platform/Subprocess.h"

#include <string>
#include <thread>

namespace tarnwick::platform
{
namespace
{
using Command = std::vector<std::string>;

/** Runs the program in a session of its own with its standard streams on
    /dev/null, waits for it (not for what it started) and tells whether it
    exited with status 0. */
bool runSucceeded (const Command& command)
{
    Subprocess::Options options;
    for (const auto& argument : command)
        options.arguments.add (juce::String::fromUTF8 (argument.c_str()));
    options.captureOutput = false;
    options.newSession = true;

    int error = 0;
    auto process = Subprocess::start (options, error);

    if (process == nullptr)
        return false;

    const auto exit = process->waitForOwnEnd();
    return exit.exited && exit.exitCode == 0;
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
                if (runSucceeded (command))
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
