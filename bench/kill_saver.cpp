// The helper of bench/kill-test, which kills it at random moments:
//   kill_saver save ROOT          saves the library at ROOT over and over (a
//                                 2,000-track library is made first), printing
//                                 the number each save holds once it is written;
//   kill_saver check ROOT NUMBER  checks what a kill left: "library.json" reads
//                                 and holds save NUMBER or the one after, the
//                                 backup reads, and opening the library removes
//                                 every temporary file and needs no recovery.

#include "library/LibraryJson.h"
#include "library/LibraryStore.h"
#include "platform/RegularFiles.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

using namespace tarnwick;

namespace
{
constexpr int trackCount = 2000;

LibraryDocument generatedLibrary()
{
    LibraryDocument document;

    for (int t = 0; t < trackCount; ++t)
    {
        Track track (juce::Uuid(), "take-" + juce::String (t) + ".wav", "Take " + juce::String (t), "Player",
                     "Guitar", 1970, 200.0);

        for (int n = 0; n < 20; ++n)
            track.licks.push_back (
                Lick{juce::Uuid(), "Phrase " + juce::String (n), n * 5.0, n * 5.0 + 2.0, n % 9, {"blues"}});

        document.tracks.push_back (std::move (track));
    }

    return document;
}

/** The save number a document holds: the first track's title is "Save N". */
std::optional<long> saveNumberOf (const LibraryDocument& document)
{
    if (document.tracks.size() != (size_t)trackCount || !document.tracks[0].title.startsWith ("Save "))
        return std::nullopt;

    return document.tracks[0].title.substring (5).getLargeIntValue();
}

std::optional<LibraryDocument> readDocument (const juce::File& file)
{
    const auto read = platform::readRegularFile (file, (size_t)1 << 30);

    if (read.outcome != platform::RegularFileRead::Outcome::read)
        return std::nullopt;

    return readLibraryText (read.bytes, LibraryJsonParser::reference).document;
}

int save (const juce::File& root)
{
    LibraryStore::Options options;
    options.root = root;
    options.saveDelaySeconds = 3600.0;
    LibraryStore store (options);

    auto number = saveNumberOf (store.document()).value_or (0);

    if (!saveNumberOf (store.document()))
    {
        const auto library = generatedLibrary();
        store.updateDocument ([&library] (LibraryDocument& d) { d = library; });
    }

    for (;;)
    {
        ++number;
        store.updateTrack (store.document().tracks[0].id, [number] (Track& track)
                           { track.title = "Save " + juce::String ((juce::int64)number); });

        if (!store.saveNow())
        {
            std::fprintf (stderr, "kill_saver: a save failed: %s\n", store.saveProblem().toRawUTF8());
            return 1;
        }

        std::printf ("%ld\n", number);
        std::fflush (stdout);
    }
}

int check (const juce::File& root, long lastPrinted)
{
    int faults = 0;
    const auto fault = [&faults] (const char* what)
    {
        std::printf ("FAULT: %s\n", what);
        ++faults;
    };

    const auto leftovers = root.findChildFiles (juce::File::findFiles, false, "library.json*.tmp-*").size();
    const auto file = root.getChildFile ("library.json");
    const auto document = readDocument (file);

    // Killed before the very first save ended, there is nothing to check yet.
    if (lastPrinted == 0 && !platform::somethingIsAt (file))
        ;
    else if (!document)
        fault ("library.json does not read");
    else if (const auto number = saveNumberOf (*document); !number)
        fault ("library.json is not a whole library");
    else if (*number != lastPrinted && *number != lastPrinted + 1)
        fault ("library.json holds neither the last save written nor the one after it");

    const auto backup = root.getChildFile ("library.json.bak");

    if (platform::somethingIsAt (backup))
    {
        const auto kept = readDocument (backup);

        if (!kept || kept->tracks.size() != (size_t)trackCount)
            fault ("library.json.bak is not a whole library");
    }

    {
        LibraryStore::Options options;
        options.root = root;
        options.saveDelaySeconds = 3600.0;
        LibraryStore store (options);

        if (store.loadNotice().isNotEmpty())
            fault ("opening the library needed a recovery");

        if (root.findChildFiles (juce::File::findFiles, false, "library.json*.tmp-*").size() != 0)
            fault ("temporary files are left after opening the library");
    }

    std::printf ("checked: save %ld, %d temporary file(s) left by the kill, %s\n", lastPrinted,
                 (int)leftovers, faults == 0 ? "whole" : "FAULTY");
    return faults == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc >= 3 && juce::String (argv[1]) == "save")
        return save (juce::File (juce::String::fromUTF8 (argv[2])));

    if (argc >= 4 && juce::String (argv[1]) == "check")
        return check (juce::File (juce::String::fromUTF8 (argv[2])), std::atol (argv[3]));

    std::fprintf (stderr, "usage: kill_saver save ROOT | kill_saver check ROOT LAST-SAVE-PRINTED\n");
    return 2;
}
