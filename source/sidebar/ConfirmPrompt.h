#pragma once

#include "sidebar/SheetBase.h"

namespace tarnwick
{
/** A yes-or-no sheet with a paragraph of explanation: Save carries the confirm
    text and runs the confirm action. It has no field, so Return and Escape reach
    the sheet itself. Message thread only. */
class ConfirmPrompt : public SheetBase
{
public:
    static constexpr int sheetWidth = 360;

    ConfirmPrompt (juce::String title, juce::String message, juce::String confirmText,
                   std::function<void()> onConfirm, std::function<void()> onCancelled);

    const juce::String& getMessage() const noexcept { return message; }

    void layoutBody (juce::Rectangle<int> body) override;
    int bodyHeight() const override;
    void paint (juce::Graphics&) override;

private:
    juce::String message;
    juce::Rectangle<int> bodyArea;

    JUCE_DECLARE_NON_COPYABLE (ConfirmPrompt)
};
} // namespace tarnwick
