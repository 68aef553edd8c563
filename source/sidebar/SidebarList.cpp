/*
 * Lists the library's tracks and group headers, creates row components only near the visible part,
 * and runs drag and drop over them. rebuild fetches entries from the model and fills the parallel
 * vectors of tops, heights and header counts, which share the entries' indices; layoutRowsForDrag
 * then creates, places and drops rows from those vectors, again after each scroll or resize. A
 * drag goes through beginDrag, dragMoved and endDrag, with its state in the optional drag, and
 * rebuild does nothing while that is set. The press states sit in a table keyed by row address, so
 * that layout can spare a row whose gesture is still running.
 */
#include "sidebar/SidebarList.h"

#include "ui/Cursors.h"

#include "sidebar/GroupHeaderRow.h"
#include "sidebar/Menus.h"
#include "sidebar/SidebarRow.h"
#include "model/TrackIdIndex.h"
#include "ui/Theme.h"

#include <algorithm>

namespace tarnwick
{
namespace
{
std::map<const juce::Component*, RowPressState>& pressStates()
{
    // Built on first use. A map keeps references to its values valid while other rows come and go,
    // so a caller may hold one until its own row is forgotten.
    static std::map<const juce::Component*, RowPressState> states;
    return states;
}

/** How near the viewport's edge a dragging pointer makes the list scroll, how
    many pixels per step, and how often the steps come while the pointer rests. */
constexpr int autoScrollBorder = 24;
constexpr int autoScrollSpeed = 12;
// At 40 ms there are 25 steps a second, so with 12 pixels a step a resting pointer scrolls the
// list by at most 300 pixels a second.
constexpr int autoScrollIntervalMs = 40;

} // namespace

RowPressState& pressStateFor (const juce::Component* row)
{
    return pressStates()[row];
}

void forgetPressState (const juce::Component* row)
{
    // The key is an address, which a later row may get again; an entry left behind would make that
    // new row start out pressed.
    pressStates().erase (row);
}

namespace
{
bool isPressed (const juce::Component* row)
{
    // Looks up with find, since indexing would add an entry for each row asked about.
    const auto found = pressStates().find (row);
    return found != pressStates().end() && found->second.pressed;
}
} // namespace

bool listsTheSame (const TrackListEntry& a, const TrackListEntry& b)
{
    // The owner counts as well as the kind: a track that joined or left a group keeps its id but
    // needs a row built for its new place.
    if (a.kind != b.kind || a.owningGroup() != b.owningGroup())
        return false;

    if (a.kind == 0)
        return a.group == b.group;

    const auto& x = a.track;
    const auto& y = b.track;
    return x.id == y.id && x.title == y.title && x.soloist == y.soloist && x.instrument == y.instrument &&
           x.year == y.year && x.colorLabel == y.colorLabel && x.duration == y.duration &&
           x.licks.size() == y.licks.size();
}

bool holdsTheSameRow (const TrackListEntry& a, const TrackListEntry& b)
{
    if (a.kind != b.kind || a.owningGroup() != b.owningGroup())
        return false;
    // Headers get the same test here as in listsTheSame, so a changed group always leads to new
    // rows, and only track entries are ever replaced in place.
    return a.kind == 0 ? a.group == b.group : a.track.id == b.track.id;
}

//==============================================================================
SidebarList::SidebarList (PlayerModel& playerModel) : model (playerModel)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

SidebarList::~SidebarList()
{
    // The rows refer to the list and its entries: they go first.
    removeAllChildren();
    rows.clear();
}

void SidebarList::rebuild()
{
    // Returning before entriesSource is updated leaves a change made during the drag to be noticed
    // by the rebuild that ends it.
    if (drag)
        return;

    // The entries follow from the library and the search text alone: with both
    // as they were, a refresh (a selection, the playhead) builds none, which in
    // a large library is most of what a change message would cost.
    EntriesSource source{model.store->editSerial(), model.trackSearchText};
    // entriesSource is empty until the first rebuild and then equals no source, so the first call
    // always fetches the entries.
    if (entriesSource == source && rows.size() == entries.size())
    {
        refreshRowStates();
        return;
    }
    entriesSource = std::move (source);

    auto fresh = model.trackListEntries();

    // The sizes are compared first because std::equal reads as many elements of entries as fresh
    // has.
    const auto sameRows = fresh.size() == entries.size() && rows.size() == entries.size() &&
                          std::equal (fresh.begin(), fresh.end(), entries.begin(), holdsTheSameRow);

    if (sameRows)
    {
        // A track row whose track shows otherwise (a title, a colour, notes
        // added) takes the new entry in place and repaints alone; the rest
        // repaint when their state changed.
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (!listsTheSame (entries[i], fresh[i]))
            {
                // Assigning into the element keeps its address, so the existing row goes on
                // showing this entry.
                entries[i] = std::move (fresh[i]);
                if (rows[i] != nullptr)
                    rows[i]->repaint();
            }
        }
        refreshRowStates();
        return;
    }

    // The rows show the stored entries' tracks: they go before the entries do.
    removeAllChildren();
    rows.clear();
    entries = std::move (fresh);
    rows.resize (entries.size());
    rowTops.resize (entries.size());
    rowHeights.resize (entries.size());
    // assign rather than resize: the loop below adds to these counts, so values from the previous
    // list must not survive.
    headerCounts.assign (entries.size(), 0);

    // A header shows how many of its members are tracks of the library.
    std::optional<TrackIdIndex> trackIds;
    int y = 0;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        // Tops are a running sum of heights and so ascend, which the binary searches in
        // layoutRowsForDrag depend on.
        rowTops[i] = y;
        rowHeights[i] = entry.kind == 0 ? GroupHeaderRow::rowHeight : SidebarRow::rowHeight;
        y += rowHeights[i];

        if (entry.kind == 0)
        {
            // The index is built at the first header and shared by the later ones; a list without
            // headers never pays for it.
            if (!trackIds)
                trackIds.emplace (model.store->document().tracks);
            // Members without a track in the library are not counted: of three members with two in
            // the library, the header shows 2.
            for (const auto& member : entry.group.members)
                headerCounts[i] += trackIds->contains (member) ? 1 : 0;
        }
    }

    totalHeight = y;
    const auto parentHeight = getParentComponent() != nullptr ? getParentHeight() : 0;
    // The list fills at least its parent, so the space below a short list still belongs to it and
    // gets its clicks: rows of 300 pixels in a parent of 500 leave 200 to click on.
    setSize (getWidth(), juce::jmax (totalHeight, parentHeight));
    // Needed although setSize may already have laid out the rows: with an unchanged size there is
    // no resized call, and the list would stay without rows.
    layoutRowsForDrag();
    repaint();
}

void SidebarList::refreshRowStates()
{
    // The cast gives null for headers and for entries without a row, so both are passed over.
    for (auto& row : rows)
        if (auto* trackRow = dynamic_cast<SidebarRow*> (row.get()))
            trackRow->refreshState();
}

// Reads headerCounts, which rebuild must therefore have filled before the first layout.
std::unique_ptr<juce::Component> SidebarList::makeRow (size_t index)
{
    const auto& entry = entries[index];

    if (entry.kind == 0)
        return std::make_unique<GroupHeaderRow> (entry.group, headerCounts[index], model, *this);

    return std::make_unique<SidebarRow> (entry.track, entry.inGroup, model, *this);
}

juce::Component* SidebarList::rowFor (const juce::Uuid& id) const
{
    for (size_t i = 0; i < rows.size() && i < entries.size(); ++i)
        if (entryId (entries[i]) == id)
            return rows[i].get();

    return nullptr;
}

int SidebarList::getNumRows() const noexcept
{
    return (int)std::count_if (rows.begin(), rows.end(), [] (const auto& row) { return row != nullptr; });
}

//==============================================================================
juce::Rectangle<int> SidebarList::visibleArea() const
{
    // Maps the parent's bounds into list coordinates: with the list at y -300 in a parent 400
    // high, the visible part runs from 300 to 700, cut to the list's own bounds.
    if (auto* parent = getParentComponent())
        return getLocalArea (parent, parent->getLocalBounds()).getIntersection (getLocalBounds());

    return getLocalBounds();
}

void SidebarList::takeSnapshot (DragState& state) const
{
    const auto blockTop = (int)state.layout->blockTop;
    const auto block = juce::Rectangle<int> (0, blockTop, getWidth(), (int)state.layout->blockHeight);
    auto shown = block.getIntersection (visibleArea());

    // With no part of the block on screen, the picture falls back to its top, at most one track
    // row high.
    if (shown.isEmpty())
        shown = block.withHeight (juce::jmin (block.getHeight(), SidebarRow::rowHeight));

    // A block from 100 to 600 in a view that starts at 160 is pictured from 160, giving an offset
    // of 60.
    state.snapshotOffset = (float)(shown.getY() - blockTop);
    state.snapshot = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()),
                                  juce::jmax (1, shown.getHeight()), true, juce::NativeImageType());

    juce::Graphics g (state.snapshot);

    for (size_t i = 0; i < rows.size() && i < entries.size(); ++i)
    {
        const auto& id = entryId (entries[i]);
        if (state.draggedIds.count (id) == 0)
            continue;

        const auto top = rowTops[i];
        if (top + rowHeights[i] <= shown.getY() || top >= shown.getBottom())
            continue;

        if (rows[i] == nullptr)
            continue;

        // setOrigin adds to the current origin, so each row's shift has to be undone before the
        // next.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin ({0, top - shown.getY()});
        rows[i]->paintEntireComponent (g, false);
    }
}

// The kinds are numbered the other way round from an entry's: here 0 is a track and 1 a group,
// while an entry of kind 0 is a header.
void SidebarList::beginDrag (int kind, const juce::Uuid& id, float startY)
{
    DragState state;
    state.kind = kind;
    state.grabbedId = id;
    state.startY = startY;
    state.draggedIds.insert (id);

    if (kind == 1)
        for (const auto& entry : entries)
            if (entry.kind == 1 && entry.owningGroup() == id)
                state.draggedIds.insert (entry.track.id);

    std::vector<juce::Uuid> ids;
    std::map<juce::Uuid, std::pair<float, float>> extents;
    ids.reserve (entries.size());

    // Uses the positions at rest of all entries, in view or not, so the drop layout covers the
    // whole list.
    for (size_t i = 0; i < entries.size() && i < rowTops.size(); ++i)
    {
        const auto& entryKey = entryId (entries[i]);
        ids.push_back (entryKey);
        const auto top = (float)rowTops[i];
        extents[entryKey] = {top, top + (float)rowHeights[i]};
    }

    state.layout = std::make_unique<DropLayout> (computeDropLayout (ids, extents, state.draggedIds));
    state.dropIndex = state.layout->rowsAbove;
    state.blockTop = state.layout->blockTop;
    // Reads state.layout, so it comes after that is set, and before layoutRowsForDrag hides the
    // dragged rows.
    takeSnapshot (state);

    drag = std::move (state);
    layoutRowsForDrag();

    setMouseCursor (draggingHandCursor());
    repaint();

    // Drag events keep coming while the pointer rests, so the list can scroll.
    juce::Desktop::getInstance().beginDragAutoRepeat (autoScrollIntervalMs);
}

void SidebarList::dragMoved (float y)
{
    if (!drag)
        return;

    drag->delta = y - drag->startY;

    // The drop index counts only rows that are not dragged. Rows are laid out again only when it
    // changes, while the repaint below comes with each move, as the picture follows the pointer.
    const auto count = drag->layout->dropIndexFor (y);
    if (count != drag->dropIndex)
    {
        drag->dropIndex = count;
        layoutRowsForDrag();
    }

    repaint();

    // A long list follows the pointer when it is held near the viewport's edge.
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        // autoScroll expects viewport coordinates. Half the width as x keeps the pointer away from
        // the side edges, so only y decides.
        const auto inViewport = viewport->getLocalPoint (this, juce::Point<int> (0, juce::roundToInt (y)));
        viewport->autoScroll (viewport->getWidth() / 2, inViewport.y, autoScrollBorder, autoScrollSpeed);
    }
}

void SidebarList::layoutRowsForDrag()
{
    const auto count = juce::jmin (rows.size(), entries.size());
    // Size and move callbacks can arrive before the first rebuild, when there is nothing to place.
    if (count == 0)
        return;

    // Rows are kept a screenful beyond the view, and while dragging as far
    // again as the dragged block moves the rest.
    const auto view = visibleArea();
    // A view from 1000 to 1600 reaches from 400 to 2200; dragging a block 200 high widens that to
    // 200 and 2400, since rows are chosen by their place at rest but may be shifted by the block.
    const auto reach = view.getHeight() + (drag ? (int)drag->layout->blockHeight : 0);
    const auto from = view.getY() - reach;
    const auto to = view.getBottom() + reach;

    const auto first = (size_t)std::distance (
        rowTops.begin(), std::upper_bound (rowTops.begin(), rowTops.begin() + (long)count, from));
    // One step back takes in the row that straddles the edge: with tops 0, 30, 60 and from at 40,
    // the first top beyond is index 2, and row 1 still reaches to 60.
    const auto begin = first > 0 ? first - 1 : 0;
    const auto end = (size_t)std::distance (
        rowTops.begin(), std::lower_bound (rowTops.begin(), rowTops.begin() + (long)count, to));

    for (size_t i = 0; i < count; ++i)
    {
        auto& row = rows[i];
        const auto inReach = i >= begin && i < end;

        // A row under a press lives on out of view: its gesture is not over.
        if (row != nullptr && !inReach && !isPressed (row.get()))
        {
            row.reset();
            continue;
        }

        if (!inReach && row == nullptr)
            continue;

        const auto& id = entryId (entries[i]);
        const auto dragged = drag && drag->draggedIds.count (id) > 0;
        const auto offset = drag ? drag->layout->offsetFor (id, drag->dropIndex) : 0.0f;
        const juce::Rectangle<int> bounds (0, rowTops[i] + (int)offset, getWidth(), rowHeights[i]);

        if (row == nullptr)
        {
            // Placed and shown before it joins the list, so it asks for one repaint.
            row = makeRow (i);
            row->setBounds (bounds);
            // A dragged row is hidden because paintOverChildren draws its picture instead.
            row->setVisible (!dragged);
            // Leaves visibility as set above, where addAndMakeVisible would show a dragged row.
            addChildComponent (*row);
        }
        else
        {
            row->setBounds (bounds);
            row->setVisible (!dragged);
        }
    }
}

// Callers must have checked that a drag runs, as drag is dereferenced here. The order is the
// list's, which is what dropIndex counts in.
std::vector<juce::Uuid> SidebarList::idsNotDragged() const
{
    std::vector<juce::Uuid> ids;

    for (const auto& entry : entries)
        if (drag->draggedIds.count (entryId (entry)) == 0)
            ids.push_back (entryId (entry));

    return ids;
}

std::optional<juce::Uuid> SidebarList::dropBeforeId() const
{
    if (!drag)
        return std::nullopt;

    const auto ids = idsNotDragged();
    // With A, B, C, D listed and B dragged, the others are A, C, D: index 2 means before D, and
    // index 3 means the end.
    if (drag->dropIndex >= 0 && drag->dropIndex < (int)ids.size())
        return ids[(size_t)drag->dropIndex];

    return std::nullopt;
}

// The row just above the gap decides: a header gives its own group, a track the group it belongs
// to. A drop right below a group's last track therefore joins that group.
std::optional<juce::Uuid> SidebarList::dropTargetGroup() const
{
    if (!drag || drag->kind == 1)
        return std::nullopt;

    std::vector<const TrackListEntry*> remaining;
    for (const auto& entry : entries)
        if (drag->draggedIds.count (entryId (entry)) == 0)
            remaining.push_back (&entry);

    const auto above = drag->dropIndex - 1;
    if (drag->dropIndex <= 0 || above >= (int)remaining.size())
        return std::nullopt;

    const auto& entry = *remaining[(size_t)above];

    if (entry.kind == 0)
        return entry.group.id;

    if (auto owner = entry.owningGroup())
        return owner;

    // While searching no track is listed under a header; the library still
    // knows its group.
    if (const auto* group = model.store->findGroupOfTrack (entry.track.id))
        return group->id;

    return std::nullopt;
}

void SidebarList::endDrag()
{
    if (!drag)
        return;

    // Both answers are worked out from drag and the current entries, so they are taken before the
    // reset.
    const auto before = dropBeforeId();
    const auto target = dropTargetGroup();
    const auto kind = drag->kind;
    const auto grabbedId = drag->grabbedId;

    // Cleared before the model is changed, since rebuild would otherwise turn away the refresh
    // that follows.
    drag.reset();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    layoutRowsForDrag();

    if (kind == 1)
        model.moveTrackGroup (grabbedId, before);
    else
        model.moveTracks (model.trackIdsForActionInOrder (grabbedId), before, target);

    rebuild();
}

//==============================================================================
juce::PopupMenu SidebarList::sortItems (PlayerModel& model)
{
    juce::PopupMenu menu;
    // The menu is shown asynchronously and may outlast the model; the item then does nothing.
    auto weakModel = model.weakReference();
    // A name's position is the key handed to sortTracks, so the order here has to match the
    // model's keys.
    const char* keys[] = {"Title", "Soloist", "Instrument", "Duration"};

    for (int key = 0; key < 4; ++key)
        menu.addItem (keys[key],
                      [weakModel, key]
                      {
                          if (auto* m = weakModel.get())
                              m->sortTracks (key);
                      });

    return menu;
}

juce::PopupMenu SidebarList::emptyAreaMenu()
{
    juce::PopupMenu menu;
    menu.addSubMenu ("Sort Library By", sortItems (model));
    return menu;
}

void SidebarList::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        emptyAreaMenu().showMenuAsync (Menus::optionsAtMouse());
}

void SidebarList::mouseUp (const juce::MouseEvent& e)
{
    // Only a plain click below the last row clears the selection; the end of a drag or of a menu
    // click leaves it alone.
    if (e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown() || e.y < totalHeight)
        return;

    model.setSelectedTrackIds ({});
}

void SidebarList::paint (juce::Graphics& g)
{
    g.fillAll (Theme::window());
}

void SidebarList::paintOverChildren (juce::Graphics& g)
{
    if (!drag || !drag->snapshot.isValid())
        return;

    // Moves the block by as much as the pointer: grabbed at 210 with its top at 200 and dragged to
    // 260, its top is drawn at 250.
    const auto top = drag->blockTop + drag->delta;
    const auto w = (float)getWidth();
    const auto& picture = drag->snapshot;
    // Keeps the picture's proportions within a margin of one pixel on each side; takeSnapshot
    // makes it at least one pixel wide, so the division holds.
    const auto pictureHeight = (float)picture.getHeight() / (float)picture.getWidth() * (w - 2.0f);

    g.setOpacity (1.0f);
    g.drawImage (picture, {1.0f, top + drag->snapshotOffset, w - 2.0f, pictureHeight},
                 juce::RectanglePlacement::stretchToFit);

    g.setColour (Theme::choose (0x1e2a5e, 0x8fb6e8));
    // The outline spans the whole block, even where the picture holds only its visible part.
    g.drawRoundedRectangle ({1.0f, top, w - 2.0f, drag->layout->blockHeight}, 3.0f, 1.0f);
}

void SidebarList::resized()
{
    layoutRowsForDrag();
}

void SidebarList::moved()
{
    // Scrolling by dragMoved also arrives here, so rows coming into view during a drag are made at
    // their shifted places.
    layoutRowsForDrag();
}

void SidebarList::parentSizeChanged()
{
    layoutRowsForDrag();
}
} // namespace tarnwick
