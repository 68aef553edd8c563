// Painting the waveform canvas at 1920 × 400 over a one-hour track: a repaint
// with the paths cached (what playback does every 16 ms), and a repaint that
// rebuilds the paths at zoom levels from 0.5 samples per pixel to the whole
// file. Each figure is a ratio against filling the same image once.
//
// Run by hand: build/bench/waveform

#include "model/PlayerModel.h"
#include "ui/Theme.h"
#include "views/WaveformCanvas.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>

namespace
{
// Besides sizing the image, the width turns samples per pixel into a view length: 2048 samples per
// pixel over 1920 pixels at 44.1 kHz is about 89.2 s.
constexpr int width = 1920;
constexpr int height = 400;
constexpr double sampleRate = 44100.0;
constexpr double hour = 3600.0;

// Gives the mean over the runs. The clock is read once before and once after the loop, so reading
// it adds next to nothing to short work, but any set-up done inside work counts towards the
// figure. runs must be above zero, as it is the divisor.
template <typename Work> double millisecondsPerRun (int runs, Work&& work)
{
    auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < runs; ++i)
        work (i);
    return (juce::Time::getMillisecondCounterHiRes() - start) / runs;
}

/** A tone whose loudness swells and falls over tens of seconds, with a little noise. */
std::vector<int16_t> hourOfMusic()
{
    // 158,760,000 samples of two bytes, about 318 MB before the pyramid is built.
    std::vector<int16_t> samples ((size_t)(hour * sampleRate));
    // The fixed seed gives the same noise, and so the same shapes to draw, in each run of the
    // program.
    juce::Random random (42);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        // Moves between 0.05 and 0.95 with a period of about 31 s. With the noise of at most 0.025
        // the sum stays within 0.975, so the clamp below is a guard for the cast and does not
        // flatten the peaks.
        const auto swell = 0.5 + 0.45 * std::sin (t * 0.2);
        const auto value = swell * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                           0.05 * (random.nextDouble() - 0.5);
        samples[i] = (int16_t)std::clamp (value * 32767.0, -32767.0, 32767.0);
    }
    return samples;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tarnwick-bench-waveform-" + juce::Uuid().toString());
    {
        // The store and the model live in this inner block, so both are gone before the folder is
        // deleted.
        tarnwick::LibraryStore::Options storeOptions;
        storeOptions.root = folder;
        tarnwick::PlayerModel::Options modelOptions;
        modelOptions.timerIntervalMs = 0;
        tarnwick::PlayerModel model (std::make_unique<tarnwick::LibraryStore> (storeOptions), modelOptions);

        // A track whose media file is absent: its stored hour is the length.
        tarnwick::Track track (juce::Uuid(), "hour.wav", "An hour", {}, {}, std::nullopt, hour);
        // The last note ends at 3370 s and the last marker stands at 3340 s, inside the 3600 s
        // track. The note from 1040 to 1130 s lies across the 1100 s around which the cached views
        // are centred.
        for (int i = 0; i < 12; ++i)
        {
            tarnwick::Lick note;
            note.name = "note " + juce::String (i + 1);
            note.a = 200.0 + 280.0 * i;
            note.b = note.a + 90.0;
            note.colorLabel = i % 9;
            track.licks.push_back (note);

            tarnwick::Marker marker;
            marker.number = i + 1;
            marker.time = 150.0 + 290.0 * i;
            track.markers.push_back (marker);
        }
        // The track goes into the document first, so that its id exists there when it is selected.
        model.store->updateDocument ([&track] (tarnwick::LibraryDocument& d) { d.tracks.push_back (track); });
        model.selectTrack (track.id, false);

        // Holds the starting time first, then the time taken.
        auto built = juce::Time::getMillisecondCounterHiRes();
        // Put in by hand after the selection, as there is no recording to read it from.
        model.waveform = tarnwick::WaveformPyramid::fromSamples (hourOfMusic(), sampleRate);
        built = juce::Time::getMillisecondCounterHiRes() - built;
        model.loopA = 1000.0;
        model.loopB = 1300.0;
        model.loopEnabled = true;
        model.playStart = 1000.0;

        tarnwick::WaveformCanvas canvas (model);
        canvas.setSize (width, height);
        // The software image type keeps the pixels in main memory, so the fill and the canvas are
        // drawn by the same JUCE software renderer.
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

        // Draws the canvas straight into the image, without a window. The background fill is part
        // of each repaint, so a ratio near 1 means that the canvas itself costs almost nothing.
        auto paint = [&]
        {
            juce::Graphics g (image);
            g.fillAll (tarnwick::Theme::window());
            canvas.paintEntireComponent (g, true);
        };

        const auto fill = millisecondsPerRun (400,
                                              [&] (int)
                                              {
                                                  juce::Graphics g (image);
                                                  g.fillAll (tarnwick::Theme::window());
                                              });
        std::printf ("one-hour pyramid made from samples in %.0f ms\n", built);
        std::printf ("fill %d x %d once: %.4f ms (the baseline)\n\n", width, height, fill);

        struct View
        {
            const char* name;
            double samplesPerPixel; // 0: the whole file
        };
        const View views[] = {{"whole file", 0.0},
                              {"2048 samples per pixel", 2048.0},
                              {"32 samples per pixel", 32.0},
                              {"0.25 samples per pixel (curve)", 0.25}};

        // Playback moves the playhead by about 2 px a frame: the canvas then
        // repaints the strips of the old and the new playhead and of the cue line.
        auto playbackFrame = [&] (int i)
        {
            // Read before the position moves, since the strip where the playhead was must be
            // repainted too.
            const auto oldX = canvas.timeToX (model.position);
            model.position = model.viewStart() + model.viewLength() * (i % 500) / 500.0;
            const auto newX = canvas.timeToX (model.position);
            juce::RectangleList<int> strips;
            // Each strip starts two pixels left of its line: an x of 100.7 with width 5 covers
            // pixels 98 to 102. The cue line's strip reaches further right. The dereference relies
            // on playStart having been set above.
            for (auto [x, w] : {std::pair{oldX, 5}, {newX, 5}, {canvas.timeToX (*model.playStart), 12}})
                strips.addWithoutMerging ({(int)std::floor (x) - 2, 0, w, height});
            juce::Graphics g (image);
            // The clip comes before the fill, so that both the background and the canvas are
            // limited to the strips.
            g.reduceClipRegion (strips);
            g.fillAll (tarnwick::Theme::window());
            canvas.paintEntireComponent (g, true);
        };

        std::printf ("repaint with the paths cached (ms, x the fill, share of a 16 ms frame):\n");
        std::printf ("  %-32s %28s %28s\n", "", "whole canvas", "playback frame");
        for (const auto& view : views)
        {
            const auto length = view.samplesPerPixel > 0.0 ? view.samplesPerPixel * width / sampleRate : 0.0;
            model.zoomLength = length;
            // Centres the view on 1100 s: at 2048 samples per pixel it runs from about 1055.4 to
            // 1144.6 s.
            model.zoomStart = 1100.0 - length / 2.0;
            // An untimed paint builds the paths for the new zoom. The count is read after it, so
            // any later rise means that a timed repaint rebuilt them.
            paint();
            const auto builds = canvas.getPathBuildCount();
            const auto whole =
                millisecondsPerRun (100,
                                    [&] (int i)
                                    {
                                        model.position =
                                            model.viewStart() + model.viewLength() * (i % 100) / 100.0;
                                        paint();
                                    });
            const auto frame = millisecondsPerRun (500, playbackFrame);
            // The share is of a 16 ms frame, so 4 ms prints as 25 %. The last column covers both
            // timed loops.
            std::printf ("  %-32s %8.3f %7.1f x %6.1f %%   %8.3f %7.1f x %6.1f %%%s\n", view.name, whole,
                         whole / fill, whole / 16.0 * 100.0, frame, frame / fill, frame / 16.0 * 100.0,
                         canvas.getPathBuildCount() == builds ? "" : "  (paths were rebuilt!)");
        }

        // A one-column overview that comes and goes changes the key and nothing
        // else: the pyramid still draws, so every paint rebuilds the same paths.
        tarnwick::PeakOverview token;
        token.minima = {0.0f};
        token.maxima = {0.0f};

        std::printf ("\nrepaint that rebuilds the paths every time:\n");
        for (const double samplesPerPixel : {0.5, 1.0, 4.0, 32.0, 256.0, 2048.0, 16384.0, 0.0})
        {
            // The longest zoomed view, at 16384 samples per pixel, is about 713 s, so starting at
            // 1100 s it still ends within the hour.
            const auto length = samplesPerPixel > 0.0 ? samplesPerPixel * width / sampleRate : 0.0;
            model.zoomLength = length;
            model.zoomStart = 1100.0;
            // An even number, so the last run leaves the overview empty and the first run at the
            // next zoom level changes it again.
            const auto runs = 60;
            const auto before = canvas.getPathBuildCount();
            const auto ms = millisecondsPerRun (runs,
                                                [&] (int i)
                                                {
                                                    if (i % 2 == 0)
                                                        model.peakOverview = token;
                                                    else
                                                        model.peakOverview.reset();
                                                    paint();
                                                });
            const auto label = samplesPerPixel > 0.0
                                   ? juce::String (samplesPerPixel) + " samples per pixel"
                                   : juce::String ("whole file (") +
                                         juce::String (hour * sampleRate / width, 0) + " per pixel)";
            // Exactly one build per paint is expected. Fewer would mean that some cached repaints
            // had lowered the mean.
            std::printf ("  %-32s %8.3f ms = %7.1f x the fill%s\n", label.toRawUTF8(), ms, ms / fill,
                         canvas.getPathBuildCount() - before == runs ? "" : "  (not every paint rebuilt!)");
        }
    }
    folder.deleteRecursively();
    return 0;
}
