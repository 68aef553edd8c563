// Times the sidebar's refresh on a large library, as ratios against building the
// model's track-list rows alone in the same state: after an edit that changes
// what one row shows, after one search keystroke, and after a change message
// that changes no row.

#include "sidebar/Sidebar.h"
#include "BenchLibrary.h"
#include "library/LibraryStore.h"
#include "model/PlayerModel.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int trackCount = 5000;
constexpr int notesPerTrack = 20;

/** The median time of one run of work, each run after an untimed prepare, so
    that a busy machine moves the figures less. */
template <typename Prepare, typename Work> double medianSeconds (int runs, Prepare&& prepare, Work&& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        prepare (i);
        const auto start = std::chrono::steady_clock::now();
        work (i);
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tarnwick-bench-" + juce::Uuid().toString());

    LibraryStore::Options storeOptions;
    storeOptions.root = folder.getChildFile ("Library");
    storeOptions.saveDelaySeconds = 3600.0; // keep disk writes out of the figures
    auto store = std::make_unique<LibraryStore> (std::move (storeOptions));

    const auto library = bench::standardsLibrary (trackCount, notesPerTrack, 50);
    store->updateDocument ([&library] (LibraryDocument& d) { d = library; });

    PlayerModel::Options options;
    options.timerIntervalMs = 0;
    PlayerModel model (std::move (store), options);
    const auto& document = model.store->document();

    Sidebar sidebar (model, 1);
    sidebar.setSize (280, 900);
    size_t sink = 0;
    constexpr int runs = 41;
    const auto nothing = [] (int) {};
    const auto buildRows = [&] (int) { sink += model.trackListEntries().size(); };
    const auto refresh = [&] (int) { sidebar.refresh(); };

    // One title changes before each refresh, so every refresh makes the rows again.
    const auto rows = medianSeconds (runs, nothing, buildRows);
    const auto refreshAfterEdit = medianSeconds (
        runs,
        [&] (int i)
        {
            model.store->updateTrack (document.tracks[(size_t)(i * 37 % trackCount)].id,
                                      [i] (Track& t) { t.title = "Edited " + juce::String (i); });
        },
        refresh);

    // Nothing a row shows changes: one comparison pass and a repaint per row.
    const auto unchanged = medianSeconds (runs, nothing, refresh);

    // The first keystroke turns the grouped list into a flat one (every track
    // matches "s"); a later one swaps one set of matches for another.
    model.setTrackSearchText ("s");
    const auto firstRows = medianSeconds (runs, nothing, buildRows);
    const auto firstKey = medianSeconds (
        runs,
        [&] (int)
        {
            model.setTrackSearchText ({});
            sidebar.refresh();
            model.setTrackSearchText ("s");
        },
        refresh);

    model.setTrackSearchText ("number 1");
    const auto searchRows = medianSeconds (runs, nothing, buildRows);
    const auto keystroke = medianSeconds (
        runs, [&] (int i) { model.setTrackSearchText (i % 2 == 0 ? "number 2" : "number 1"); }, refresh);
    const auto matches = (int)sidebar.getList().getEntries().size();

    std::printf ("library: %d tracks x %d notes, 50 groups of 40 (sink %zu)\n", trackCount, notesPerTrack,
                 sink);
    std::printf ("baseline: model rows, no search           %10.3f ms\n", rows * 1e3);
    std::printf ("sidebar refresh after one edit            %10.3f ms  %6.2f x rows\n",
                 refreshAfterEdit * 1e3, refreshAfterEdit / rows);
    std::printf ("sidebar refresh, no row changed           %10.3f ms  %6.2f x rows\n", unchanged * 1e3,
                 unchanged / rows);
    std::printf ("baseline: model rows, search \"s\"          %10.3f ms\n", firstRows * 1e3);
    std::printf ("sidebar refresh, first keystroke          %10.3f ms  %6.2f x rows\n", firstKey * 1e3,
                 firstKey / firstRows);
    std::printf ("baseline: model rows, search \"number 1\"   %10.3f ms\n", searchRows * 1e3);
    std::printf ("sidebar refresh, next keystroke (%4d)    %10.3f ms  %6.2f x rows\n", matches,
                 keystroke * 1e3, keystroke / searchRows);
    const auto worst = std::max ({refreshAfterEdit / rows, firstKey / firstRows, keystroke / searchRows});
    std::printf ("goal: within 3 x rows after an edit and after a keystroke: %s\n",
                 worst <= 3.0 ? "met" : "NOT met");
    folder.deleteRecursively();
    return 0;
}
