#pragma once

#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnwick::test
{
/** A sound server of one test's own whose one sink plays at the pace this
    object takes its sound, as a sound card does, and which the test can stall:
    nothing is played for a while, and afterwards the sink goes on from where
    it was, with nothing made up for the time lost (a null sink would render
    the missed time at once). The shared test server must never stall for the
    tests beside it. */
class StallingSoundServer
{
public:
    explicit StallingSoundServer (int rate = 16000) : bytesPerSecond (rate * 2 * 2)
    {
        const auto runtime = folder.child ("pulse");
        runtime.createDirectory();
        folder.child ("home").createDirectory();
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
        socket = runtime.getChildFile ("native").getFullPathName();

        std::vector<std::string> arguments{
            "pulseaudio",
            "--daemonize=no",
            "--exit-idle-time=-1",
            "--disallow-exit",
            "--use-pid-file=no",
            "-n",
            "--realtime=no",
            "--high-priority=no",
            "--log-target=stderr",
            "--log-level=0",
            "--load=module-native-protocol-unix socket=" + socket.toStdString() + " auth-anonymous=1",
            "--load=module-pipe-sink sink_name=" + sink.toStdString() +
                " file=" + folder.child ("sink.fifo").getFullPathName().toStdString() +
                " format=s16le rate=" + std::to_string (rate) + " channels=2"};
        std::vector<std::string> variables{"HOME=" + folder.child ("home").getFullPathName().toStdString(),
                                           "XDG_RUNTIME_DIR=" + folder.get().getFullPathName().toStdString(),
                                           "PULSE_RUNTIME_PATH=" + runtime.getFullPathName().toStdString()};

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (text.rfind ("HOME=", 0) != 0 && text.rfind ("XDG_RUNTIME_DIR=", 0) != 0 &&
                text.rfind ("PULSE_", 0) != 0)
                variables.push_back (text);
        }

        pid = spawn (arguments, variables);

        for (int tries = 0; pid > 0 && tries < 100; ++tries)
        {
            if (tool ({"pactl", "info"}))
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        // The sound card: takes the sink's sound in 10 ms steps, in real time.
        if (isRunning())
            card = std::thread (
                [this, path = folder.child ("sink.fifo").getFullPathName().toStdString()]
                {
                    const auto fifo = ::open (path.c_str(), O_RDONLY | O_NONBLOCK);
                    std::vector<char> step ((size_t)bytesPerSecond / 100);
                    auto next = std::chrono::steady_clock::now();

                    while (fifo >= 0 && !stopping)
                    {
                        next += std::chrono::milliseconds (10);
                        std::this_thread::sleep_until (next);

                        if (stalled)
                            continue;

                        for (size_t got = 0; got < step.size();)
                        {
                            const auto n = ::read (fifo, step.data(), step.size() - got);
                            if (n <= 0)
                                break;
                            got += (size_t)n;
                        }
                    }

                    if (fifo >= 0)
                        ::close (fifo);
                });
    }

    ~StallingSoundServer()
    {
        stopping = true;
        if (card.joinable())
            card.join();

        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    StallingSoundServer (const StallingSoundServer&) = delete;
    StallingSoundServer& operator= (const StallingSoundServer&) = delete;

    bool isRunning() const { return pid > 0 && tool ({"pactl", "info"}); }
    juce::String server() const { return "unix:" + socket; }
    const juce::String sink{"tarnwick_stalling"};

    /** The card stops taking sound, or goes on again. */
    void stall (bool shouldStall) { stalled = shouldStall; }

    /** Runs a sound tool (pactl, paplay…) against this server to its end. */
    bool tool (juce::StringArray arguments) const
    {
        arguments.insert (1, "--server=" + server());
        juce::ChildProcess process;
        return process.start (arguments, 0) && process.waitForProcessToFinish (10000) &&
               process.getExitCode() == 0;
    }

    bool play (const juce::File& wav) const
    {
        return tool ({"paplay", "--device=" + sink, wav.getFullPathName()});
    }

private:
    static pid_t spawn (const std::vector<std::string>& arguments, const std::vector<std::string>& variables)
    {
        std::vector<char*> argv, envp;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (const auto& v : variables)
            envp.push_back (const_cast<char*> (v.c_str()));
        envp.push_back (nullptr);

        pid_t child = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto result = posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(),
                                          variables.empty() ? environ : envp.data());
        posix_spawn_file_actions_destroy (&actions);
        return result == 0 ? child : -1;
    }

    TemporaryFolder folder;
    const int bytesPerSecond;
    juce::String socket;
    pid_t pid = -1;
    std::atomic<bool> stalled{false}, stopping{false};
    std::thread card;
};
} // namespace tarnwick::test
