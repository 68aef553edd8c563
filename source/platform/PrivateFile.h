#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::platform
{
/** Creates file as a new, empty file that only its owner may read or write
    (mode 0600). False when it exists already or cannot be created, so two
    callers never share a name. */
bool createPrivateFile (const juce::File& file);

} // namespace tarnwick::platform
