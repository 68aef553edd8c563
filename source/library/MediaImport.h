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

/** Decodes the first audio stream of a compressed audio or video file into a
    32-bit float WAV (so that peaks over full scale, which AAC makes, are kept)
    with the stream's own sample rate and channel count, in the
    folder (made when missing), named after the source (stem + ".wav", or the
    first free numbered variant, reserved at once so that two jobs never share
    one file). Returns an empty text with `outputPath` set to the WAV, or a
    message for the user with `outputPath` untouched and no file left behind:
    "Couldn't read the audio in NAME.", "NAME has no sound to import.",
    "Couldn't write the imported audio.", or "Cancelled." when `progress`
    returned false.

    Frame 0 of the WAV is the start of the container's timeline, so the sound
    of a video lines up with its pictures (see platform/AudioDecoder.h).
    Damage the decoder cannot get past ends the WAV there; readToTheEnd, when
    given, then says false, and the sound before it is kept.
    Blocks the calling pool thread until done; holds one decoded piece in
    memory at a time. */
juce::String decodeToWav (const juce::String& sourcePath, const juce::File& destinationFolder,
                          juce::String& outputPath, const ProgressCallback& progress = {},
                          bool* readToTheEnd = nullptr);

/** True when the path's extension (after the last "." that follows the last
    "/"), in lower case, is mp4, mov, m4v or wmv. */
bool isVideoFile (const juce::String& path);

} // namespace tarnwick
