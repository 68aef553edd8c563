#include "model/TrackIdIndex.h"

#include <cstring>

namespace tarnwick
{
TrackIdIndex::Key TrackIdIndex::Key::of (const juce::Uuid& id) noexcept
{
    Key key;
    std::memcpy (&key.high, id.getRawData(), 8);
    std::memcpy (&key.low, id.getRawData() + 8, 8);
    return key;
}

std::uint64_t TrackIdIndex::Key::hash() const noexcept
{
    // Both halves mixed: ids made by hand or by another program need not be random.
    auto h = high * 0x9e3779b97f4a7c15ull ^ low;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

TrackIdIndex::TrackIdIndex (const std::vector<Track>& tracks)
{
    const auto count = tracks.size();
    keys.reserve (count);
    for (const auto& track : tracks)
        keys.push_back (Key::of (track.id));

    // At most half full, so a look-up takes a probe or two.
    size_t slotCount = 16;
    while (slotCount < count * 2)
        slotCount *= 2;
    slots.assign (slotCount, none);
    slotMask = slotCount - 1;
    nextWithSameId.assign (count, none);

    // From the back, each place goes in front of the later ones with its id,
    // so every chain runs in document order.
    for (auto place = count; place-- > 0;)
    {
        const auto& key = keys[place];
        for (auto slot = key.hash() & slotMask;; slot = (slot + 1) & slotMask)
        {
            auto& first = slots[slot];
            if (first == none || keys[first] == key)
            {
                nextWithSameId[place] = first;
                first = (std::uint32_t)place;
                break;
            }
        }
    }
}

std::uint32_t TrackIdIndex::firstPlaceOf (const Key& key) const noexcept
{
    for (auto slot = key.hash() & slotMask;; slot = (slot + 1) & slotMask)
        if (const auto first = slots[slot]; first == none || keys[first] == key)
            return first;
}
} // namespace tarnwick
