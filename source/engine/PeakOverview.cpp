#include "engine/PeakOverview.h"

#include "platform/FileReplacement.h"

#include "engine/ChannelSum.h"
#include "library/AudioFileInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick
{
namespace
{
constexpr int blockFrames = 262144;
constexpr int32_t formatVersion = 2;
constexpr size_t headerBytes = 12;
constexpr size_t fileBytes = headerBytes + 8 * PeakOverview::columnCount;
// The file starts with the letters themselves, so it is recognisable in a hex dump.
constexpr char magic[4] = {'K', 'P', 'Q', 'R'};

int32_t readInt32 (const uint8_t* bytes)
{
    return static_cast<int32_t> (juce::ByteOrder::littleEndianInt (bytes));
}

float readFloat32 (const uint8_t* bytes)
{
    const auto bits = juce::ByteOrder::littleEndianInt (bytes);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void appendInt32 (juce::MemoryOutputStream& out, int32_t value)
{
    out.writeInt (value); // writeInt is little-endian
}

void appendFloat32 (juce::MemoryOutputStream& out, float value)
{
    out.writeFloat (value); // writeFloat is little-endian
}

/** First frames of every column for a file of `length` frames: frame i lies in
    column min(trunc(i / w), 4095) with w = length / 4096. The boundaries are
    found from that same expression so runs and per-frame mapping never differ. */
std::vector<juce::int64> columnBoundaries (juce::int64 length)
{
    const int n = PeakOverview::columnCount;
    const double width = static_cast<double> (length) / n;
    const auto columnOf = [width] (juce::int64 frame)
    { return static_cast<juce::int64> (static_cast<double> (frame) / width); };

    std::vector<juce::int64> first (static_cast<size_t> (n) + 1);
    first[0] = 0;

    for (int c = 1; c < n; ++c)
    {
        auto frame = std::max (static_cast<juce::int64> (std::ceil (c * width)), first[(size_t)c - 1]);

        while (frame > first[(size_t)c - 1] && columnOf (frame - 1) >= c)
            --frame;

        while (frame < length && columnOf (frame) < c)
            ++frame;

        first[(size_t)c] = std::min (frame, length);
    }

    first[(size_t)n] = length;
    return first;
}
} // namespace

bool operator== (const PeakOverview& a, const PeakOverview& b)
{
    return a.minima == b.minima && a.maxima == b.maxima;
}

std::optional<PeakOverview> computePeakOverview (const juce::File& audioFile,
                                                 const std::function<bool()>& shouldCancel, bool* readWhole)
{
    std::unique_ptr<juce::AudioFormatReader> reader (sharedFormatManager().createReaderFor (audioFile));

    if (readWhole != nullptr)
        *readWhole = false;

    if (reader == nullptr)
        return std::nullopt;

    PeakOverview overview;
    const auto length = reader->lengthInSamples;

    if (length < 1)
    {
        if (readWhole != nullptr)
            *readWhole = true;
        return overview;
    }

    const int n = PeakOverview::columnCount;
    overview.minima.assign ((size_t)n, 0.0f);
    overview.maxima.assign ((size_t)n, 0.0f);

    const auto boundaries = columnBoundaries (length);
    const int channels = std::max (1, static_cast<int> (reader->numChannels));
    const auto blockSize = static_cast<int> (std::min<juce::int64> (blockFrames, length));
    juce::AudioBuffer<float> block (channels, blockSize);
    std::vector<float> scratch ((size_t)blockSize);
    const float perChannel = 1.0f / static_cast<float> (channels);
    int column = 0;

    for (juce::int64 blockStart = 0; blockStart < length; blockStart += blockSize)
    {
        if (shouldCancel && shouldCancel())
            return std::nullopt;

        const auto count = static_cast<int> (std::min<juce::int64> (blockSize, length - blockStart));

        if (!reader->read (block.getArrayOfWritePointers(), channels, blockStart, count))
            return overview;

        const float* sum = sumOfChannels (block, count, scratch);

        const auto blockEnd = blockStart + count;

        while (column < n && boundaries[(size_t)column + 1] <= blockStart)
            ++column;

        for (; column < n && boundaries[(size_t)column] < blockEnd; ++column)
        {
            const auto from = std::max (boundaries[(size_t)column], blockStart);
            const auto to = std::min (boundaries[(size_t)column + 1], blockEnd);

            if (to > from)
            {
                // Scaling and clamping are monotonic, so they can follow the
                // search instead of touching every frame.
                const auto range = juce::FloatVectorOperations::findMinAndMax (sum + (from - blockStart),
                                                                               static_cast<int> (to - from));
                const auto mean = [perChannel] (float v)
                { return juce::jlimit (-1.0f, 1.0f, v * perChannel); };

                // A NaN in a float file must not reach the overview.
                if (!std::isnan (range.getStart()) && !std::isnan (range.getEnd()))
                {
                    auto& low = overview.minima[(size_t)column];
                    auto& high = overview.maxima[(size_t)column];
                    low = std::min (low, mean (range.getStart()));
                    high = std::max (high, mean (range.getEnd()));
                }
            }

            if (boundaries[(size_t)column + 1] > blockEnd)
                break; // the column goes on in the next block
        }
    }

    if (readWhole != nullptr)
        *readWhole = true;

    return overview;
}

juce::MemoryBlock serialisePeakOverview (const PeakOverview& overview)
{
    juce::MemoryOutputStream out;
    out.write (magic, sizeof (magic));
    appendInt32 (out, formatVersion);
    appendInt32 (out, static_cast<int32_t> (overview.minima.size()));

    for (auto v : overview.minima)
        appendFloat32 (out, v);

    for (auto v : overview.maxima)
        appendFloat32 (out, v);

    return out.getMemoryBlock();
}

void writePeakOverview (const PeakOverview& overview, const juce::File& peaksFile)
{
    const auto data = serialisePeakOverview (overview);
    platform::replaceFileAtomically (peaksFile, data.getData(), data.getSize());
}

std::optional<PeakOverview> parsePeakOverview (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    if (bytes == nullptr || numBytes < headerBytes || std::memcmp (bytes, magic, sizeof (magic)) != 0 ||
        readInt32 (bytes + 4) != formatVersion || readInt32 (bytes + 8) != PeakOverview::columnCount ||
        numBytes != fileBytes)
        return std::nullopt;

    const size_t n = PeakOverview::columnCount;
    PeakOverview overview;
    overview.minima.resize (n);
    overview.maxima.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        const auto low = readFloat32 (bytes + headerBytes + 4 * i);
        const auto high = readFloat32 (bytes + headerBytes + 4 * (n + i));

        // Written values always satisfy −1 ≤ min ≤ 0 ≤ max ≤ 1; anything else
        // (NaN included, which fails every comparison) is a damaged file.
        if (!(low >= -1.0f && low <= 0.0f && high >= 0.0f && high <= 1.0f))
            return std::nullopt;

        overview.minima[i] = low;
        overview.maxima[i] = high;
    }

    return overview;
}

std::optional<PeakOverview> readPeakOverview (const juce::File& peaksFile)
{
    // The size is known before reading, so a stray large file never stalls the
    // message thread, which reads these files when a track is selected.
    if (peaksFile.getFullPathName().isEmpty() || !peaksFile.existsAsFile() ||
        peaksFile.getSize() != static_cast<juce::int64> (fileBytes))
        return std::nullopt;

    juce::MemoryBlock data;

    if (!peaksFile.loadFileAsData (data))
        return std::nullopt;

    return parsePeakOverview (data.getData(), data.getSize());
}

std::optional<LoadedPeakOverview> loadOrComputePeakOverview (const juce::File& audioFile,
                                                             const juce::File& peaksFile,
                                                             const std::function<bool()>& shouldCancel)
{
    if (auto cached = readPeakOverview (peaksFile))
        return LoadedPeakOverview{std::move (*cached), true};

    bool readWhole = false;
    auto computed = computePeakOverview (audioFile, shouldCancel, &readWhole);

    if (!computed)
        return std::nullopt;

    // What a read error cut short is shown, but never kept in place of the
    // whole overview: the next selection tries again.
    if (readWhole)
        writePeakOverview (*computed, peaksFile);
    return LoadedPeakOverview{std::move (*computed), false};
}

SoundBounds findSoundBounds (const PeakOverview& overview, double durationSeconds)
{
    const SoundBounds whole{0.0, durationSeconds};
    const auto n = static_cast<int> (overview.minima.size());

    if (n == 0 || durationSeconds <= 0.0 || overview.maxima.size() != overview.minima.size())
        return whole;

    std::vector<float> level ((size_t)n);
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        level[(size_t)i] =
            std::max (std::abs (overview.minima[(size_t)i]), std::abs (overview.maxima[(size_t)i]));
        peak = std::max (peak, level[(size_t)i]);
    }

    if (!(peak > 0.0f))
        return whole;

    const float threshold = std::max (peak * 0.005f, 0.001f);
    const auto loud = [&] (int i) { return level[(size_t)i] > threshold; };

    // A lone click is not the start: the sound has to go on in at least two of
    // the next six columns, unless the track is about to end anyway.
    int start = -1;

    for (int i = 0; i < n && start < 0; ++i)
    {
        if (!loud (i))
            continue;

        int following = 0;

        for (int j = i + 1; j <= std::min (i + 6, n - 1); ++j)
            following += loud (j) ? 1 : 0;

        if (following >= 2 || i >= n - 3)
            start = i;
    }

    if (start < 0)
        return whole;

    int end = start;

    for (int i = n - 1; i > start; --i)
    {
        if (loud (i))
        {
            end = i;
            break;
        }
    }

    const double columnSeconds = durationSeconds / n;
    const SoundBounds bounds{std::max (start * columnSeconds - 0.15, 0.0),
                             std::min ((end + 1) * columnSeconds + 0.25, durationSeconds)};

    if (bounds.end - bounds.start < 0.5)
        return whole;

    return bounds;
}

} // namespace tarnwick
