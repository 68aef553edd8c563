#include "platform/NativeWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
// The window's own connection and the one that asks the window manager are
// two: a window closed on the first can be gone before a request about it
// arrives on the second. That must cost nothing, even without the
// application's error handler (as in these tests).
TEST (NativeWindowTest, requestsAboutAWindowThatHasGoneAreDropped)
{
    if (!useManagedDisplay())
        GTEST_SKIP() << "no test display with a window manager (scripts/test-services starts one)";

    void* gone = nullptr;
    {
        juce::Component window;
        window.setBounds (50, 50, 200, 100);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        gone = window.getPeer()->getNativeHandle();
        platform::setWindowSizeLimits (gone, 100, 50, 1000, 500);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    platform::setWindowSizeLimits (gone, 100, 50, 1000, 500);
    EXPECT_FALSE (platform::windowHintsHoldMinimumSize (gone, 100, 50));
    platform::requestWindowManagerFullScreen (gone, true);
    platform::requestWindowManagerMaximised (gone);
    platform::requestWindowManagerFullScreen (gone, false);
    SUCCEED() << "the process is still here";
}
} // namespace tarnwick::test
