#pragma once

#include "library/LibraryDocument.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick
{
/** How strongly each note sounds in an analysed passage, for the keyboard's heat
    map. Strengths lie in (0.1, 1]; weaker notes are absent, and an empty map
    means nothing was found. The range is the one asked for. Value semantics. */
struct PitchProfile
{
    /** (note, strength), strongest first, equal strengths lower note first; at most 3. */
    std::vector<std::pair<int, double>> strongestNotes() const;

    /** A copy with every note number shifted by the given semitones. */
    PitchProfile transposed (int semitones) const;

    /** The mean note number weighted by strength³ over the notes at least 0.4 of
        the strongest; nothing for an empty or all-zero profile. */
    std::optional<double> centreNote() const;

    std::map<int, double> strengthByNote;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
};

bool operator== (const PitchProfile& a, const PitchProfile& b);

/** The short-time frames an analysis of a passage of the given length uses: the
    FFT size falls with shorter passages so at least one whole frame fits, and the
    hop grows with longer ones so that about 400 frames at most are analysed.
    Nothing for a passage of 1024 frames or less. */
struct PitchAnalysisWindow
{
    int fftSize = 0;
    juce::int64 hop = 0;
};

std::optional<PitchAnalysisWindow> pitchAnalysisWindowFor (juce::int64 passageFrames);

/** Estimates how strongly each note from A1 to C7 sounds between startSeconds
    and endSeconds of the file, as heard through the given equaliser bands: a
    harmonic sum over short-time spectra above a noise floor. Pool thread; reads
    the file itself and may take a second or more. shouldCancel, when set, is
    asked before every frame; answering true ends the analysis with the empty
    profile. Unreadable files, too short passages and silence give the empty
    profile with the requested range. */
PitchProfile analyseLoopPitches (const juce::File& audioFile, double startSeconds, double endSeconds,
                                 std::vector<EqBand> bands, const std::function<bool()>& shouldCancel = {});

} // namespace tarnwick
