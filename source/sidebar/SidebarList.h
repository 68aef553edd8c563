#pragma once

#include "library/DropLayout.h"
#include "model/PlayerModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tarnwick
{
/** Where a press on a list row stands: pressed, turned into a drag, and where
    it began. */
struct RowPressState
{
    bool pressed = false;
    bool dragging = false;
    float downX = 0.0f;
    float downY = 0.0f;
};

/** The press state of a row, made zeroed on first use. The rows' states live
    outside the rows, in one table for the process. */
RowPressState& pressStateFor (const juce::Component* row);
/** Drops a row's entry; the rows call it when they go. */
void forgetPressState (const juce::Component* row);

/** True when a row built from `a` can show `b` unchanged: same kind and owning
    group, and for a header an equal group, for a track the same id, title,
    soloist, instrument, year, colour label, duration and number of notes.
    Changes of any other track field show through the rows' next paint. */
bool listsTheSame (const TrackListEntry& a, const TrackListEntry& b);
/** True when a row built from `a` stays in its place for `b`: same kind and
    owning group, and for a header an equal group, for a track the same id. A
    track row then takes `b` in place and repaints, where listsTheSame fails. */
bool holdsTheSameRow (const TrackListEntry& a, const TrackListEntry& b);

/** The scrolling list of the library sidebar: a GroupHeaderRow per track group
    and a SidebarRow per track, in the order of the model's trackListEntries.

    It turns the rows' clicks into selection and playback, lets the user drag
    tracks (the whole selection when the grabbed one is selected) to another
    place or into a group and drag a group to another place, clears the
    selection on a click below the rows and offers the sorting menu on a right
    click there. Rows are made again only when the model's entries differ by
    holdsTheSameRow; otherwise a refresh repaints only the rows whose entries
    differ by listsTheSame or whose state changed. The entries themselves are
    asked of the model again only when the library was edited or the search
    changed since they were built.

    Every entry has its place in the list, but a row component exists only for
    the entries in and near the part its viewport shows: the rows follow the
    scrolling, so a library of thousands of tracks costs a screenful of rows.
    Without a viewport (a parent) every entry has its row.

    Owned by the Sidebar, which shows it in a viewport. Message thread only. */
class SidebarList : public juce::Component
{
public:
    explicit SidebarList (PlayerModel& model);
    ~SidebarList() override;

    /** Brings the rows up to date with the model; nothing while a drag runs. */
    void rebuild();

    // The rows' drag gestures, y in list coordinates.
    /** kind 0 drags a track, 1 a group with the tracks listed under it. */
    void beginDrag (int kind, const juce::Uuid& id, float startY);
    void dragMoved (float y);
    /** Ends the drag, moves what was dragged to the gap and rebuilds. */
    void endDrag();

    /** The entry the dragged rows would be put before; empty for the end. */
    std::optional<juce::Uuid> dropBeforeId() const;
    /** The group that dragged tracks would join; empty for none. */
    std::optional<juce::Uuid> dropTargetGroup() const;
    /** Puts every row where the current gap wants it, or at rest without a
        drag, making the rows that came into view and dropping those that left. */
    void layoutRowsForDrag();

    bool isDragging() const noexcept { return drag.has_value(); }
    int getTotalHeight() const noexcept { return totalHeight; }
    const std::vector<TrackListEntry>& getEntries() const noexcept { return entries; }
    /** The row of an entry (a track's or a group's id), or null when it has
        none: it is not listed, or not in view. */
    juce::Component* rowFor (const juce::Uuid& id) const;
    /** How many rows exist now. */
    int getNumRows() const noexcept;

    /** The four sort keys, each item sorting the library by one of them. */
    static juce::PopupMenu sortItems (PlayerModel& model);
    /** The menu of a right click below the rows: "Sort Library By". */
    juce::PopupMenu emptyAreaMenu();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    /** The viewport scrolled the list. */
    void moved() override;
    /** The viewport's visible area changed size. */
    void parentSizeChanged() override;

    struct DragState
    {
        int kind = 0;
        juce::Uuid grabbedId;
        float startY = 0.0f;
        float delta = 0.0f;
        std::set<juce::Uuid> draggedIds;
        std::unique_ptr<DropLayout> layout;
        int dropIndex = 0;
        /** The dragged rows as far as they were on screen: a large group is
            pictured from its visible rows only, so the image stays bounded. */
        juce::Image snapshot;
        /** Where the picture's top lies below the block's top. */
        float snapshotOffset = 0.0f;
        float blockTop = 0.0f;
    };

    const std::optional<DragState>& getDrag() const noexcept { return drag; }

private:
    /** The part of the list its viewport shows, in list coordinates. */
    juce::Rectangle<int> visibleArea() const;
    void takeSnapshot (DragState& state) const;
    std::vector<juce::Uuid> idsNotDragged() const;
    std::unique_ptr<juce::Component> makeRow (size_t index);
    /** The track rows that exist show the model's selection, playback and missing marks. */
    void refreshRowStates();

    /** What the entries were last built from. */
    struct EntriesSource
    {
        std::uint64_t libraryEdit = 0;
        juce::String searchText;

        bool operator== (const EntriesSource& other) const
        {
            return libraryEdit == other.libraryEdit && searchText == other.searchText;
        }
    };

    PlayerModel& model;
    std::vector<TrackListEntry> entries;
    /** By the index of its entry; null for an entry out of view. */
    std::vector<std::unique_ptr<juce::Component>> rows;
    /** Each row's y at rest and its height, by the index of its entry. */
    std::vector<int> rowTops;
    std::vector<int> rowHeights;
    int totalHeight = 0;
    /** How many members of each header's group are tracks of the library. */
    std::vector<int> headerCounts;
    std::optional<DragState> drag;
    std::optional<EntriesSource> entriesSource;

    JUCE_DECLARE_NON_COPYABLE (SidebarList)
};

/** The id a list entry is known by: its track's, or its group's for a header. */
inline const juce::Uuid& entryId (const TrackListEntry& entry)
{
    return entry.kind == 0 ? entry.group.id : entry.track.id;
}
} // namespace tarnwick
