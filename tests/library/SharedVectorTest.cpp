/*
 * Tests a vector whose copies share one buffer until one of them is changed, first by itself, then
 * inside Track and then across threads.
 */
#include "library/SharedVector.h"
#include "library/LibraryDocument.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarnwick::test
{
TEST (SharedVector, copiesShareTheBufferUntilOneIsChanged)
{
    SharedVector<int> original{1, 2, 3};
    const auto copy = original;
    // The original is read through const so that the access can't count as a change, which could
    // give it a buffer of its own.
    EXPECT_EQ (copy.data(), std::as_const (original).data()) << "a copy allocates nothing";

    original.push_back (4);
    original[0] = 10;
    EXPECT_EQ (copy, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ (original, (std::vector<int>{10, 2, 3, 4}));

    // Positions taken from the shared buffer still name the same place once the
    // buffer is copied for the change.
    auto shared = copy;
    // The iterator comes from copy, not from shared. Inserting at position 1 gives 1, 7, 2, 3, and
    // erasing from position 2 leaves 1, 7.
    shared.insert (copy.begin() + 1, 7);
    shared.erase (shared.begin() + 2, shared.end());
    EXPECT_EQ (shared, (std::vector<int>{1, 7}));
    EXPECT_EQ (copy, (std::vector<int>{1, 2, 3}));
}

TEST (SharedVector, anEditOfATrackCopyLeavesTheOriginalWhole)
{
    Track track;
    track.licks.push_back (Lick{juce::Uuid(), "head", 1.0, 2.0, 0, {"blues"}});
    track.noteGroups = {ItemGroup (juce::Uuid(), "A", {track.licks[0].id})};

    auto copy = track;
    for (auto& note : copy.licks)
        note.name = "changed";
    // Clearing the members through edit() must not reach the group that track still holds.
    copy.noteGroups.edit().front().members.clear();
    copy.eqBands[0].gain = 6.0;

    EXPECT_EQ (track.licks[0].name, "head");
    EXPECT_EQ (track.noteGroups[0].members.size(), 1u);
    EXPECT_EQ (track.eqBands, defaultEqBands());
    EXPECT_EQ (Track().eqBands, defaultEqBands()) << "the shared default bands are never changed";
    EXPECT_NE (copy, track);
}

TEST (SharedVector, aCopyReadOnAnotherThreadIsUntouchedByTheOwnersChanges)
{
    SharedVector<std::string> owned (std::vector<std::string> (1000, "text"));
    const auto snapshot = owned;

    // The lambda captures its own copy by value, so the text it reads stays alive and unchanged
    // while the owner writes, with no lock between them.
    std::thread reader (
        [snapshot]
        {
            for (int round = 0; round < 200; ++round)
                for (const auto& item : snapshot)
                    ASSERT_EQ (item, "text");
        });

    for (int round = 0; round < 200; ++round)
        owned[(size_t)round] = "changed";

    reader.join();
    EXPECT_EQ (snapshot[0], "text");
    EXPECT_EQ (owned[0], "changed");
}
} // namespace tarnwick::test
