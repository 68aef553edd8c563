#include "platform/DesktopLaunch.h"

#include "platform/Subprocess.h"

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace tarnwick::platform
{
namespace
{
using Command = std::vector<std::string>;

/** Owns the threads that wait for launched programs, so that none outlives
    the process's own objects: each launch first joins those that have
    finished, and at shut-down the rest stop waiting, leaving their programs
    (a browser, which may run for hours) to run on, and are joined. */
class LaunchThreads
{
public:
    static LaunchThreads& instance()
    {
        static LaunchThreads threads;
        return threads;
    }

    ~LaunchThreads()
    {
        std::list<Waiter> remaining;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            shuttingDown = true;
            remaining.swap (waiters);
        }

        for (auto& waiter : remaining)
            waiter.thread.join();
    }

    bool isShuttingDown() const noexcept { return shuttingDown.load(); }

    void start (std::function<void()> job)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto waiter = waiters.begin(); waiter != waiters.end();)
        {
            if (waiter->finished.load())
            {
                waiter->thread.join();
                waiter = waiters.erase (waiter);
            }
            else
            {
                ++waiter;
            }
        }

        auto& waiter = waiters.emplace_back();
        waiter.thread = std::thread (
            [job = std::move (job), &finished = waiter.finished]
            {
                job();
                finished = true;
            });
    }

private:
    LaunchThreads() = default;

    struct Waiter
    {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    std::mutex mutex;
    std::list<Waiter> waiters; // a list: each thread holds on to its own flag
    std::atomic<bool> shuttingDown{false};
};

/** Runs the program in a session of its own with its standard streams on
    /dev/null and the environment given, waits for it (not for what it
    started) and tells whether it exited with status 0. */
bool runSucceeded (const Command& command, const std::vector<std::string>& environment)
{
    Subprocess::Options options;
    for (const auto& argument : command)
        options.arguments.add (juce::String::fromUTF8 (argument.c_str()));
    options.inheritedEnvironment = environment;
    options.captureOutput = false;
    options.newSession = true;

    int error = 0;
    auto process = Subprocess::start (options, error);

    if (process == nullptr)
        return false;

    while (process->isRunning())
    {
        if (LaunchThreads::instance().isShuttingDown())
        {
            process->abandon();
            return false;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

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

    // Taken here: the caller's thread may change the environment while the
    // programs start.
    LaunchThreads::instance().start (
        [plain = std::move (plain), environment = currentEnvironment(), onFinished = std::move (onFinished)]
        {
            bool succeeded = false;

            for (const auto& command : plain)
            {
                if (runSucceeded (command, environment))
                {
                    succeeded = true;
                    break;
                }

                // What the caller would be told about may be gone already.
                if (LaunchThreads::instance().isShuttingDown())
                    return;
            }

            if (onFinished)
                onFinished (succeeded);
        });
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
