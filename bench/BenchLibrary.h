#pragma once

// The generated libraries that more than one benchmark measures on, made the
// same way each time (the same seed), so their figures stay comparable.

#include "library/LibraryDocument.h"

#include <algorithm>
#include <vector>

namespace tarnwick::bench
{
/** Jazz standards by ten soloists, every track with its notes under two of
    eight tags, in groupCount groups of at most 40 tracks from the first one.
    The media files do not exist: selecting a track does no audio work. */
inline LibraryDocument standardsLibrary (int trackCount, int notesPerTrack, int groupCount)
{
    const char* soloists[] = {"Miles Davis",    "John Coltrane",  "Charlie Parker", "Bill Evans",
                              "Wes Montgomery", "Sonny Rollins",  "Joe Pass",       "Django Reinhardt",
                              "Chet Baker",     "Ella Fitzgerald"};
    const char* tags[] = {"Blues", "ii-V", "Bebop", "Ballad", "Swing", "Modal", "Altered", "Latin"};

    LibraryDocument document;
    juce::Random random (42);

    for (int t = 0; t < trackCount; ++t)
    {
        Track track (juce::Uuid(), "track-" + juce::String (t) + ".wav",
                     "Standard number " + juce::String (t), soloists[t % 10], "Trumpet", 1950 + t % 60,
                     180.0 + t % 120);

        for (int n = 0; n < notesPerTrack; ++n)
        {
            Lick lick;
            lick.id = juce::Uuid();
            lick.name = "Phrase " + juce::String (n) + " of " + juce::String (t);
            lick.a = n * 8.0;
            lick.b = n * 8.0 + 4.0;
            lick.colorLabel = n % 9;
            lick.tags = {tags[random.nextInt (8)], tags[random.nextInt (8)]};
            track.licks.push_back (std::move (lick));
        }

        document.tracks.push_back (std::move (track));
    }

    const auto perGroup = std::min (40, trackCount / groupCount);
    for (int g = 0; g < groupCount; ++g)
    {
        std::vector<juce::Uuid> members;
        for (int m = 0; m < perGroup; ++m)
            members.push_back (document.tracks[(size_t)(g * perGroup + m)].id);
        document.groups.emplace_back (juce::Uuid(), "Group " + juce::String (g), members);
    }

    return document;
}

/** A library a musician has practised with for years: every track with a loop,
    a last position, a text, its notes, markers and a note group "Head" of its
    first two notes, in groupCount groups ("Set N") of 20 tracks from the first
    one. Needs at least two notes per track. */
inline LibraryDocument practisedLibrary (int trackCount, int notesPerTrack, int markersPerTrack,
                                         int groupCount)
{
    juce::Random random (42);
    LibraryDocument document;
    document.tracks.reserve ((size_t)trackCount);

    for (int t = 0; t < trackCount; ++t)
    {
        Track track (juce::Uuid(), "Recording " + juce::String (t) + ".wav",
                     "Solo number " + juce::String (t), "Player " + juce::String (t % 97), "Tenor Sax",
                     1950 + t % 70, 60.0 + random.nextDouble() * 600.0);
        track.loopA = random.nextDouble() * 30.0;
        track.loopB = *track.loopA + 4.25;
        track.lastPosition = random.nextDouble() * 100.0;
        track.notes = "Practise the turnaround slowly, then at tempo.";

        for (int n = 0; n < notesPerTrack; ++n)
        {
            Lick lick;
            lick.name = "Lick " + juce::String (n);
            lick.a = random.nextDouble() * 300.0;
            lick.b = lick.a + 1.0 + random.nextDouble() * 5.0;
            lick.colorLabel = n % 9;
            lick.tags = {"bebop", "ii-V", "bar " + juce::String (n)};
            track.licks.push_back (lick);
        }

        for (int m = 0; m < markersPerTrack; ++m)
            track.markers.push_back ({juce::Uuid(), m + 1, random.nextDouble() * 300.0});

        track.noteGroups.emplace_back (juce::Uuid(), "Head",
                                       std::vector<juce::Uuid>{track.licks[0].id, track.licks[1].id});
        document.tracks.push_back (std::move (track));
    }

    for (int g = 0; g < groupCount; ++g)
    {
        std::vector<juce::Uuid> members;
        for (int k = 0; k < 20; ++k)
            members.push_back (document.tracks[(size_t)(g * 20 + k)].id);
        document.groups.emplace_back (juce::Uuid(), "Set " + juce::String (g), members);
    }

    return document;
}
} // namespace tarnwick::bench
