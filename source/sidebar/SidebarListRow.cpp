/*
 * Turns mouse events on a row into a menu, a list drag or a click. mouseDown records a press,
 * mouseDrag promotes it to a drag, and mouseUp clears it and finishes whichever it became. The
 * press is looked up by the row's address, not held in a member.
 */
#include "sidebar/SidebarListRow.h"

#include "sidebar/Menus.h"
#include "sidebar/SidebarList.h"
#include "ui/Theme.h"

namespace tarnwick
{
namespace
{
/** Drags start once the pointer has moved this far from the press. */
constexpr int dragThreshold = 4;
} // namespace

SidebarListRow::SidebarListRow (SidebarList& owner, int kind, const juce::Uuid& id)
    : list (owner), dragKind (kind), entryId (id)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

SidebarListRow::~SidebarListRow()
{
    forgetPressState (this);
}

void SidebarListRow::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SidebarListRow::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void SidebarListRow::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        contextMenu().showMenuAsync (Menus::optionsAtMouse());
        return;
    }

    pressStateFor (this) = {true, false, e.position.x, e.position.y};
}

void SidebarListRow::mouseDrag (const juce::MouseEvent& e)
{
    auto& press = pressStateFor (this);
    if (!press.pressed || e.mods.isPopupMenu())
        return;

    const auto y = e.getEventRelativeTo (&list).position.y;

    if (!press.dragging)
    {
        if (e.getDistanceFromDragStart() < dragThreshold)
            return;

        press.dragging = true;
        // Taking the offset off gives the y of the press: pressed at 100 and now at 106, the drag
        // begins at 100 and dragMoved follows with 106.
        list.beginDrag (dragKind, entryId, (float)juce::roundToInt (y - (float)e.getOffsetFromDragStart().y));
    }

    list.dragMoved (y);
}

void SidebarListRow::mouseUp (const juce::MouseEvent& e)
{
    const auto press = pressStateFor (this);
    if (!press.pressed)
        return;

    // Cleared before endDrag or clicked, as either may delete this row; press is a copy, so the
    // checks below can still read it.
    pressStateFor (this) = {};

    if (press.dragging)
    {
        // The drop rebuilds the list, which deletes this row.
        list.endDrag();
        return;
    }

    // The second release of a double click is dropped here, so clicked runs once and
    // mouseDoubleClick does the rest.
    if (e.mods.isPopupMenu() || e.getNumberOfClicks() >= 2)
        return;

    clicked (e);
}

void SidebarListRow::drawColourStrip (juce::Graphics& g, int colorLabel) const
{
    if (const auto strip = Theme::paletteColour (colorLabel))
    {
        g.setColour (*strip);
        g.fillRect (0, 0, 6, getHeight());
    }
}

void SidebarListRow::drawSeparator (juce::Graphics& g) const
{
    g.setColour (Theme::border().withAlpha ((juce::uint8)0x73));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}
} // namespace tarnwick
