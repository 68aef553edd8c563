#pragma once

#include <juce_core/juce_core.h>

/** The program's layer over update checks. A build may carry an update feed
    (an https address ending in "/appcast.xml") and the feed signer's public key;
    only then is the feature present: a manual check in the Help menu and the
    About window's switch for the daily automatic check. Debian builds carry
    none, since new versions come from the package manager.

    Message thread only. */
namespace tarnwick::Updates
{
/** True when the feed address begins with "https://" and the key is neither
    empty nor begins with "PLACEHOLDER" (exact, case-sensitive prefix tests). */
bool isUsableFeed (const juce::String& feedAddress, const juce::String& publicKey);
/** Whether this build's feed is usable. */
bool isConfigured();

/** Configures the checks once per run. */
void initialise();
/** initialise when isConfigured; the application runs this at start-up. */
void initialiseIfConfigured();
/** Checks at once and shows the result. */
void checkNow();
/** Whether the daily automatic check is on; false when not configured. */
bool getAutomaticChecks();
/** Switches the daily check; nothing when not configured. */
void setAutomaticChecks (bool on);
/** Releases what initialise set up, when it ran in this run. */
void shutdown();

/** Whether initialise ran in this run. */
bool isInitialised();
} // namespace tarnwick::Updates
