#pragma once

#include "model/PlayerModel.h"
#include "sidebar/SidebarListRow.h"

#include <optional>

namespace tarnwick
{
/** One track of the sidebar list: its colour strip, title, notes tag, the "!"
    of missing media, the line of soloist, instrument and year, and its
    duration, drawn in the state the model gives it (current, selected,
    hovered) at paint time.

    Clicks act on release (Shift extends the selection, Ctrl toggles the track),
    a double click loads and plays the track, a drag past 4 pixels hands over to
    the list, and a right click opens the track's menu. Shows the copy of its
    track that the list took when it was rebuilt; the list owns that copy and
    deletes its rows before it lets the copy go. Made and owned by the
    SidebarList; message thread only. */
class SidebarRow : public SidebarListRow
{
public:
    static constexpr int rowHeight = 36;

    SidebarRow (const Track& track, bool inGroup, PlayerModel& model, SidebarList& list);

    const Track& getTrack() const noexcept { return track; }
    bool isInGroup() const noexcept { return inGroup; }

    /** "soloist · instrument · year", each part only when present, or "—". */
    static juce::String detailsText (const Track& track);

    /** Where each part of a row goes, in row coordinates. */
    struct Layout
    {
        juce::Rectangle<int> duration;
        juce::Rectangle<int> title;
        std::optional<juce::Point<int>> notesTag;
        std::optional<juce::Rectangle<int>> missingMark;
        juce::Rectangle<int> details;
    };

    /** The parts of a row of the given width for this track; current picks the
        bold title, missing the room for the "!". */
    Layout layoutFor (int width, bool current, bool missing) const;

    /** The track's menu, built for the ids the right click acts on. */
    juce::PopupMenu contextMenu() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Repaints the row when it is no longer shown as it was: current, selected, missing. */
    void refreshState();

private:
    struct ShownState
    {
        bool current = false, selected = false, missing = false;
        bool operator== (const ShownState&) const = default;
    };
    ShownState stateNow() const;
    ShownState shownState;

    void clicked (const juce::MouseEvent&) override;

    const Track& track;
    bool inGroup;
    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (SidebarRow)
};
} // namespace tarnwick
