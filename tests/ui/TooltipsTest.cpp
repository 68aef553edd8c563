#include "ui/Tooltips.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
namespace
{
void dispatchFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::MouseEvent moveOver (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f}, {}, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, {10.0f, 10.0f}, now, 0, false);
}
} // namespace

// The framework's tooltip window polls the pointer for as long as it exists, so
// it must exist only while the pointer moves, and come back with the next move.
TEST (Tooltips, theTooltipWindowLivesOnlyWhileThePointerMoves)
{
    Tooltips tooltips (700, 400);
    juce::Component button;
    EXPECT_FALSE (tooltips.hasTooltipWindow()) << "made before the pointer moved";

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        tooltips.mouseMove (moveOver (button));
        EXPECT_TRUE (tooltips.hasTooltipWindow());

        dispatchFor (250);
        tooltips.mouseMove (moveOver (button));
        dispatchFor (250);
        EXPECT_TRUE (tooltips.hasTooltipWindow()) << "let go while the pointer still moved";

        dispatchFor (1000);
        EXPECT_FALSE (tooltips.hasTooltipWindow()) << "kept with the pointer at rest";
    }
}
} // namespace tarnwick::test
