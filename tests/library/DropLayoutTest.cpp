/*
 * Checks the geometry computeDropLayout works out for dragging rows in a list: the block the
 * dragged rows form, the centres of the rows left once that block is taken out, and how far a row
 * shifts for a given insertion index. Rows stacks rows of known heights and picks the dragged ones
 * by index, so the expected numbers can be worked out by hand.
 */
#include "library/DropLayout.h"

#include <gtest/gtest.h>

namespace tarnwick
{
namespace
{
struct Rows
{
    /** Rows stacked from 0 downwards with the given heights. */
    explicit Rows (std::initializer_list<float> heights)
    {
        float top = 0.0f;
        for (auto height : heights)
        {
            ids.emplace_back();
            // Top and bottom edge, so heights 36 and 24 give {0, 36} and {36, 60}. The default
            // Uuid is random, which keeps the keys distinct.
            extents[ids.back()] = {top, top + height};
            top += height;
        }
    }

    DropLayout dragging (std::initializer_list<int> indices) const
    {
        std::set<juce::Uuid> dragged;
        for (auto index : indices)
            dragged.insert (ids[(size_t)index]);
        return computeDropLayout (ids, extents, dragged);
    }

    std::vector<juce::Uuid> ids;
    std::map<juce::Uuid, std::pair<float, float>> extents;
};
} // namespace

TEST (DropLayout, gapOpensWhereThePointerCrossesACentre)
{
    const Rows rows{36, 36, 36, 36}; // A B C D
    const auto& a = rows.ids[0];
    const auto& b = rows.ids[1];
    const auto& c = rows.ids[2];
    const auto& d = rows.ids[3];
    const auto layout = rows.dragging ({1});

    EXPECT_EQ (layout.blockTop, 36.0f);
    EXPECT_EQ (layout.blockHeight, 36.0f);
    // Without B the other rows close up to tops 0, 36 and 72, which puts their centres at 18, 54
    // and 90.
    EXPECT_EQ (layout.midpoints, (std::vector<float>{18, 54, 90}));
    EXPECT_EQ (layout.slotOf, (std::map<juce::Uuid, int>{{a, 0}, {c, 1}, {d, 2}}));
    EXPECT_EQ (layout.rowsAbove, 1);

    EXPECT_EQ (layout.insertionIndexFor (60.0f), 2);
    EXPECT_EQ (layout.insertionIndexFor (54.0f), 1) << "exactly on a centre counts as above it";
    EXPECT_EQ (layout.insertionIndexFor (-5.0f), 0);
    EXPECT_EQ (layout.insertionIndexFor (500.0f), 3);
    EXPECT_EQ (layout.dropIndexFor (60.0f), 2);

    // With the gap at index 2, C in slot 1 lies before it and moves up by the block height into
    // B's old place, while D in slot 2 stays.
    EXPECT_EQ (layout.offsetFor (c, 2), -36.0f);
    EXPECT_EQ (layout.offsetFor (d, 2), 0.0f);
    EXPECT_EQ (layout.offsetFor (a, 0), 36.0f);
    EXPECT_EQ (layout.offsetFor (a, 2), 0.0f);
    EXPECT_EQ (layout.offsetFor (b, 0), 0.0f) << "a dragged row has no slot";

    for (const auto& id : {a, c, d})
        EXPECT_EQ (layout.offsetFor (id, layout.rowsAbove), 0.0f) << "over its old place nothing moves";
}

TEST (DropLayout, groupHeaderAndItsTracksMoveAsOneBlock)
{
    const Rows rows{36, 24, 36, 36, 36}; // track, header, two tracks in the group, track
    const auto layout = rows.dragging ({1, 2, 3});

    EXPECT_EQ (layout.blockTop, 36.0f);
    // 24 + 36 + 36. The two rows left close up to 0 and 36, hence the centres 18 and 54.
    EXPECT_EQ (layout.blockHeight, 96.0f);
    EXPECT_EQ (layout.midpoints, (std::vector<float>{18, 54}));
    EXPECT_EQ (layout.rowsAbove, 1);
}

TEST (DropLayout, draggingEveryRowLeavesNothing)
{
    const Rows rows{20, 20};
    const auto layout = rows.dragging ({0, 1});

    EXPECT_TRUE (layout.midpoints.empty());
    EXPECT_TRUE (layout.slotOf.empty());
    EXPECT_EQ (layout.rowsAbove, 0);
    EXPECT_EQ (layout.insertionIndexFor (10.0f), 0);

    const auto none = computeDropLayout (rows.ids, rows.extents, {juce::Uuid()});
    EXPECT_EQ (none.blockHeight, 0.0f) << "no dragged row with a position";
    EXPECT_EQ (none.blockTop, 0.0f);
}
} // namespace tarnwick
