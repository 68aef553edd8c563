#pragma once

#include "library/Progress.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwick
{
/** Expands dropped or chosen paths into the files to import, in order: a file
    is taken as it is (whatever its extension), a folder gives every supported
    audio file below it at any depth, hidden ones included, sorted by full path.
    Empty and missing paths are dropped; a relative path is taken from the
    working folder. A folder reached a second time through a symbolic link is
    not searched again, so link cycles end.

    Runs on a pool thread. `progress` is asked after every entry; when it
    returns false the walk stops at once and the result is empty. */
std::vector<juce::String> collectFiles (const std::vector<juce::String>& paths,
                                        const ProgressCallback& progress = {});

/** True when the path's extension (after the last "." that follows the last
    "/"), in lower case, is mp4, mov, m4v or wmv. */
bool isVideoFile (const juce::String& path);

} // namespace tarnwick
