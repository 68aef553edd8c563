/*
 * Shows a one-line note over its parent: show() measures and places it and starts the countdown
 * that timerCallback() ends.
 */
#include "app/FullScreenHint.h"

#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr float textHeight = 12.0f;
constexpr int height = 34;
constexpr int padding = 18;
constexpr int topGap = 24;
} // namespace

FullScreenHint::FullScreenHint()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void FullScreenHint::show()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // Measured in the font paint() uses and rounded up, so the text fits, with 18 px on either
    // side.
    const auto width =
        (int)std::ceil (Theme::font (textHeight, 0).getStringWidthFloat (text)) + 2 * padding;
    setBounds ((parent->getWidth() - width) / 2, topGap, width, height);
    setVisible (true);
    toFront (false);
    startTimer (shownMilliseconds);
}

void FullScreenHint::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (Theme::surface());
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (Theme::border());
    // Half a pixel in, the 1 px outline stays within the bounds.
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);
    g.setColour (Theme::ink());
    g.setFont (Theme::font (textHeight, 0));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

void FullScreenHint::timerCallback()
{
    // A JUCE timer repeats until stopped, so this makes it fire once per show().
    stopTimer();
    setVisible (false);
}
} // namespace tarnwick
