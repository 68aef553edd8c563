#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
class SidebarList;

/** What a track row and a group header of the sidebar list have in common: the
    hover they show, a right click that opens the row's menu, a drag past 4
    pixels that the list takes over as a move of the row's entry, and the colour
    strip and separator line they draw. The rows say what a click does and what
    their menu holds.

    Made and owned by the SidebarList; message thread only. */
class SidebarListRow : public juce::Component, public juce::SettableTooltipClient
{
public:
    ~SidebarListRow() override;

    bool isHovered() const noexcept { return hover; }

    /** The row's menu. */
    virtual juce::PopupMenu contextMenu() = 0;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    /** dragKind and entryId: what a drag of this row hands to the list's beginDrag. */
    SidebarListRow (SidebarList& list, int dragKind, const juce::Uuid& entryId);

    /** The release of a single click that was no drag and no right click; the
        list may be rebuilt by what it does. */
    virtual void clicked (const juce::MouseEvent&) = 0;

    /** The strip at the left edge for a colour label; none for label 0. */
    void drawColourStrip (juce::Graphics&, int colorLabel) const;
    /** The line along the bottom edge. */
    void drawSeparator (juce::Graphics&) const;

    SidebarList& list;

private:
    const int dragKind;
    const juce::Uuid entryId;
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE (SidebarListRow)
};
} // namespace tarnwick
