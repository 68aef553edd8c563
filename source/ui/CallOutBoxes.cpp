#include "ui/CallOutBoxes.h"

#include "platform/Compositing.h"

namespace tarnwick
{
juce::CallOutBox& launchCallOutBox (std::unique_ptr<juce::Component> content, juce::Component& anchor)
{
    const auto target = anchor.getScreenBounds();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), target, nullptr);
    box.setLookAndFeel (&anchor.getLookAndFeel());

    if (!platform::displayHasCompositingManager())
    {
        // Opaque makes the framework open the box's window again without
        // transparency; the box is then placed again for its smaller border.
        box.setArrowSize (0.0f);
        box.setOpaque (true);
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (target);
        box.updatePosition (target, display != nullptr ? display->userArea : target);
    }
    return box;
}
} // namespace tarnwick
