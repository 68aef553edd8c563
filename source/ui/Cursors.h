#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
/** The closed hand shown while something is dragged. Made from its pixels here:
    the framework makes its own from a GIF through a decoder that reads before
    the start of its buffer. Message thread only. */
juce::MouseCursor draggingHandCursor();
} // namespace tarnwick
