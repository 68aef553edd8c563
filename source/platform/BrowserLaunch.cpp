/*
 * Hands a web link to the first of two opener programs that can be started.
 */
#include "platform/BrowserLaunch.h"

#include "platform/Subprocess.h"

namespace tarnwick::platform
{
bool openInBrowser (const juce::String& link)
{
    if (!link.startsWithIgnoreCase ("http://") && !link.startsWithIgnoreCase ("https://"))
        return false;

    for (const auto* opener : {"xdg-open", "x-www-browser"})
    {
        Subprocess::Options options;
        options.arguments = {opener, link};
        options.captureOutput = false;
        options.newSession = true;

        int error = 0;

        // Only a failed start leads to the next opener; how a started one ends is not looked at.
        if (auto process = Subprocess::start (options, error))
        {
            process->detach();
            return true;
        }
    }

    return false;
}
} // namespace tarnwick::platform
