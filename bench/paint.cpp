// Painting the control bar: one refresh with nothing changed must repaint
// nothing, and a full paint at 1440 pixels is timed against filling the same
// image once. Then the whole main window: the area each kind of change asks
// to repaint, as a share of the window.
//
// Run by hand: build/bench/paint

#include "BenchTone.h"
#include "app/MainComponent.h"
#include "ui/ControlBar.h"
#include "ui/Theme.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>

#include <cstdio>

namespace
{
/** Counts the repaint requests reaching the bar from any of its widgets. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    int count = 0;
    void paint (juce::Graphics&) override {}
    // True lets JUCE pass the repaint request on as usual. The comparison holds from the first
    // request, so this counts and agrees in one step.
    bool invalidateAll() override { return ++count > 0; }
    // The area is ignored: a request for one pixel counts as much as one for the whole bar.
    bool invalidate (const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
};

/** Gathers every area the component is asked to repaint, from any child, in its coordinates. */
class RepaintAreas : public juce::CachedComponentImage
{
public:
    explicit RepaintAreas (juce::Component& c) : component (c) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // Cut to the component's bounds, so a child that reaches over the edge doesn't add area
        // outside the window.
        areas.add (area.getIntersection (component.getLocalBounds()));
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    // The list keeps its rectangles free of overlap, so an area asked for twice counts once: two
    // requests for the same 100 x 50 pixels add up to 5,000, not 10,000.
    juce::RectangleList<int> areas;
};

/** The main window at 1180 x 760 with a 60 s track of three notes current and
    two more tracks listed: prints the share of the window each change repaints. */
void windowRepaints (const juce::File& folder)
{
    using namespace tarnwick;
    auto root = folder.getChildFile ("Window");
    root.getChildFile ("Media").createDirectory();

    LibraryStore::Options storeOptions;
    storeOptions.root = root;
    auto store = std::make_unique<LibraryStore> (storeOptions);
    std::vector<Track> tracks;
    for (auto title : {"First", "Second", "Third"})
    {
        Track track (juce::Uuid(), juce::String (title) + ".wav", title, {}, {}, std::nullopt, 60.0);
        // Writes a real 60 s file under the name the track refers to, so the model has audio to
        // open when the track is selected.
        tarnwick::bench::writeTone (root.getChildFile ("Media").getChildFile (track.fileName), 60.0);
        // The notes lie at 2 to 6, 12 to 16 and 22 to 26 s, which leaves the later part of the
        // track free for the note added below.
        for (int i = 0; i < 3; ++i)
            track.licks.push_back ({juce::Uuid(), "Phrase " + juce::String (i + 1), 10.0 * i + 2.0, 10.0 * i + 6.0, i, {}});
        tracks.push_back (track);
    }
    store->updateDocument ([&tracks] (LibraryDocument& document) { document.tracks = tracks; });

    PlayerModel::Options modelOptions;
    modelOptions.timerIntervalMs = 0;
    MainComponent window (std::make_unique<PlayerModel> (std::move (store), modelOptions));
    auto& model = window.getModel();
    window.setSize (1180, 760);
    window.setVisible (true);
    model.setNotesPanelVisible (true);
    model.selectTrack (tracks[0].id, false);
    // Sends the messages of the set-up before the recorder is in place, so they don't count
    // towards the first change.
    model.dispatchPendingMessages();

    auto* recorder = new RepaintAreas (window);
    window.setCachedComponentImage (recorder); // the window owns it from here

    // The changes run in this order on one model, so each starts from the state the earlier ones
    // left. The first sets the volume to the value it already has, as a measure of a change that
    // alters nothing.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"volume, same value", [&] { model.setVolume (model.volume); }},
        {"volume", [&] { model.setVolume (0.3); }},
        {"speed", [&] { model.setSpeed (0.75); }},
        {"seek", [&] { model.seek (31.0); }},
        {"note added", [&]
         {
             const auto id = tracks[0].id;
             // Edits the document straight through the store, so what is measured is how the
             // window follows a store change.
             model.store->updateDocument (
                 [id] (LibraryDocument& document)
                 {
                     for (auto& track : document.tracks)
                         if (track.id == id)
                             track.licks.push_back ({juce::Uuid(), "Added", 40.0, 44.0, 2, {}});
                 });
         }},
        {"loop selection", [&]
         {
             model.updateSelectionDrag (12.0, 18.0);
             model.finishSelectionDrag (true);
         }},
        {"track selection", [&] { model.toggleTrackSelected (tracks[2].id); }},
    };

    // 1180 x 760 is 896,800 pixels, so a repainted area of 89,680 pixels prints as 10 %.
    const auto windowArea = (double)window.getWidth() * window.getHeight();
    std::printf ("\nRepainted area of the 1180 x 760 window for one change:\n");
    for (const auto& [name, change] : changes)
    {
        // Sends what the last change left waiting before the list is cleared, so that it isn't
        // counted for this change.
        model.dispatchPendingMessages();
        recorder->areas.clear();
        change();
        // The window may ask for repaints only when the change message arrives, so the messages
        // must go out before the areas are added up.
        model.dispatchPendingMessages();

        double area = 0.0;
        for (const auto& r : recorder->areas)
            area += (double)r.getWidth() * r.getHeight();
        std::printf ("  %-20s %6.2f %% of the window\n", name, 100.0 * area / windowArea);
    }
    // Deletes the recorder while the window it refers to still exists. The pointer must not be
    // used after this.
    window.setCachedComponentImage (nullptr);
}

template <typename Work> double millisecondsPerRun (int runs, Work&& work)
{
    auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < runs; ++i)
        work();
    return (juce::Time::getMillisecondCounterHiRes() - start) / runs;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tarnwick-bench-paint-" + juce::Uuid().toString());
    // Turns to 1 only when the refresh with nothing changed asked for a repaint. The timings never
    // affect the exit code.
    int result = 0;
    {
        tarnwick::LibraryStore::Options storeOptions;
        storeOptions.root = folder;
        tarnwick::PlayerModel::Options modelOptions;
        modelOptions.timerIntervalMs = 0;
        tarnwick::PlayerModel model (std::make_unique<tarnwick::LibraryStore> (storeOptions), modelOptions);
        model.speed = 0.75;
        model.semitones = -3;
        model.loopA = 1.0;
        model.loopB = 3.0;
        model.loopEnabled = true;

        tarnwick::ControlBar bar (model, false);
        bar.setSize (1440, bar.preferredHeight (1440));
        bar.setVisible (true);
        // Brings the bar up to date with the model before counting starts, so the next refresh
        // really has nothing to change.
        bar.refresh();

        auto* counter = new RepaintCounter();
        bar.setCachedComponentImage (counter); // the bar owns it from here
        // Starts from zero, in case putting the counter in place asked for a repaint itself.
        counter->count = 0;
        bar.refresh();
        auto unchangedRepaints = counter->count;
        model.speed = 0.5;
        bar.refresh();
        // The counter runs on over both refreshes, so the first figure is taken off: 0 and then a
        // total of 3 gives 3. A figure above zero also shows that the counter does see repaints.
        auto changedRepaints = counter->count - unchangedRepaints;
        bar.setCachedComponentImage (nullptr);

        std::printf ("refresh with nothing changed: %d repaints (after a speed change: %d)\n",
                     unchangedRepaints, changedRepaints);
        if (unchangedRepaints != 0)
            result = 1;

        juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true,
                           juce::SoftwareImageType());
        const int runs = 400;

        // Warm the glyph, font and path caches before timing.
        for (int i = 0; i < 20; ++i)
        {
            juce::Graphics g (image);
            bar.paintEntireComponent (g, true);
        }

        auto fill = millisecondsPerRun (runs,
                                        [&]
                                        {
                                            juce::Graphics g (image);
                                            g.fillAll (tarnwick::Theme::window());
                                        });
        // Fills the image first, just as the baseline does, so the ratio includes one fill: 0.5 ms
        // against a fill of 0.1 ms prints as 5.0 x.
        auto paint = millisecondsPerRun (runs,
                                         [&]
                                         {
                                             juce::Graphics g (image);
                                             g.fillAll (tarnwick::Theme::window());
                                             bar.paintEntireComponent (g, true);
                                         });

        std::printf ("fill 1440 x %d once: %.4f ms\n", bar.getHeight(), fill);
        std::printf ("paint the control bar:  %.4f ms = %.1f x the fill\n", paint, paint / fill);
    }
    // Runs after the block above has closed the first model and its store. It works in a subfolder
    // of the same folder, so the one deletion below removes both.
    windowRepaints (folder);
    folder.deleteRecursively();
    return result;
}
