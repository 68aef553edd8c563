// Times the player model's work on a large library, as ratios against copying
// the library document once: selecting a track (without audio work), building
// the track-list rows with and without a search text, and one store edit with
// its change message.

#include "library/LibraryStore.h"
#include "model/PlayerModel.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>

using namespace tarnwick;

namespace
{
constexpr int trackCount = 5000;
constexpr int notesPerTrack = 20;

LibraryDocument generatedLibrary()
{
    const char* soloists[] = {"Miles Davis",    "John Coltrane",  "Charlie Parker", "Bill Evans",
                              "Wes Montgomery", "Sonny Rollins",  "Joe Pass",       "Django Reinhardt",
                              "Chet Baker",     "Ella Fitzgerald"};
    const char* tags[] = {"Blues", "ii-V", "Bebop", "Ballad", "Swing", "Modal", "Altered", "Latin"};

    LibraryDocument document;
    juce::Random random (42);

    for (int t = 0; t < trackCount; ++t)
    {
        // Media files are missing on purpose: selecting does no audio work.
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

    for (int g = 0; g < 50; ++g)
    {
        std::vector<juce::Uuid> members;
        for (int m = 0; m < 40; ++m)
            members.push_back (document.tracks[(size_t)(g * 40 + m)].id);
        document.groups.emplace_back (juce::Uuid(), "Group " + juce::String (g), members);
    }

    return document;
}

template <typename Work> double secondsPerRun (int runs, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        work (i);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / runs;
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

    const auto library = generatedLibrary();
    store->updateDocument ([&library] (LibraryDocument& d) { d = library; });

    PlayerModel::Options options;
    options.timerIntervalMs = 0;
    PlayerModel model (std::move (store), options);
    const auto& document = model.store->document();

    size_t sink = 0;
    const auto copy = secondsPerRun (20, [&] (int) { sink += LibraryDocument (document).tracks.size(); });

    const auto select =
        secondsPerRun (200,
                       [&] (int i)
                       {
                           model.selectTrack (document.tracks[(size_t)(i * 37 % trackCount)].id, false);
                           model.dispatchPendingMessages();
                       });

    model.setTrackSearchText ({});
    const auto rows = secondsPerRun (20, [&] (int) { sink += model.trackListEntries().size(); });

    model.setTrackSearchText ("miles");
    const auto rowsSearch = secondsPerRun (20, [&] (int) { sink += model.trackListEntries().size(); });
    const auto matches = model.trackListEntries().size();

    model.setTrackSearchText ("no such thing");
    const auto rowsMiss = secondsPerRun (20, [&] (int) { sink += model.trackListEntries().size(); });

    model.setTrackSearchText ("#bebop");
    const auto rowsTag = secondsPerRun (20, [&] (int) { sink += model.trackListEntries().size(); });

    const auto edit =
        secondsPerRun (200,
                       [&] (int i)
                       {
                           model.store->updateTrack (document.tracks[(size_t)(i * 37 % trackCount)].id,
                                                     [i] (Track& t) { t.lastPosition = i; });
                           model.dispatchPendingMessages();
                       });

    std::printf ("library: %d tracks x %d notes (sink %zu)\n", trackCount, notesPerTrack, sink);
    std::printf ("baseline: document copy               %10.4f ms\n", copy * 1e3);
    std::printf ("selectTrack (no audio)                %10.4f ms  %8.5f copies\n", select * 1e3,
                 select / copy);
    std::printf ("track rows, no search                 %10.4f ms  %8.5f copies\n", rows * 1e3, rows / copy);
    std::printf ("track rows, search \"miles\" (%4zu)     %10.4f ms  %8.5f copies\n", matches,
                 rowsSearch * 1e3, rowsSearch / copy);
    std::printf ("track rows, search matching nothing   %10.4f ms  %8.5f copies\n", rowsMiss * 1e3,
                 rowsMiss / copy);
    std::printf ("track rows, search \"#bebop\"           %10.4f ms  %8.5f copies\n", rowsTag * 1e3,
                 rowsTag / copy);
    std::printf ("store edit + change message           %10.4f ms  %8.5f copies\n", edit * 1e3, edit / copy);
    std::printf ("goal: rows with a search under 5 copies: %s\n",
                 std::max ({rowsSearch, rowsMiss, rowsTag}) / copy < 5.0 ? "met" : "NOT met");
    folder.deleteRecursively();
    return 0;
}
