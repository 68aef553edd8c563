#pragma once

#include <functional>

namespace tarnwick::platform
{
/** Turns SIGTERM and SIGINT into a quit request on the message thread, so
    that the program ends in its usual order (saving first) when the session
    or a terminal asks it to.

    The signal handler only writes a byte to a pipe that the message loop
    watches; onQuit runs from the message loop. Install and remove on the
    message thread, after the message manager exists; one at a time. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuit);
    /** Puts the previous handlers back. */
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    std::function<void()> onQuit;
};
} // namespace tarnwick::platform
