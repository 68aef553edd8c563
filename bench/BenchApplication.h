#pragma once

// What the benchmarks that start the built application share: where it is,
// and a screen of their own to start it on.

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwick::bench
{
/** The application named by the argument at index, else the one built
    beside this benchmark. */
inline juce::String applicationPath (int argc, char** argv, int index)
{
    if (argc > index)
        return argv[index];
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("Tarnwick")
        .getFullPathName();
}

/** Starts Xvfb on a free display and gives its name; nothing when it did not start. */
inline std::optional<juce::String> startScreen (juce::ChildProcess& xvfb)
{
    if (!xvfb.start ({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                     juce::ChildProcess::wantStdOut))
        return std::nullopt;
    char number[32] = {};
    xvfb.readProcessOutput (number, sizeof (number) - 1);
    return ":" + juce::String (number).trim();
}
} // namespace tarnwick::bench
