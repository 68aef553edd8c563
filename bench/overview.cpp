// How soon the waveform of the track a musician lands on appears after walking
// there with the arrow keys over 24 new four-minute MP3s (no ".peaks" file yet),
// against selecting that same track directly in a library as new. The goal is a
// walk within 1.2 times the direct selection. Each figure is min / median of 3,
// the walk and the direct selection taken in turns.
//
// Needs ffmpeg on the PATH to make the MP3s (once, in the temporary folder).
// Run by hand: build/bench/overview

#include "library/LibraryStore.h"
#include "model/PlayerModel.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int trackCount = 24;
constexpr int runs = 3;
/** About the key repeat rate: the walk passes each track after this long. */
constexpr int stepMs = 40;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** A four-minute stereo MP3 of a tone with a slow swell, made once. */
juce::File fourMinuteMp3()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tarnwick-bench-overview-240s.mp3");
    if (file.existsAsFile())
        return file;

    const auto made = file.getSiblingFile (file.getFileNameWithoutExtension() + "-making.mp3");
    juce::ChildProcess ffmpeg;
    if (!ffmpeg.start ({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=330:sample_rate=44100:duration=240", "-af",
                        "volume=0.5,tremolo=f=0.2", "-ac", "2", "-b:a", "192k", made.getFullPathName()}) ||
        !ffmpeg.waitForProcessToFinish (120000) || ffmpeg.getExitCode() != 0 || !made.moveFileTo (file))
        return {};

    return file;
}

/** A library as new: 24 tracks, each with its own copy of the MP3, no overview yet. */
struct NewLibrary
{
    NewLibrary (const juce::File& folder, const juce::File& mp3)
    {
        folder.deleteRecursively();
        LibraryStore::Options storeOptions;
        storeOptions.root = folder;
        storeOptions.saveDelaySeconds = 3600.0;
        auto store = std::make_unique<LibraryStore> (std::move (storeOptions));

        store->updateDocument (
            [&] (LibraryDocument& document)
            {
                for (int i = 0; i < trackCount; ++i)
                {
                    const auto name = "Take " + juce::String (i + 10) + ".mp3";
                    mp3.copyFileTo (folder.getChildFile ("Media").getChildFile (name));
                    document.tracks.emplace_back (juce::Uuid(), name, "Take " + juce::String (i + 10),
                                                  juce::String(), juce::String(), std::nullopt, 240.0);
                }
            });

        PlayerModel::Options options;
        options.timerIntervalMs = 0;
        model = std::make_unique<PlayerModel> (std::move (store), options);
        order = model->visibleTrackIds();
    }

    struct Landing
    {
        double overviewMs = -1.0, pyramidMs = -1.0;
    };

    /** Milliseconds from the selection of the last track to its overview (what the
        canvas draws first) and to its detailed waveform. */
    Landing land (bool walk)
    {
        auto& m = *model;
        if (walk)
        {
            m.selectTrack (order.front(), false);
            for (int i = 1; i < trackCount; ++i)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (stepMs);
                m.selectAdjacentTrack (1);
            }
        }
        else
        {
            m.selectTrack (order.back(), false);
        }

        const auto landed = now();
        Landing landing;
        if (m.currentTrackId != order.back())
            return landing;

        while ((landing.overviewMs < 0.0 || landing.pyramidMs < 0.0) && now() - landed < 60000.0)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            if (landing.overviewMs < 0.0 && m.peakOverview.has_value())
                landing.overviewMs = now() - landed;
            if (landing.pyramidMs < 0.0 && m.waveform != nullptr)
                landing.pyramidMs = now() - landed;
        }

        return landing;
    }

    std::unique_ptr<PlayerModel> model;
    std::vector<juce::Uuid> order;
};

struct Figures
{
    double min = 0.0, median = 0.0;
};

Figures figuresOf (std::vector<double> ms)
{
    std::sort (ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto mp3 = fourMinuteMp3();
    if (!mp3.existsAsFile())
    {
        std::printf ("could not make the MP3 (is ffmpeg installed?)\n");
        return 1;
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tarnwick-bench-overview-" + juce::Uuid().toString());
    std::vector<double> walks, directs, ratios, pyramidWalks, pyramidDirects, pyramidRatios;

    for (int run = 0; run < runs; ++run)
    {
        const auto direct = NewLibrary (folder, mp3).land (false);
        const auto walk = NewLibrary (folder, mp3).land (true);
        std::printf (
            "run %d: overview direct %7.1f ms, walk %7.1f ms; detailed waveform direct %7.1f ms, walk "
            "%7.1f ms\n",
            run + 1, direct.overviewMs, walk.overviewMs, direct.pyramidMs, walk.pyramidMs);
        directs.push_back (direct.overviewMs);
        walks.push_back (walk.overviewMs);
        ratios.push_back (walk.overviewMs / direct.overviewMs);
        pyramidDirects.push_back (direct.pyramidMs);
        pyramidWalks.push_back (walk.pyramidMs);
        pyramidRatios.push_back (walk.pyramidMs / direct.pyramidMs);
    }

    folder.deleteRecursively();

    const auto d = figuresOf (directs), w = figuresOf (walks), r = figuresOf (ratios);
    const auto pd = figuresOf (pyramidDirects), pw = figuresOf (pyramidWalks), pr = figuresOf (pyramidRatios);
    std::printf ("\nlanding track, %d new 4-minute MP3s, %d ms per step (min / median of %d)\n", trackCount,
                 stepMs, runs);
    std::printf ("  overview, selected directly          %7.1f / %7.1f ms\n", d.min, d.median);
    std::printf ("  overview, reached by the arrow keys  %7.1f / %7.1f ms\n", w.min, w.median);
    std::printf ("  overview, walk / direct              %7.2f / %7.2f x   goal <= 1.20: %s\n", r.min,
                 r.median, r.median <= 1.2 ? "met" : "NOT met");
    std::printf ("  detailed waveform, directly          %7.1f / %7.1f ms\n", pd.min, pd.median);
    std::printf ("  detailed waveform, by the arrow keys %7.1f / %7.1f ms\n", pw.min, pw.median);
    std::printf ("  detailed waveform, walk / direct     %7.2f / %7.2f x\n", pr.min, pr.median);
    return 0;
}
