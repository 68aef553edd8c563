#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tarnwick
{
/** Cuts the range from `startSeconds` to `endSeconds` (clamped to the file) out
    of the source into a 24-bit WAV at the destination, with the source's rate
    and channels, 32768 frames at a time. Returns an empty text on success or
    one of "Couldn't open the track's audio.", "The selection is too short to
    make a track from." (under 0.05 s, or given backwards), "Couldn't write the
    new track.", "Couldn't read the track's audio.", or "Cancelled." when
    shouldCancel, asked before every block, answered true. An existing destination
    (such as a name reserved for the job) is overwritten in place; after a
    failure part-way the partial file stays for the caller to discard.

    Pool threads; opens its own reader. */
juce::String writeExcerpt (const juce::File& source, double startSeconds, double endSeconds,
                           const juce::File& destination, const std::function<bool()>& shouldCancel = {});

/** Scales the file so that its loudest sample reaches `targetPeak`, raising it
    by no more than `maxGainDb`, and rewrites it as a 32-bit float WAV through
    a temporary file beside it. Returns the gain applied; 1 when the file was
    silent or within 0.1 dB of the target and was left untouched; 0 on
    failure or when shouldCancel, asked before every block, answered true, with
    the file as it was. Reads the file twice rather than holding it. Pool threads. */
float normalisePeak (const juce::File& file, float targetPeak, float maxGainDb,
                     const std::function<bool()>& shouldCancel = {});
} // namespace tarnwick
