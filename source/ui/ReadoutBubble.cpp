/*
 * Shows one short text in a rounded, outlined bubble and passes a double-click on to an optional
 * callback.
 */
#include "ui/ReadoutBubble.h"

#include "ui/Theme.h"

namespace tarnwick
{
ReadoutBubble::ReadoutBubble()
{
    // Neither tabbing nor a click moves the keyboard focus here, so it stays with the component
    // that had it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void ReadoutBubble::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void ReadoutBubble::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void ReadoutBubble::paint (juce::Graphics& g)
{
    auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour (Theme::surface());
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (Theme::border());
    // The lower limit of 0 keeps the outline's size from going negative in an unsized bubble.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f, 1.0f);

    g.setColour (Theme::ink());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
} // namespace tarnwick
