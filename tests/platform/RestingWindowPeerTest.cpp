/*
 * Opens a real window on a peer from createRestingPeer and follows its refreshing state through
 * the message loop. The window must first paint and come to rest; then each partial repaint has to
 * wake it, reach paint and let it rest again. The paint counter is the evidence that a frame
 * really arrived.
 */
#include "platform/RestingWindowPeer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
namespace
{
struct CountedWindow : juce::Component
{
    juce::ComponentPeer* createNewPeer (int styleFlags, void* native) override
    {
        return platform::createRestingPeer (*this, styleFlags, native);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white);
        ++paints;
    }
    int paints = 0;
};
} // namespace

// The window stops refreshing at rest; a repaint asked for afterwards must still
// reach the screen, and the window rest again after it.
TEST (RestingWindowPeer, restsWhenNothingIsAskedAndStillPaintsWhatIsAskedLater)
{
    if (!useManagedDisplay())
        GTEST_SKIP() << "no test display with a window manager (scripts/test-services starts one)";

    CountedWindow window;
    window.setBounds (60, 60, 300, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.paints > 0; })) << "the first frame never came";
    // Rest is awaited before the first round, since otherwise the refreshing seen after a repaint
    // could be left over from the opening frame.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !platform::isRefreshing (*peer); }))
        << "the window never rested";

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        const auto painted = window.paints;
        window.repaint (10, 10, 20, 20);
        // Checked before the loop runs again: the repaint call itself must wake the window.
        EXPECT_TRUE (platform::isRefreshing (*peer));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return window.paints > painted; }))
            << "the repaint was never painted";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return !platform::isRefreshing (*peer); }))
            << "it did not rest again";
    }
}
} // namespace tarnwick::test
