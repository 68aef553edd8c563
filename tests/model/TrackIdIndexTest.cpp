#include "model/TrackIdIndex.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
namespace
{
/** An id from two 64-bit halves, as a file written by hand or by another program may hold. */
juce::Uuid idOf (std::uint64_t high, std::uint64_t low)
{
    juce::uint8 bytes[16];
    for (int i = 0; i < 8; ++i)
    {
        bytes[i] = (juce::uint8) (high >> (56 - 8 * i));
        bytes[8 + i] = (juce::uint8) (low >> (56 - 8 * i));
    }
    return juce::Uuid (bytes);
}

std::vector<size_t> placesOf (const TrackIdIndex& index, const juce::Uuid& id)
{
    std::vector<size_t> places;
    index.forEachPlaceOf (id, [&places] (size_t place) { places.push_back (place); });
    return places;
}
} // namespace

TEST (TrackIdIndex, findsEveryPlaceOfAnIdInDocumentOrderWhateverTheIdsLookLike)
{
    // Ids alike in one half, counted ids, random ones, and one id three tracks share.
    std::vector<Track> tracks;
    for (std::uint64_t i = 0; i < 300; ++i)
    {
        Track track;
        track.id = i < 100 ? idOf (7, i) : i < 200 ? idOf (i, 7) : juce::Uuid();
        tracks.push_back (track);
    }
    const auto shared = tracks[5].id;
    tracks[150].id = shared;
    tracks[299].id = shared;

    const TrackIdIndex index (tracks);

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        if (tracks[i].id == shared)
            continue;
        EXPECT_EQ (placesOf (index, tracks[i].id), std::vector<size_t>{i}) << i;
    }
    EXPECT_EQ (placesOf (index, shared), (std::vector<size_t>{5, 150, 299}));

    for (const auto& absent : {idOf (7, 100), idOf (100, 8), juce::Uuid(), juce::Uuid::null()})
    {
        EXPECT_FALSE (index.contains (absent)) << absent.toDashedString();
        EXPECT_TRUE (placesOf (index, absent).empty());
    }
    EXPECT_FALSE (TrackIdIndex ({}).contains (shared)) << "an empty library";
}
} // namespace tarnwick::test
