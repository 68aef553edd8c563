#pragma once

#include "model/PlayerModel.h"
#include "sidebar/SidebarListRow.h"

namespace tarnwick
{
/** The header of a track group in the sidebar list: colour strip, a chevron
    for its folded state, its name and its number of tracks.

    A single click folds or unfolds the group 420 ms after its release, unless
    a double click (which renames the group) follows; a drag past 4 pixels
    moves the group with its listed tracks; a right click opens the group's
    menu. Holds a copy of its group taken when the list was rebuilt. Made and
    owned by the SidebarList; message thread only. */
class GroupHeaderRow : public SidebarListRow
{
public:
    static constexpr int rowHeight = 24;
    /** The wait after a click's release before the fold, so a double click can cancel it. */
    static constexpr int foldDelayMs = 420;

    /** trackCount: how many tracks the library lists in the group. */
    GroupHeaderRow (ItemGroup group, int trackCount, PlayerModel& model, SidebarList& list);

    const ItemGroup& getGroup() const noexcept { return group; }
    int getTrackCount() const noexcept { return trackCount; }
    bool isToggleCancelled() const noexcept { return toggleCancelled; }

    /** The group's menu. */
    juce::PopupMenu contextMenu() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void clicked (const juce::MouseEvent&) override;

    ItemGroup group;
    int trackCount;
    PlayerModel& model;
    bool toggleCancelled = false;

    JUCE_DECLARE_NON_COPYABLE (GroupHeaderRow)
};
} // namespace tarnwick
