#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarnwick
{
/** Opens every call-out box of the program: a desktop window pointing at the
    anchor, with the anchor's look-and-feel, dismissed by Escape or a click
    outside it, as juce::CallOutBox::launchAsynchronously does.

    Without a compositing manager the parts of a window painted transparent
    show black, so there the box is made opaque: no arrow and no margin, the
    content inside a 1-pixel border (the look-and-feel draws an opaque box so).
    Message thread only. */
juce::CallOutBox& launchCallOutBox (std::unique_ptr<juce::Component> content, juce::Component& anchor);
} // namespace tarnwick
