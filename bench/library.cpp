// Load and save time of the library store for a large generated library,
// against the same text parsed and dumped by the JSON library alone.

#include "library/LibraryJson.h"
#include "library/LibraryStore.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

namespace
{
using namespace tarnwick;

LibraryDocument generatedLibrary (int tracks, int notesPerTrack, int markersPerTrack)
{
    juce::Random random (42);
    LibraryDocument document;
    document.tracks.reserve ((size_t)tracks);

    for (int t = 0; t < tracks; ++t)
    {
        Track track (juce::Uuid(), "Recording " + juce::String (t) + ".wav",
                     "Solo number " + juce::String (t), "Player " + juce::String (t % 97), "Tenor Sax",
                     1950 + t % 70, 60.0 + random.nextDouble() * 600.0);
        track.speed = 0.75;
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
        {
            Marker marker;
            marker.number = m + 1;
            marker.time = random.nextDouble() * 300.0;
            track.markers.push_back (marker);
        }

        track.noteGroups.emplace_back (juce::Uuid(), "Head",
                                       std::vector<juce::Uuid>{track.licks[0].id, track.licks[1].id});
        document.tracks.push_back (std::move (track));
    }

    for (int g = 0; g < 50; ++g)
    {
        std::vector<juce::Uuid> members;
        for (int k = 0; k < 20; ++k)
            members.push_back (document.tracks[(size_t)(g * 20 + k)].id);
        document.groups.emplace_back (juce::Uuid(), "Set " + juce::String (g), members);
    }

    return document;
}

/** The median time of a few runs, in milliseconds. */
double medianMs (int runs, const std::function<void()>& work)
{
    std::vector<double> times;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

std::string readWholeFile (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    constexpr int runs = 7;

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tarnwick-bench-library-" + juce::Uuid().toString());
    LibraryStore::Options options;
    options.root = root;
    options.saveDelaySeconds = 600.0;

    size_t bytes = 0;
    double storeSaveMs = 0.0;

    {
        LibraryStore store (options);
        const auto document = generatedLibrary (5000, 20, 4);
        store.updateDocument ([&document] (LibraryDocument& d) { d = document; });
        store.saveNow(); // the run's first save also makes the backup
        storeSaveMs = medianMs (runs, [&store] { store.saveNow(); });
        bytes = (size_t)root.getChildFile ("library.json").getSize();
    }

    size_t tracksLoaded = 0;
    const auto storeLoadMs = medianMs (runs,
                                       [&]
                                       {
                                           LibraryStore store (options);
                                           tracksLoaded = store.document().tracks.size();
                                       });

    const auto file = root.getChildFile ("library.json");
    const auto text = readWholeFile (file);
    nlohmann::json parsed;
    const auto bareParseMs = medianMs (runs, [&] { parsed = nlohmann::json::parse (text); });
    std::string dumped;
    const auto bareDumpMs = medianMs (runs, [&] { dumped = parsed.dump (2, ' ', false); });

    // The same with the file reading and writing the store has to do anyway.
    const auto plainFile = root.getChildFile ("plain.json");
    const auto bareReadParseMs =
        medianMs (runs, [&] { parsed = nlohmann::json::parse (readWholeFile (file)); });
    const auto bareDumpWriteMs = medianMs (runs,
                                           [&]
                                           {
                                               std::ofstream out (plainFile.getFullPathName().toStdString(),
                                                                  std::ios::binary | std::ios::trunc);
                                               out << parsed.dump (2, ' ', false);
                                           });

    std::printf ("library: %zu tracks, %.1f MB of JSON (same text from both: %s)\n", tracksLoaded,
                 (double)bytes / 1.0e6, dumped == text ? "yes" : "NO");
    std::printf ("store load  %8.1f ms   bare parse  %8.1f ms   ratio %.2f   (with file read  %.2f)\n",
                 storeLoadMs, bareParseMs, storeLoadMs / bareParseMs, storeLoadMs / bareReadParseMs);
    std::printf ("store save  %8.1f ms   bare dump   %8.1f ms   ratio %.2f   (with file write %.2f)\n",
                 storeSaveMs, bareDumpMs, storeSaveMs / bareDumpMs, storeSaveMs / bareDumpWriteMs);
    std::printf ("load+save   %8.1f ms   parse+dump  %8.1f ms   ratio %.2f   (goal: within 2.00)\n",
                 storeLoadMs + storeSaveMs, bareParseMs + bareDumpMs,
                 (storeLoadMs + storeSaveMs) / (bareParseMs + bareDumpMs));

    {
        LibraryStore store (options);
        nlohmann::json built;
        const auto buildMs = medianMs (runs, [&] { built = writeLibraryDocument (store.document()); });
        const auto dumpMs = medianMs (
            runs, [&] { dumped = built.dump (2, ' ', false, nlohmann::json::error_handler_t::replace); });
        const auto textMs = medianMs (runs, [&] { dumped = dumpLibraryJsonText (store.document()); });
        const auto readMs = medianMs (runs, [&] { readLibraryDocument (parsed); });
        std::printf (
            "pieces: tree built %.1f ms, tree dumped %.1f ms, text written directly %.1f ms, document read "
            "from the tree %.1f ms\n",
            buildMs, dumpMs, textMs, readMs);
    }
    root.deleteRecursively();
    return 0;
}
