#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick
{
/** Where the library lives, and the rules for names inside its folders.
    Any thread; they read the environment and the file system only. */

/** "$XDG_DATA_HOME/Tarnwick", or "~/.local/share/Tarnwick" when that variable
    is unset, empty or not an absolute path. Nothing is created. */
juce::File defaultLibraryRootFolder();

/** The folder named by TARNWICK_LIBRARY_ROOT when it is set and not empty (a
    relative value is taken from the working folder), else the default root. */
juce::File libraryRootFolder();

/** When the root does not exist yet, renames a folder "Brackfen" beside it (the
    library of the program's former name) to the root. Nothing is merged or
    copied; a failed rename is ignored. */
void takeOverFormerLibraryFolder (juce::File& root);

/** True for a name that stays inside the folder it is joined to: not empty, not
    "." or "..", holding neither "/" nor "\\". Names read from the library file
    are checked with it before any file is touched. */
bool isPlainFileName (const juce::String& name);

/** folder / name, taken literally (no "~" expansion, no "." handling); an
    empty File when the name is not a plain file name. */
juce::File childFileNamed (const juce::File& folder, const juce::String& name);

/** The name with every byte sequence that is not valid UTF-8 replaced by
    U+FFFD, so that the name can be written into the library file. */
juce::String withValidUtf8 (const juce::String& name);

} // namespace tarnwick
