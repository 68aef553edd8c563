/*
 * Carries SIGTERM and SIGINT from the signal handler through a pipe to a callback on the message
 * loop. The pipe and the previous handlers are globals, because a signal handler receives no
 * object, so a second instance would overwrite them.
 */
#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::platform
{
namespace
{
int quitPipe[2] = {-1, -1};
struct sigaction previousTerm, previousInt;

void writeQuitByte (int)
{
    // The handler may interrupt code that is about to read errno, so write must not leave its own
    // value there.
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write (quitPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onQuit (std::move (callback))
{
    if (::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        quitPipe[0] = quitPipe[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (quitPipe[0],
                                              [this] (int descriptor)
                                              {
                                                  char bytes[16];
                                                  // Empties the pipe, so several signals that came
                                                  // together lead to one call; the non-blocking read
                                                  // ends the loop.
                                                  while (::read (descriptor, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }
                                                  if (onQuit)
                                                      onQuit();
                                              });

    struct sigaction action
    {
    };
    action.sa_handler = writeQuitByte;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, &previousTerm);
    ::sigaction (SIGINT, &action, &previousInt);
}

QuitSignals::~QuitSignals()
{
    if (quitPipe[0] < 0)
        return;

    ::sigaction (SIGTERM, &previousTerm, nullptr);
    ::sigaction (SIGINT, &previousInt, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
    ::close (quitPipe[0]);
    ::close (quitPipe[1]);
    quitPipe[0] = quitPipe[1] = -1;
}
} // namespace tarnwick::platform
