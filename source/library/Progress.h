#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tarnwick
{
/** Handed to a long operation, which calls it now and then with the fraction
    done (0 to 1). Returning false asks the operation to stop as soon as it can;
    the operation then reports that it was cancelled. An empty function means
    the caller wants neither progress nor a way to cancel. */
using ProgressCallback = std::function<bool (double fraction)>;

/** As ProgressCallback, with a status line. A negative fraction means the
    status has no measurable progress. */
using StatusProgressCallback = std::function<bool (double fraction, const juce::String& status)>;

/** True unless the callback exists and asks to stop. */
inline bool keepGoing (const ProgressCallback& progress, double fraction)
{
    return !progress || progress (fraction);
}
} // namespace tarnwick
