#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick
{
/** A track's waveform overview: the smallest and largest value of the mono mix
    in each of 4096 columns spread over the whole file. The canvas draws it until
    the detailed pyramid is ready, and silence trimming finds the track's first
    and last sound in it.

    Values lie in [−1, 1]; every column's minimum is ≤ 0 and its maximum ≥ 0.
    A computed overview has 4096 columns, an empty file none. It is cached in
    the track's ".peaks" file.

    Every function here is free of shared state: the model's pool threads call
    them, and the message thread reads a ".peaks" file when a track is selected. */
struct PeakOverview
{
    static constexpr int columnCount = 4096;

    std::vector<float> minima;
    std::vector<float> maxima;
};

bool operator== (const PeakOverview& a, const PeakOverview& b);

/** Reads the whole audio file into an overview (pool thread). Nothing when no
    reader can be made or when shouldCancel, asked before every block read,
    answers true; a read error part-way keeps the columns gathered so far and
    leaves the rest at 0. readWhole, when given, says whether the file was read
    to its end. */
std::optional<PeakOverview> computePeakOverview (const juce::File& audioFile,
                                                 const std::function<bool()>& shouldCancel = {},
                                                 bool* readWhole = nullptr);

/** Writes the ".peaks" file through a temporary file beside it, so an existing
    file is replaced whole or left as it was. Failures are ignored: the overview
    is simply computed again next time. */
void writePeakOverview (const PeakOverview& overview, const juce::File& peaksFile);

/** The overview kept in a ".peaks" file, or nothing when the file is missing,
    short, foreign or damaged (including values that are not finite or lie
    outside their column's range). */
std::optional<PeakOverview> readPeakOverview (const juce::File& peaksFile);

/** The file format, exposed for the reader and for tests. */
std::optional<PeakOverview> parsePeakOverview (const void* data, size_t numBytes);
juce::MemoryBlock serialisePeakOverview (const PeakOverview& overview);

struct LoadedPeakOverview
{
    PeakOverview overview;
    bool readFromFile = false;
};

/** The cached overview when the ".peaks" file reads; otherwise the overview
    computed from the audio file and written to the ".peaks" file (only when
    the whole file could be read); nothing when neither works or the
    computation was cancelled. */
std::optional<LoadedPeakOverview> loadOrComputePeakOverview (const juce::File& audioFile,
                                                             const juce::File& peaksFile,
                                                             const std::function<bool()>& shouldCancel = {});

struct SoundBounds
{
    double start = 0.0;
    double end = 0.0;
};

/** Where the audible part of a track of the given duration starts and ends, with
    a short margin either side; the whole track (0, duration) when there is no
    clear sound or the sound found is shorter than half a second. */
SoundBounds findSoundBounds (const PeakOverview& overview, double durationSeconds);

} // namespace tarnwick
