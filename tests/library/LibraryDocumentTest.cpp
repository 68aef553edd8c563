/*
 * Pins down the default values, equality and limits of the library's record types, built in memory
 * without any reading or writing. The defaults matter to the JSON reader's tests, which expect
 * them where a key is missing or null.
 */
#include <gtest/gtest.h>

#include "library/LibraryDocument.h"

#include <cmath>

namespace tarnwick
{
namespace
{
TEST (LibraryDocument, defaultTrackHasTheFiveDefaultBandsAndNoOptionalState)
{
    Track track;
    EXPECT_EQ (track.speed, 1.0);
    EXPECT_FALSE (track.year.has_value());
    EXPECT_FALSE (track.loopA.has_value());
    EXPECT_FALSE (track.loopB.has_value());
    EXPECT_TRUE (track.licks.empty() && track.markers.empty() && track.noteGroups.empty());
    ASSERT_EQ (track.eqBands.size(), 5u);
    EXPECT_EQ (track.eqBands, defaultEqBands());
    EXPECT_EQ (track.eqBands.front().kind, EqBand::LowShelf);
    EXPECT_EQ (track.eqBands.back().frequency, 8000.0);
    EXPECT_FALSE (track.id.isNull());
}

TEST (LibraryDocument, defaultRecordsGetDistinctIds)
{
    EXPECT_NE (Lick().id, Lick().id);
    EXPECT_NE (Marker().id, Marker().id);
    EXPECT_NE (ItemGroup().id, ItemGroup().id);
    EXPECT_EQ (ItemGroup().name, "Group");
}

TEST (LibraryDocument, kindTextsAreExactAndFallBackToPeak)
{
    EXPECT_EQ (EqBand::kindFromName ("lowShelf"), EqBand::LowShelf);
    EXPECT_EQ (EqBand::kindFromName ("highShelf"), EqBand::HighShelf);
    // Matching is case-sensitive, and a text that matches no kind gives Peak. The number 7,
    // outside the enum, likewise gives the text "peak".
    EXPECT_EQ (EqBand::kindFromName ("LowShelf"), EqBand::Peak);
    EXPECT_EQ (EqBand::kindName (static_cast<EqBand::Kind> (7)), "peak");
    EXPECT_EQ (EqBand::kindName (EqBand::HighShelf), "highShelf");
}

TEST (LibraryDocument, equalityIsOrderSensitiveAndNaNNeverEqual)
{
    Lick first;
    first.tags = {"a", "b"};
    // A copy keeps the id, so the two start out equal; two new licks would already differ by their
    // ids.
    auto second = first;
    EXPECT_EQ (first, second);
    second.tags = {"b", "a"};
    EXPECT_FALSE (first == second);

    ItemGroup group (juce::Uuid(), "G", {juce::Uuid(), juce::Uuid()});
    auto reversed = group;
    std::swap (reversed.members[0], reversed.members[1]);
    EXPECT_FALSE (group == reversed);

    auto bands = defaultEqBands();
    bands[2].gain = std::nan ("");
    // NaN is unequal to itself, so one such gain makes the bands differ even from themselves.
    EXPECT_FALSE (bands == bands);
}

TEST (LibraryDocument, clampedLimitsEveryField)
{
    // The two bands leave the ranges on opposite sides, which together shows 20 to 20,000 for
    // frequency, -18 to 18 for gain and 0.3 to 8 for q.
    const EqBand wild{3, EqBand::Peak, 5.0, 40.0, 20.0};
    const auto band = wild.clamped();
    EXPECT_EQ (band.frequency, 20.0);
    EXPECT_EQ (band.gain, 18.0);
    EXPECT_EQ (band.q, 8.0);
    const auto low = EqBand{3, EqBand::Peak, 50000.0, -40.0, 0.0}.clamped();
    EXPECT_EQ (low.frequency, 20000.0);
    EXPECT_EQ (low.gain, -18.0);
    EXPECT_EQ (low.q, 0.3);
}
} // namespace
} // namespace tarnwick
