/*
 * Tries pairs of feed address and key against the rule for a usable feed, then calls the updater's
 * start, switch and shutdown in a build without a feed, where it must stay uninitialised.
 */
#include <gtest/gtest.h>

#include "app/Updates.h"

namespace tarnwick::test
{
TEST (Updates, aFeedIsUsableOnlyOverHttpsWithARealKey)
{
    const auto key = juce::String ("0123456789abcdefghijklmnopqrstuvwxyzABCDEF0=");
    // Both comparisons mind the case: an upper-case scheme is refused, and only the upper-case
    // placeholder prefix rules a key out.
    const struct
    {
        const char* feed;
        juce::String key;
        bool usable;
    } cases[] = {
        {"https://example.org/appcast.xml", key, true},
        {"http://example.org/appcast.xml", key, false},
        {"HTTPS://example.org/appcast.xml", key, false},
        {"https://example.org/appcast.xml", "", false},
        {"https://example.org/appcast.xml", "PLACEHOLDER-key", false},
        {"https://example.org/appcast.xml", "placeholder-key", true},
        {"", key, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (Updates::isUsableFeed (c.feed, c.key), c.usable) << c.feed << " / " << c.key;
}

TEST (Updates, thisBuildHasNoFeedSoNothingStarts)
{
    EXPECT_FALSE (Updates::isConfigured());

    Updates::initialiseIfConfigured();
    EXPECT_FALSE (Updates::isInitialised());
    Updates::setAutomaticChecks (true);
    EXPECT_FALSE (Updates::getAutomaticChecks());
    EXPECT_FALSE (Updates::isInitialised()) << "the switch starts nothing without a feed";
    // Nothing was started, so shutting down has to cope with having nothing to stop.
    Updates::shutdown();
}
} // namespace tarnwick::test
