#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::platform
{
/** The current user's own folder for temporary files, on the disk:
    "tarnwick-" + the user id inside the system's temporary folder ($TMPDIR
    when set, else /var/tmp), or when that cannot be had, $XDG_CACHE_HOME (or
    ~/.cache) / "Tarnwick". Never the runtime folder, which desktops keep in
    memory. The folder is made with mode 0700 and used only when it is a real
    folder (not a link), owned by this user and closed to everyone else; when
    the usual places are taken by someone else, a fresh private folder with a
    random name is made once and used for the rest of the run. Returns an
    invalid file only when no private folder can be made at all.

    Any thread. Temporary work (recordings, "Tarnwick Excerpts", decoded
    imports, link downloads) lives below it, so no other user can read it or
    plant files or links in it. */
juce::File privateTemporaryFolder();

/** For small files that only live while the program runs (the second-launch
    socket): "tarnwick" inside $XDG_RUNTIME_DIR when that is a private folder
    of this user, else privateTemporaryFolder(). Any thread. */
juce::File privateRuntimeFolder();

/** Creates the file, empty, only when nothing at all (not even a dangling
    link) exists at its path; true when this call created it. Two callers
    racing for one name never both succeed. */
bool createFileExclusively (const juce::File& file);

/** Reserves a new file in the folder and returns it: stem + suffix, or when
    that is taken the first free numbered variant (stem + "2" + suffix, …, with
    "_" before the number when the stem ends in a digit), created empty and
    exclusively, so a second job choosing at the same moment gets another
    name. An invalid file when the folder cannot be written. */
juce::File reserveNonexistentChildFile (const juce::File& folder, const juce::String& stem,
                                        const juce::String& suffix);
} // namespace tarnwick::platform
