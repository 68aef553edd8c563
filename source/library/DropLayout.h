#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tarnwick
{
/** The geometry of the rows that are not dragged while tracks or a group are
    dragged in the track list: where the gap for the dragged block opens for a
    pointer position, and how far each remaining row moves to show it. Computed
    once when the drag starts; pure value, any thread. */
struct DropLayout
{
    /** Number of leading midpoints that lie above y (a pointer exactly on a
        midpoint counts as above it): the index at which the block would go. */
    int insertionIndexFor (float y) const;
    int dropIndexFor (float y) const { return insertionIndexFor (y); }

    /** The shift of a remaining row while the gap is at `insertionIndex`; 0 for
        a dragged row. */
    float offsetFor (const juce::Uuid& rowId, int insertionIndex) const;

    /** Per remaining row, in display order: its centre with the dragged rows taken out. */
    std::vector<float> midpoints;
    /** Per remaining row: its index among the remaining rows. */
    std::map<juce::Uuid, int> slotOf;
    /** Remaining rows whose top lies above the block: the block's present insertion index. */
    int rowsAbove = 0;
    float blockTop = 0.0f;
    float blockHeight = 0.0f;
};

/** `rowIds` in display order (a group header by its group's id), each row's
    top and bottom in list coordinates, and the dragged ids. A row without a
    position gets a slot but no midpoint. */
DropLayout computeDropLayout (const std::vector<juce::Uuid>& rowIds,
                              const std::map<juce::Uuid, std::pair<float, float>>& rowExtents,
                              const std::set<juce::Uuid>& draggedIds);

} // namespace tarnwick
