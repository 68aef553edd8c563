#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::platform
{
/** Replaces the target's content with the bytes as one step: they go into a
    new file beside the target, created exclusively under a random name, every
    write and the flush to the disk are checked, and only then is the new file
    renamed over the target. On any failure the new file is removed and the
    target stays exactly as it was.

    Returns an empty text on success, else what went wrong (the system's own
    words). Any thread; writers of one target must not overlap. */
juce::String replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes);
} // namespace tarnwick::platform
