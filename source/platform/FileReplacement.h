#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tarnwick::platform
{
/** Replaces the target's content with the bytes as one step: they go into a
    new file beside the target, created exclusively under a random name, every
    write and the flush to the disk are checked, and only then is the new file
    renamed over the target and the folder flushed too, so the rename itself
    survives a power cut. On any failure the new file is removed and the target
    stays exactly as it was.

    The replaced file keeps the target's permission bits; a file made new gets
    newFilePermissions (by default readable by the user alone, as the library's
    files hold the user's own data). A target that is a symbolic link stays a
    link: the file it leads to is replaced.

    Returns an empty text on success, else what went wrong (the system's own
    words). Any thread; writers of one target must not overlap. */
juce::String replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes,
                                    int newFilePermissions = 0600);

/** The same for content made piece by piece: write gets a stream onto the new
    file (unbuffered, so every failure shows; it may seek back, as a WAV writer
    does to finish its header) and returns false to give up. The target is
    replaced only when write returned true and every write to the stream
    succeeded. */
juce::String replaceFileAtomically (const juce::File& target,
                                    const std::function<bool (juce::OutputStream&)>& write,
                                    int newFilePermissions = 0600);

/** Deletes the new files that replacements cut off (a kill, a power cut) left
    in the folder: those named as replaceFileAtomically names them, the
    target's name, ".tmp-" and hexadecimal digits; only the given target's when
    one is named. The targets themselves are whole, so nothing is lost. */
void removeUnfinishedReplacements (const juce::File& folder, const juce::String& targetName = {});
} // namespace tarnwick::platform
