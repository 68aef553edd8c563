#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace tarnwick
{
/** Frames of several channels handed from one writer to one reader without a
    lock: the writer appends at `written` and publishes it; the reader takes
    frames below it and publishes `released`, everything before which the
    writer may overwrite. Both counts only grow; frame k lives at k mod the
    capacity.

    allocate runs while neither side uses the ring. */
class FrameRing
{
public:
    void allocate (int numChannels, int capacityFrames)
    {
        channels.assign ((size_t)numChannels, std::vector<float> ((size_t)capacityFrames, 0.0f));
        capacity = capacityFrames;
        written.store (0);
        released.store (0);
    }

    int getNumChannels() const noexcept { return (int)channels.size(); }
    int getCapacity() const noexcept { return capacity; }

    /** Writer: room for this many more frames. */
    juce::int64 freeSpace() const noexcept
    {
        return capacity -
               (written.load (std::memory_order_relaxed) - released.load (std::memory_order_acquire));
    }

    /** Writer: appends frames (at most freeSpace) and makes them visible. */
    void write (const float* const* source, int frames) noexcept
    {
        const auto start = written.load (std::memory_order_relaxed);
        const auto index = (int)(start % capacity);
        const auto first = std::min (frames, capacity - index);

        for (size_t c = 0; c < channels.size(); ++c)
        {
            auto* data = channels[c].data();
            std::copy (source[c], source[c] + first, data + index);
            std::copy (source[c] + first, source[c] + frames, data);
        }

        written.store (start + frames, std::memory_order_release);
    }

    /** Reader: copies frames [from, from + frames), which must lie between
        released and written, into dest at destOffset. */
    void read (juce::int64 from, int frames, float* const* dest, int destOffset) const noexcept
    {
        const auto index = (int)(from % capacity);
        const auto first = std::min (frames, capacity - index);

        for (size_t c = 0; c < channels.size(); ++c)
        {
            const auto* data = channels[c].data();
            std::copy (data + index, data + index + first, dest[c] + destOffset);
            std::copy (data, data + (frames - first), dest[c] + destOffset + first);
        }
    }

    /** One frame of one channel, for the reader. */
    float sample (int channel, juce::int64 frame) const noexcept
    {
        return channels[(size_t)channel][(size_t)(frame % capacity)];
    }

    std::atomic<juce::int64> written{0};
    std::atomic<juce::int64> released{0};

private:
    std::vector<std::vector<float>> channels;
    int capacity = 0;
};

/** The newest of a value written by one thread and read by another, without a
    lock and without the reader ever seeing a half-written value: three slots
    that the two sides swap. T is copied, so keep it small and allocation-free. */
template <typename T> class LatestValue
{
public:
    LatestValue() = default;
    explicit LatestValue (const T& initial) { slots.fill (initial); }

    /** Writer. */
    void publish (const T& value) noexcept
    {
        slots[(size_t)writeSlot] = value;
        writeSlot = ready.exchange (writeSlot | freshFlag, std::memory_order_acq_rel) & slotMask;
    }

    /** Reader: true with the value when one was published since the last take. */
    bool take (T& value) noexcept
    {
        if ((ready.load (std::memory_order_relaxed) & freshFlag) == 0)
            return false;

        readSlot = ready.exchange (readSlot, std::memory_order_acq_rel) & slotMask;
        value = slots[(size_t)readSlot];
        return true;
    }

private:
    static constexpr int freshFlag = 4;
    static constexpr int slotMask = 3;

    std::array<T, 3> slots{};
    std::atomic<int> ready{1};
    int writeSlot = 0; // writer's own
    int readSlot = 2;  // reader's own
};

} // namespace tarnwick
