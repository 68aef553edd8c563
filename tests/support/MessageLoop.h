#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace tarnwick::test
{
/** Runs the message loop until the condition holds or the time is up. */
template <typename Condition> bool runMessageLoopUntil (Condition condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** Points the framework at the test services' display with a window manager
    (TARNWICK_TEST_WM_DISPLAY); false when there is none. */
inline bool useManagedDisplay()
{
    const auto* display = std::getenv ("TARNWICK_TEST_WM_DISPLAY");
    if (display == nullptr || *display == 0)
        return false;
    ::setenv ("DISPLAY", display, 1);
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace tarnwick::test
