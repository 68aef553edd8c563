#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
// Keyboard focus in the notes views: their keys belong to the main component,
// and only the search fields take the keyboard.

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

/** Leaves a search field for the nearest enclosing component that takes the
    keyboard (the main component, which handles the keys), or for none. Given
    away to none, keys would reach only the window, above the main component. */
inline void returnKeyboardFocus (juce::Component& field)
{
    for (auto* parent = field.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (parent->getWantsKeyboardFocus())
        {
            parent->grabKeyboardFocus();
            return;
        }
    field.giveAwayKeyboardFocus();
}
} // namespace tarnwick
