#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarnwick
{
/** A short value (the pitch in semitones, the fine tune in cents) in a rounded
    bubble, with an optional action on a double-click. Message thread only. */
class ReadoutBubble : public juce::Component
{
public:
    ReadoutBubble();

    /** Run on a double-click when set. */
    std::function<void()> onDoubleClick;

    /** Stores the text and repaints, only when it differs from the shown one. */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::String text;
};
} // namespace tarnwick
