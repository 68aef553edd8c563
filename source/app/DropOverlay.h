#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
/** The veil with a dashed drop card that covers the main window while files
    are dragged over it, saying what dropping will do.

    It only draws: clicks and drag events pass through to the main component,
    which owns it as its front-most child, decides what is accepted and shows
    and hides it. Message thread only. */
class DropOverlay : public juce::Component
{
public:
    /** Made hidden, letting every mouse event through. */
    DropOverlay();

    /** Shows the overlay for a drag of `count` acceptable items, in front,
        without taking the keyboard focus. */
    void show (int count);
    void hide();

    int getCount() const noexcept { return count; }
    /** "Drop to add to your library" for one item, else "Drop to add N files". */
    juce::String titleText() const;

    void paint (juce::Graphics&) override;

private:
    int count = 0;
};
} // namespace tarnwick
