#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::platform
{
/** Opens an http or https link in the user's browser without a shell: "xdg-open"
    with the link as its one argument (or "x-www-browser" when there is no
    xdg-open), found on PATH, started in a session of its own and reaped when it
    ends. False when the link is not http(s) or no opener could be started.
    Message thread or any other; returns at once. */
bool openInBrowser (const juce::String& link);
} // namespace tarnwick::platform
