#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwick
{
/** Mends the lengths in the header of a RIFF WAV whose writing was cut short
    (a full disk, a crash): the "data" chunk is made to end at the last whole
    frame the file holds, or at `framesKnown` frames when fewer, and the RIFF
    size follows it; bytes after that end (a part frame) are cut off. Only the
    header's size fields are written, in place, so this works on a full disk.
    Returns the frames the file now holds, or nothing when the file is not a
    WAV this can read or could not be written. Any thread. */
std::optional<juce::int64> repairWavLengths (const juce::File& file,
                                             std::optional<juce::int64> framesKnown = std::nullopt);

} // namespace tarnwick
