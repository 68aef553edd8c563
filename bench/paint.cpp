// Painting the control bar: one refresh with nothing changed must repaint
// nothing, and a full paint at 1440 pixels is timed against filling the same
// image once.
//
// Run by hand: build/bench/paint

#include "ui/ControlBar.h"
#include "ui/Theme.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
/** Counts the repaint requests reaching the bar from any of its widgets. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    int count = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
};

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
        bar.refresh();

        auto* counter = new RepaintCounter();
        bar.setCachedComponentImage (counter); // the bar owns it from here
        counter->count = 0;
        bar.refresh();
        auto unchangedRepaints = counter->count;
        model.speed = 0.5;
        bar.refresh();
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
    folder.deleteRecursively();
    return result;
}
