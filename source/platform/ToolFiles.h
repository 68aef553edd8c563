#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::platform
{
/** Makes the folder and its parents when missing and closes the folder itself to
    everyone but this user (mode 0700). True when it is then a real folder (not a
    link) owned by this user with that mode. */
bool makePrivateFolder (const juce::File& folder);

/** A real folder, not a link, owned by this user and closed to everyone else. */
bool isPrivateFolder (const juce::File& folder);

/** A real folder, not a link, owned by this user and writable by nobody else
    (mode 0755 will do): programs in it can be changed by this user alone. */
bool isGuardedFolder (const juce::File& folder);

/** A regular file, not a link, owned by this user and writable by nobody else:
    a program in our own tool folder is run only then. */
bool isGuardedFile (const juce::File& file);

/** Gives the file mode 0700: readable, writable and runnable by this user alone. */
bool makeExecutable (const juce::File& file);

/** Renames from over to in one step, so that whoever looks at the target sees
    either the old file or the new one, never none. Empty on success, else the
    system's words for what went wrong. */
juce::String renameOver (const juce::File& from, const juce::File& to);

/** The path with every link resolved, or empty when it does not exist. */
juce::String realPath (const juce::String& path);

/** The system's words for an errno value. */
juce::String systemErrorText (int error);
} // namespace tarnwick::platform
