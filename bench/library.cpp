// The library store on a large generated library (5,000 tracks with 20 notes and
// 4 markers each, 50 groups): loading against both JSON parsers, and how long a
// save holds the message thread against the 16 ms frame, with the writer
// thread's own time beside it.

#include "BenchLibrary.h"
#include "library/LibraryJson.h"
#include "library/LibraryStore.h"
#include "platform/RegularFiles.h"

#include <juce_events/juce_events.h>

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using namespace tarnwick;

// The budget the worst save is judged against at the end; it is also the divisor that turns a hold
// into frames, so a 4 ms hold prints as 0.250 frames.
constexpr double frameMs = 16.0;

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

const char* verdict (bool met)
{
    return met ? "met" : "NOT met";
}
} // namespace

int main()
{
    // Declared first so that JUCE's message manager exists before any store is made and outlives
    // them all.
    juce::ScopedJuceInitialiser_GUI framework;
    constexpr int runs = 7;

    // The random name gives each run of the benchmark its own folder, which the last step can
    // delete whole.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tarnwick-bench-library-" + juce::Uuid().toString());
    LibraryStore::Options options;
    options.root = root;
    // Ten minutes of delay, so that a delayed save does not start by itself among the timed ones.
    options.saveDelaySeconds = 600.0;

    // Declared outside the block below because they are printed after its store has been
    // destroyed.
    size_t bytes = 0;
    double holdMs = 0.0, writeMs = 0.0, holdWorstMs = 0.0;

    {
        LibraryStore store (options);
        auto document = bench::practisedLibrary (5000, 20, 4, 50);
        for (auto& track : document.tracks)
            track.speed = 0.75;
        store.updateDocument ([&document] (LibraryDocument& d) { d = document; });
        store.saveNow(); // the run's first save also makes the backup

        // One edit, then the save as the timer would begin it: the message thread
        // pays for the copy only; the writer's thread does the rest.
        std::vector<double> holds;
        int round = 0;
        // Each run times the edit, beginSave and the wait together, so this median includes the
        // hold that `holds` records separately.
        writeMs = medianMs (runs,
                            [&]
                            {
                                // Steps through the library 37 tracks at a time: the seven runs
                                // edit tracks 0, 37, 74 and so on to 222. `round` has already
                                // grown when the edit below captures it, so the labels run from 1
                                // to 7.
                                const auto id = store.document().tracks[(size_t)(round++ * 37 % 5000)].id;
                                store.updateTrack (id, [round] (Track& t) { t.colorLabel = round % 9; });
                                const auto start = std::chrono::steady_clock::now();
                                store.beginSave();
                                holds.push_back (std::chrono::duration<double, std::milli> (
                                                     std::chrono::steady_clock::now() - start)
                                                     .count());
                                // Waits outside the hold's own timing, so the next run's beginSave
                                // does not meet a save still in progress.
                                store.waitForSaves();
                            });
        std::sort (holds.begin(), holds.end());
        holdMs = holds[holds.size() / 2];
        holdWorstMs = holds.back();
        // The last run waited for its save, so the size is that of a finished file.
        bytes = (size_t)root.getChildFile ("library.json").getSize();
    }

    size_t tracksLoaded = 0;
    // The store is local to the timed work, so closing it counts in the load time as well as
    // opening it.
    const auto storeLoadMs = medianMs (runs,
                                       [&]
                                       {
                                           LibraryStore store (options);
                                           tracksLoaded = store.document().tracks.size();
                                       });

    const auto file = root.getChildFile ("library.json");
    // The fast parser reads in place and may look past the end of the text, hence the padding
    // asked for here. `read` must stay alive as long as `text`, which only views its bytes.
    const auto read = platform::readRegularFile (file, (size_t)1 << 30, libraryTextPadding);
    const std::string_view text (read.bytes);

    const auto fileReadMs =
        medianMs (runs, [&] { platform::readRegularFile (file, (size_t)1 << 30, libraryTextPadding); });
    const auto fastMs = medianMs (runs, [&] { readLibraryText (text, LibraryJsonParser::fastOnly, true); });
    const auto referenceMs = medianMs (runs, [&] { readLibraryText (text, LibraryJsonParser::reference); });
    const auto fastParseMs = medianMs (runs,
                                       [&]
                                       {
                                           // A new parser each run, so its allocations are part of
                                           // the time; `false` tells simdjson not to copy the text
                                           // into a padded buffer of its own.
                                           simdjson::dom::parser parser;
                                           (void)parser.parse (text.data(), text.size(), false);
                                       });
    // Kept outside the timed work, so from the second run on the time includes freeing the
    // previous tree.
    nlohmann::json tree;
    const auto referenceParseMs = medianMs (runs, [&] { tree = nlohmann::json::parse (text); });

    const auto fast = readLibraryText (text, LibraryJsonParser::fastOnly, true);
    const auto reference = readLibraryText (text, LibraryJsonParser::reference);
    // Both results must hold a document before they are compared, so a parser that gives none
    // prints "NO".
    const auto same = fast.document && reference.document && *fast.document == *reference.document;

    std::string dumped;
    const auto dumpMs = medianMs (runs, [&] { dumped = dumpLibraryJsonText (*reference.document); });

    std::printf ("library: %zu tracks, %.1f MB of JSON; both parsers read the same document: %s\n",
                 tracksLoaded, (double)bytes / 1.0e6, same ? "yes" : "NO");
    std::printf ("load, whole store            %8.1f ms\n", storeLoadMs);
    std::printf ("  reading with the fast parser  %8.1f ms  (its parse alone %6.1f ms)\n", fastMs,
                 fastParseMs);
    std::printf ("  reading with the reference    %8.1f ms  (its parse alone %6.1f ms)\n", referenceMs,
                 referenceParseMs);
    // A ratio below 1 means the fast parser wins: 20 ms against 80 ms prints 0.25 x.
    std::printf ("  fast against reference        %8.2f x   (file read %.1f ms)\n", fastMs / referenceMs,
                 fileReadMs);
    std::printf ("save, message thread held    %8.3f ms  %6.3f frames (worst %.3f ms)\n", holdMs,
                 holdMs / frameMs, holdWorstMs);
    std::printf ("  writer thread, whole save     %8.1f ms  (the text alone %.1f ms)\n", writeMs, dumpMs);
    // Judged on the worst hold, not the median, and strictly: exactly 16 ms is not met. The
    // verdict is only printed; the exit code stays 0 either way.
    std::printf ("goal, a save holds the message thread under one 16 ms frame: %s\n",
                 verdict (holdWorstMs < frameMs));
    root.deleteRecursively();
    return 0;
}
