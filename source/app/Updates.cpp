#include "app/Updates.h"

// The feed and its key are values of the build, supplied by whoever publishes
// the program (-DTARNWICK_UPDATE_FEED_URL=… -DTARNWICK_UPDATE_FEED_KEY=…).
#ifndef TARNWICK_UPDATE_FEED_URL
#define TARNWICK_UPDATE_FEED_URL ""
#endif
#ifndef TARNWICK_UPDATE_FEED_KEY
#define TARNWICK_UPDATE_FEED_KEY ""
#endif

namespace tarnwick::Updates
{
namespace
{
// Debian has no update library to hand the feed to: a configured build keeps
// the state the interface promises, and the checks themselves are the package
// manager's.
bool initialised = false;
bool automaticChecks = true;
} // namespace

bool isUsableFeed (const juce::String& feedAddress, const juce::String& publicKey)
{
    return feedAddress.startsWith ("https://") && publicKey.isNotEmpty() &&
           !publicKey.startsWith ("PLACEHOLDER");
}

bool isConfigured()
{
    return isUsableFeed (TARNWICK_UPDATE_FEED_URL, TARNWICK_UPDATE_FEED_KEY);
}

void initialise()
{
    if (initialised)
        return;
    initialised = true;
}

void initialiseIfConfigured()
{
    if (isConfigured())
        initialise();
}

void checkNow()
{
    initialise();
}

bool getAutomaticChecks()
{
    if (!isConfigured())
        return false;
    initialise();
    return automaticChecks;
}

void setAutomaticChecks (bool on)
{
    if (!isConfigured())
        return;
    initialise();
    automaticChecks = on;
}

void shutdown()
{
    // Nothing was set up beyond the flag, which stays set for the rest of the run.
}

bool isInitialised()
{
    return initialised;
}
} // namespace tarnwick::Updates
