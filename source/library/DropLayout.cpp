/*
 * Works out, from the row positions when a drag starts, where the dragged block would land and how
 * far the other rows shift. computeDropLayout measures the block first, then walks the remaining
 * rows to fill the layout; the two lookups afterwards only read it. Slots and insertion indices
 * leave the dragged rows out of the count.
 */
#include "library/DropLayout.h"

#include <algorithm>
#include <optional>

namespace tarnwick
{
int DropLayout::insertionIndexFor (float y) const
{
    int index = 0;

    // Midpoints 10, 30 and 50 with y = 35 give 2. The walk stops at the first midpoint not above
    // y, so it relies on display order.
    for (auto midpoint : midpoints)
    {
        if (!(midpoint < y))
            break;
        ++index;
    }

    return index;
}

float DropLayout::offsetFor (const juce::Uuid& rowId, int insertionIndex) const
{
    const auto found = slotOf.find (rowId);

    if (found == slotOf.end())
        return 0.0f;

    const auto slot = found->second;
    auto offset = 0.0f;

    // Rows from the gap downwards make room for the block; rows below the
    // block's old place close the space it left. Both together cancel out.
    if (slot >= insertionIndex)
        offset += blockHeight;
    // With rows 20 high and the second dragged, rowsAbove is 1: a gap at 0 moves slot 0 by +20 and
    // slot 1 by 20 - 20 = 0.
    if (slot >= rowsAbove)
        offset -= blockHeight;

    return offset;
}

DropLayout computeDropLayout (const std::vector<juce::Uuid>& rowIds,
                              const std::map<juce::Uuid, std::pair<float, float>>& rowExtents,
                              const std::set<juce::Uuid>& draggedIds)
{
    DropLayout layout;
    std::optional<float> top, bottom;

    for (const auto& id : draggedIds)
    {
        if (const auto extent = rowExtents.find (id); extent != rowExtents.end())
        {
            top = top ? std::min (*top, extent->second.first) : extent->second.first;
            bottom = bottom ? std::max (*bottom, extent->second.second) : extent->second.second;
        }
    }

    if (top && bottom)
    {
        layout.blockTop = *top;
        layout.blockHeight = *bottom - *top;
    }

    int slot = 0;

    for (const auto& id : rowIds)
    {
        if (draggedIds.count (id) != 0)
            continue;

        const auto extent = rowExtents.find (id);
        const auto rowTop = extent != rowExtents.end() ? extent->second.first : 0.0f;

        if (extent != rowExtents.end())
        {
            auto midpoint = (rowTop + extent->second.second) / 2.0f;

            // Closes the hole the block leaves: a row from 40 to 60 below a block 20 high gets 50
            // - 20 = 30.
            if (rowTop > layout.blockTop)
                midpoint -= layout.blockHeight;

            layout.midpoints.push_back (midpoint);
        }

        if (rowTop < layout.blockTop)
            ++layout.rowsAbove;

        layout.slotOf[id] = slot++;
    }

    return layout;
}

} // namespace tarnwick
