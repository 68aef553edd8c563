#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tarnwick
{
/** The functions every context menu shares: placing a menu at the pointer and
    a row of colour swatches that picks a colour label with one click.

    Menus are built when they open, each item carrying its own action, and shown
    with showMenuAsync (optionsAtMouse()) without a completion callback.
    Message thread only. */
namespace Menus
{
    /** Default options aimed at the 1 × 1 area under the main mouse pointer,
        in logical screen coordinates. */
    juce::PopupMenu::Options optionsAtMouse();

    /** Appends one item (result id 1) holding the nine swatches of colour labels
        0 to 8. The swatch of `current` shows a check mark; picking it reports 0,
        so a second click on the current colour clears the label. Without
        noneColour the "none" swatch is drawn empty with a diagonal. */
    void addSwatchRow (juce::PopupMenu& menu, int current, std::optional<juce::Colour> noneColour,
                       std::function<void (int)> onPick);

    /** The swatch under x in a row, or −1: (x − 10) / 22 truncated toward zero,
        when 0 to 8 and y lies within the row's height. */
    int swatchIndexAt (int x, int y, int rowHeight) noexcept;

    /** The row's component, for tests: addSwatchRow puts one into the menu,
        whose item shares its ownership. */
    juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent>
        makeSwatchRow (int current, std::optional<juce::Colour> noneColour, std::function<void (int)> onPick);
} // namespace Menus
} // namespace tarnwick
