// The notes viewer on a library of 10,000 notes: laying the cards out in each
// arrangement, the fingerprint that decides a rebuild, and one animated frame
// (the camera panning, every card at rest with its image made), each as a ratio
// against copying the library's note list once. A frame should cost well under
// a quarter of the 16 ms between frames.
//
// Run by hand: build/bench/notesviewer

#include "notes/NotesViewer.h"
#include "library/LibraryStore.h"
#include "model/PlayerModel.h"
#include "ui/Theme.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace tarnwick;

namespace
{
constexpr int trackCount = 500;
// 500 tracks with 20 notes each give the 10,000 notes of the benchmark.
constexpr int notesPerTrack = 20;

// Builds the same names, labels and tags on every run, because the random seed is fixed. Only the
// ids are new each time.
std::vector<Track> generatedTracks()
{
    const char* soloists[] = {
        "Miles Davis",   "John Coltrane", "Charlie Parker",   "Bill Evans", "Wes Montgomery",
        "Sonny Rollins", "Joe Pass",      "Django Reinhardt", "Chet Baker", ""};
    std::vector<Track> tracks;
    juce::Random random (42);

    for (int t = 0; t < trackCount; ++t)
    {
        // Each seventh track, from 0 on, gets no value in the optional field. The others get 1950
        // to 2009: track 61 gets 1951.
        Track track (juce::Uuid(), "track-" + juce::String (t) + ".wav",
                     "Standard number " + juce::String (t), soloists[t % 10], "Trumpet",
                     t % 7 == 0 ? std::optional<int>() : 1950 + t % 60, 240.0);

        for (int n = 0; n < notesPerTrack; ++n)
        {
            Lick lick;
            lick.id = juce::Uuid();
            // The random first letter keeps the names from being in order already: note 3 may be
            // "Qphrase 3" and note 4 "Bphrase 4".
            lick.name = juce::String::charToString ((juce::juce_wchar) ('A' + random.nextInt (26))) +
                        "phrase " + juce::String (n);
            // Notes start 8 s apart and last 4 s, so they never overlap. The last one, n = 19,
            // runs from 152 to 156 s, well inside the 240 s given to the track.
            lick.a = n * 8.0;
            lick.b = n * 8.0 + 4.0;
            lick.colorLabel = random.nextInt (9);
            // The number of tags, 0 to 2, is drawn once as the loop starts. Each tag is one of 40
            // names, so many notes share a tag, and one note can draw the same tag twice.
            for (int k = random.nextInt (3); k > 0; --k)
                lick.tags.push_back ("tag " + juce::String (random.nextInt (40)));
            track.licks.push_back (std::move (lick));
        }
        tracks.push_back (std::move (track));
    }
    return tracks;
}

// The mean over all runs, not a median, so one slow run raises the figure. The count must be above
// zero.
template <typename Work> double millisecondsPerRun (int runs, Work&& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < runs; ++i)
        work();
    return (juce::Time::getMillisecondCounterHiRes() - start) / runs;
}

/** Runs the message loop until the viewer's layout is in: the longest single
    turn of the loop and the whole wait, in ms. */
std::pair<double, double> waitForLayout (NotesViewer& viewer)
{
    double longest = 0.0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Gives up after 10 seconds, so a layout that never arrives can't hang the benchmark. The
    // layout may then still be pending when this returns.
    while (viewer.isLayoutPending() && juce::Time::getMillisecondCounterHiRes() - start < 10000.0)
    {
        const auto turn = juce::Time::getMillisecondCounterHiRes();
        // Gives the loop about 1 ms per turn, so even an idle turn takes about that long. A
        // longest turn near 1 ms therefore means that nothing held up the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - turn);
    }
    return {longest, juce::Time::getMillisecondCounterHiRes() - start};
}

void paintCanvas (NotesViewer::Canvas& canvas, juce::Image& image)
{
    juce::Graphics g (image);
    canvas.paintEntireComponent (g, true);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    // Done before any viewer exists, and undone only after the block below has destroyed it.
    Theme::loadFonts();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tarnwick-bench-notesviewer-" + juce::Uuid().toString());
    {
        const auto tracks = generatedTracks();

        // The baseline: one copy of every note.
        size_t copied = 0;
        const auto copyMs =
            millisecondsPerRun (20,
                                [&]
                                {
                                    std::vector<Lick> notes;
                                    // Reserving the full size keeps regrowth of the vector out of
                                    // the baseline, which every ratio below is divided by.
                                    notes.reserve ((size_t)(trackCount * notesPerTrack));
                                    for (const auto& track : tracks)
                                        notes.insert (notes.end(), track.licks.begin(), track.licks.end());
                                    copied += notes.size();
                                });
        std::printf ("copy the note list of %d notes once: %.3f ms\n", trackCount * notesPerTrack, copyMs);

        const juce::Rectangle<int> canvasBounds (1, 52, 1398, 720);
        for (int arrangement = 0; arrangement < 6; ++arrangement)
        {
            size_t sections = 0, cards = 0;
            // A first layout with no earlier places, outside the timing. The timed runs are handed
            // its card places, so they measure laying out again over cards that already have a
            // place.
            NotesViewer::Layout previous = NotesViewer::layOut (tracks, arrangement, canvasBounds, {});
            const auto ms = millisecondsPerRun (5,
                                                [&]
                                                {
                                                    auto layout = NotesViewer::layOut (
                                                        tracks, arrangement, canvasBounds,
                                                        NotesViewer::placesOf (previous.cards));
                                                    sections = layout.sections.size();
                                                    cards = layout.cards.size();
                                                });
            std::printf ("lay out by %-7s (%4zu sections, %5zu cards): %8.3f ms = %6.1f x the copy\n",
                         NotesViewer::arrangementName (arrangement).toRawUTF8(), sections, cards, ms,
                         ms / copyMs);
        }

        std::uint64_t hash = 0;
        // With equal input the 20 fingerprints cancel in pairs and leave 0. The value doesn't
        // matter, only that the result is used, so the calls can't be optimised away.
        const auto fingerprintMs = millisecondsPerRun (
            20, [&] { hash ^= NotesViewer::layoutFingerprint (tracks, 0, canvasBounds.getWidth(), 720); });
        std::printf ("fingerprint of the library: %.3f ms = %.1f x the copy\n", fingerprintMs,
                     fingerprintMs / copyMs);

        // One animated frame: a viewer on the library, framed, every image made.
        LibraryStore::Options storeOptions;
        storeOptions.root = folder;
        PlayerModel::Options modelOptions;
        modelOptions.timerIntervalMs = 0;
        PlayerModel model (std::make_unique<LibraryStore> (storeOptions), modelOptions);
        // Copies the tracks into the store's document, so the same notes serve the direct layouts
        // above and the viewer below.
        model.store->updateDocument ([&tracks] (LibraryDocument& document) { document.tracks = tracks; });
        model.setNotesViewerArrangement (5);
        model.setNotesViewerOpen (true);

        NotesViewer viewer (model);
        viewer.setBounds (0, 0, 1400, 860);
        viewer.setVisible (true);
        // The times are not needed here. The wait lets the first layout arrive, so the rebuilds
        // below don't overlap with it.
        waitForLayout (viewer);

        // A library this large is laid out on the viewer's thread: what the
        // message thread still does is ask (the fingerprint, a copy of the
        // notes) and take the result in, each its own turn of the loop.
        for (int arrangement : {0, 2, 5})
        {
            model.setNotesViewerArrangement (arrangement);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            // Only this call is timed as the asking. The wait that follows is timed by
            // waitForLayout, and the two are added for the time until the layout is shown.
            viewer.refresh();
            const auto askMs = juce::Time::getMillisecondCounterHiRes() - start;
            const auto [longestTurnMs, untilShownMs] = waitForLayout (viewer);
            std::printf ("rebuild by %-7s on the viewer's thread: the message thread asks for %.3f ms "
                         "(%.1f x the copy); its longest turn until the layout is in (animation frames "
                         "included) %.3f ms; shown after %.1f ms\n",
                         NotesViewer::arrangementName (arrangement).toRawUTF8(), askMs, askMs / copyMs,
                         longestTurnMs, askMs + untilShownMs);
        }

        // Steps the animation by hand until the cards are at rest, so the frames below measure
        // panning and not cards in flight. The limit of 1,000 steps ends the loop even if the
        // animation doesn't.
        for (int i = 0; i < 1000 && viewer.isAnimating(); ++i)
            viewer.timerCallback();

        auto& canvas = viewer.getCanvas();
        // A software image, so the painting is done and timed on the CPU, at the canvas's own
        // size.
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true,
                           juce::SoftwareImageType());

        for (float zoom : {0.5f, 1.0f})
        {
            const auto camera = viewer.getCamera();
            viewer.setCamera (zoom, camera.panX, camera.panY);
            juce::Thread::sleep (160);
            for (int i = 0; i < 60; ++i)
                paintCanvas (canvas, image); // makes every image near the view

            // Counts the cards that touch the canvas before the panning starts. The number printed
            // is for this first position, and the 100 frames then move the view 100 units on.
            int visible = 0;
            for (const auto& card : viewer.getCards())
                visible += canvas.screenBounds (card).intersects (canvas.getLocalBounds().toFloat()) ? 1 : 0;

            float pan = 0.0f;
            const auto frameMs = millisecondsPerRun (100,
                                                     [&]
                                                     {
                                                         pan += 1.0f;
                                                         // Reads the camera afresh, so each frame moves on by
                                                         // 1 from where the last one ended.
                                                         const auto c = viewer.getCamera();
                                                         viewer.setCamera (c.zoom, c.panX + 1.0f, c.panY);
                                                         viewer.timerCallback();
                                                         paintCanvas (canvas, image);
                                                     });
            // The share is taken of 16 ms: a frame of 4 ms prints as 25 %, the quarter that a
            // frame should stay well under.
            std::printf (
                "one panning frame at zoom %.1f (%d cards on the canvas): %.3f ms = %.1f x the copy, "
                "%.0f %% of 16 ms\n",
                zoom, visible, frameMs, frameMs / copyMs, frameMs / 16.0 * 100.0);
        }

        // Reads both results, so the compiler has to keep the work that made them. At most it
        // prints an empty line.
        if (copied == 0 || hash == 1)
            std::puts ("");
    }
    Theme::releaseFonts();
    // The block above has closed the viewer, the model and the store by now, so nothing still uses
    // the folder.
    folder.deleteRecursively();
    return 0;
}
