#pragma once

#include "library/LibraryDocument.h"

#include <cstdint>
#include <vector>

namespace tarnwick
{
/** The places of a document's tracks by id, for the lists that look up every
    member of every group: one open-addressed table built in a single pass,
    with no allocation per track and no call into the framework per id. Ids are
    taken as they stand: an id that two tracks share gives both places, in
    document order.

    A value made from the tracks at one moment; it holds no reference to them.
    Any thread, for the copy of the tracks it was made from. */
class TrackIdIndex
{
public:
    explicit TrackIdIndex (const std::vector<Track>& tracks);

    /** Calls visit (index) for each track with the id, in document order. */
    template <typename Visit> void forEachPlaceOf (const juce::Uuid& id, Visit&& visit) const
    {
        for (auto place = firstPlaceOf (Key::of (id)); place != none; place = nextWithSameId[place])
            visit ((size_t)place);
    }

    bool contains (const juce::Uuid& id) const { return firstPlaceOf (Key::of (id)) != none; }

private:
    struct Key
    {
        std::uint64_t high = 0, low = 0;

        static Key of (const juce::Uuid& id) noexcept;
        bool operator== (const Key& other) const noexcept { return high == other.high && low == other.low; }
        std::uint64_t hash() const noexcept;
    };

    static constexpr std::uint32_t none = 0xffffffffu;

    std::uint32_t firstPlaceOf (const Key& key) const noexcept;

    /** Each track's id, by its place in the document. */
    std::vector<Key> keys;
    /** The first place of each id present; `none` for an empty slot. */
    std::vector<std::uint32_t> slots;
    /** The next place holding the same id, or `none`. */
    std::vector<std::uint32_t> nextWithSameId;
    std::uint64_t slotMask = 0;
};
} // namespace tarnwick
