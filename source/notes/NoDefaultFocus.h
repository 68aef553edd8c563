#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
/** A focus traverser that offers no default component. A click on a part of a
    notes view that takes no keyboard focus (a row, the canvas, a gap) would
    otherwise hand the focus to the view's first focusable child, its search
    field, and typed keys would land there; with no default the focus goes up
    to the main component, which handles the keys. Tab still moves as usual. */
class NoDefaultFocus : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
};
} // namespace tarnwick
