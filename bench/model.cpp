// The player model's work on a large library (5,000 tracks with 20 notes each,
// in 50 groups, and again in 2,500 groups), set against the 16 ms frame the
// interface has for everything: the sidebar's rows with and without a search,
// comparing two lists of rows, the selection steps (Shift-click, arrow keys),
// selecting a track without audio work, one store edit with its change
// message, and how long a save holds the message thread.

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
// With 5,000 tracks this makes 100,000 notes in each library, so a whole document copy is a heavy
// yardstick for the other figures.
constexpr int notesPerTrack = 20;
constexpr double frameMs = 16.0;

/** The median of a few runs, in milliseconds. */
template <typename Work> double medianMs (int runs, Work&& work)
{
    std::vector<double> times;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        // The run's index goes to the work, so that a caller can touch a different track each
        // time. The reading of the clock stays outside the work, but whatever the work calls is
        // counted.
        work (i);
        times.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    std::sort (times.begin(), times.end());
    // With 21 runs this takes index 10, with ten times below it and ten above. An even count gives
    // the upper of the two middle values. There must be at least one run, since an empty list has
    // no element to return.
    return times[times.size() / 2];
}

// A model on a generated library, in a subfolder named after its group count, so that two
// libraries in one folder keep their stores apart.
struct Library
{
    explicit Library (int groupCount, const juce::File& folder)
    {
        LibraryStore::Options storeOptions;
        storeOptions.root = folder.getChildFile ("Library-" + juce::String (groupCount));
        storeOptions.saveDelaySeconds = 3600.0; // saves are timed on their own
        auto store = std::make_unique<LibraryStore> (std::move (storeOptions));
        const auto library = bench::standardsLibrary (trackCount, notesPerTrack, groupCount);
        store->updateDocument ([&library] (LibraryDocument& d) { d = library; });

        PlayerModel::Options options;
        options.timerIntervalMs = 0;
        // The store moves into the model here, so from now on it is reached only through
        // model->store. It must be filled before this line.
        model = std::make_unique<PlayerModel> (std::move (store), options);
    }

    const LibraryDocument& document() const { return model->store->document(); }
    // Wraps around the library: the Shift-click step asks for i * 211 + 3000, which is 5110 for
    // run 10 and so names track 110. The index must not be negative, because the remainder would
    // then turn into a huge position.
    juce::Uuid trackAt (int i) const { return document().tracks[(size_t)(i % trackCount)].id; }

    std::unique_ptr<PlayerModel> model;
};

void line (const char* what, double ms)
{
    std::printf ("%-44s %9.3f ms  %7.3f frames\n", what, ms, ms / frameMs);
}

const char* verdict (bool met)
{
    return met ? "met" : "NOT met";
}
} // namespace

int main()
{
    // Declared first, so it is destroyed last and JUCE is still up while the models and their
    // stores close.
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tarnwick-bench-" + juce::Uuid().toString());
    constexpr int runs = 21;
    // Collects a number from the results and is printed at the end, so the compiler can't drop
    // work whose result nobody reads.
    size_t sink = 0;

    double rows50 = 0.0, rows2500 = 0.0, groupsRatio = 0.0;
    {
        // Both libraries live in this inner block, so their stores are closed before the folder is
        // deleted below.
        Library few (50, folder);
        Library many (2500, folder);
        auto& model = *few.model;

        sink += model.trackListEntries().size() + many.model->trackListEntries().size(); // warm
        rows50 = medianMs (runs, [&] (int) { sink += model.trackListEntries().size(); });
        rows2500 = medianMs (runs, [&] (int) { sink += many.model->trackListEntries().size(); });

        // The ratio from runs taken in turns, so that the load of a shared machine
        // falls on both alike.
        {
            std::vector<double> few50, many2500;
            // 84 samples for each library, each a medianMs of a single run and so just one time.
            // The ratio then comes from the two medians at index 42.
            for (int i = 0; i < 4 * runs; ++i)
            {
                few50.push_back (medianMs (1, [&] (int) { sink += model.trackListEntries().size(); }));
                many2500.push_back (
                    medianMs (1, [&] (int) { sink += many.model->trackListEntries().size(); }));
            }
            std::sort (few50.begin(), few50.end());
            std::sort (many2500.begin(), many2500.end());
            groupsRatio = many2500[many2500.size() / 2] / few50[few50.size() / 2];
        }

        const auto held = model.trackListEntries();
        // The timed work is one trackListEntries call together with the comparison against the
        // held list, so read it beside the plain row figure.
        const auto compare = medianMs (runs, [&] (int) { sink += model.trackListEntries() == held ? 1 : 0; });
        const auto documentCopy =
            medianMs (runs, [&] (int) { sink += LibraryDocument (few.document()).tracks.size(); });

        model.setTrackSearchText ("miles");
        const auto rowsSearch = medianMs (runs, [&] (int) { sink += model.trackListEntries().size(); });
        // Counted while "miles" is still the search text, since the next line replaces it. The
        // count is printed beside the time of this search.
        const auto matches = model.trackListEntries().size();
        model.setTrackSearchText ("no such thing");
        const auto rowsMiss = medianMs (runs, [&] (int) { sink += model.trackListEntries().size(); });
        model.setTrackSearchText ("#bebop");
        const auto rowsTag = medianMs (runs, [&] (int) { sink += model.trackListEntries().size(); });
        // Clears the search, so the selection steps below are not limited by the last one. The
        // steps from here on share one model, and each starts from the selection and edits the one
        // before it left.
        model.setTrackSearchText ({});

        // A stride of 37 selects tracks 0, 37, 74 and so on up to 740, a different one each run.
        // Sending the pending messages inside the timed work counts what the listeners do as well.
        const auto select = medianMs (runs,
                                      [&] (int i)
                                      {
                                          model.selectTrack (few.trackAt (i * 37), false);
                                          model.dispatchPendingMessages();
                                      });
        const auto shiftClick = medianMs (runs,
                                          [&] (int i)
                                          {
                                              model.extendTrackSelection (few.trackAt (i * 211 + 3000));
                                              model.dispatchPendingMessages();
                                          });
        const auto visibleIds = medianMs (runs, [&] (int) { sink += model.visibleTrackIds().size(); });
        // Steps forward on even runs and back on odd ones, so the 21 runs go to and fro around one
        // place instead of drifting down the list.
        const auto arrowKey = medianMs (runs,
                                        [&] (int i)
                                        {
                                            model.selectAdjacentTrack (i % 2 == 0 ? 1 : -1);
                                            model.dispatchPendingMessages();
                                        });
        // The label cycles through 0 to 8 while the track moves on by 37, so run 9 sets label 0
        // again, but on track 333.
        const auto edit = medianMs (runs,
                                    [&] (int i)
                                    {
                                        model.setTrackColorLabel (i % 9, few.trackAt (i * 37));
                                        model.dispatchPendingMessages();
                                    });
        // The whole round: the edit, the start of the save and the wait for its end. The edit
        // comes first so that each save has a change to write.
        const auto saveHold = medianMs (runs,
                                        [&] (int i)
                                        {
                                            model.setTrackColorLabel (i % 9, few.trackAt (i * 41));
                                            model.store->beginSave();
                                            model.store->waitForSaves(); // outside the message thread's share
                                        });
        double holdOnly = 0.0;
        {
            std::vector<double> holds;
            for (int i = 0; i < 9; ++i)
            {
                model.setTrackColorLabel (i % 9, few.trackAt (i * 43));
                // The clock starts after the edit and stops before the wait, so only beginSave
                // itself is counted: the time the calling thread is held.
                const auto start = std::chrono::steady_clock::now();
                model.store->beginSave();
                holds.push_back (
                    std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start)
                        .count());
                // Lets the save end before the next turn, so no beginSave is timed while an
                // earlier save is still running.
                model.store->waitForSaves();
            }
            std::sort (holds.begin(), holds.end());
            // The largest of the nine and not the median, because the goal below is about the
            // longest hold.
            holdOnly = holds.back();
        }

        std::printf ("library: %d tracks x %d notes; against the %.0f ms frame (sink %zu)\n", trackCount,
                     notesPerTrack, frameMs, sink);
        line ("track rows, 50 groups", rows50);
        line ("track rows, 2,500 groups", rows2500);
        line ("two lists of rows compared", compare);
        std::printf ("%-44s %9.3f ms  %7.3f frames (%zu rows)\n", "track rows, search \"miles\"", rowsSearch,
                     rowsSearch / frameMs, matches);
        line ("track rows, search matching nothing", rowsMiss);
        line ("track rows, search \"#bebop\"", rowsTag);
        line ("Shift-click (extendTrackSelection)", shiftClick);
        line ("  of which the visible ids", visibleIds);
        line ("arrow key (selectAdjacentTrack)", arrowKey);
        line ("selectTrack (no audio)", select);
        line ("store edit + change message", edit);
        line ("save, message thread held (worst of 9)", holdOnly);
        line ("save, whole, on the writer thread", saveHold);
        line ("(a whole document copy, for reference)", documentCopy);
        // A quarter of 16 ms is 4 ms, and the median must lie below it.
        std::printf ("goal, rows for 5,000 tracks under a quarter frame: %s\n",
                     verdict (rows50 < frameMs / 4.0));
        // Uses the ratio measured in turns, so it can differ from the quotient of the two row
        // figures printed above.
        std::printf ("goal, 2,500 groups within 1.5x of 50 groups (%.2fx in turns): %s\n", groupsRatio,
                     verdict (groupsRatio <= 1.5));
        std::printf ("goal, a save holds the message thread under a frame: %s\n",
                     verdict (holdOnly < frameMs));
    }

    folder.deleteRecursively();
    return 0;
}
