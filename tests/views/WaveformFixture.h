#pragma once

#include "model/ModelFixture.h"
#include "ui/Rendering.h"
#include "views/WaveformCanvas.h"
#include "views/WaveformColours.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
/** A pyramid at 1000 samples per second whose samples alternate between +0.5
    and −0.5 from `loudFrom` seconds on, and are silent before. */
inline std::shared_ptr<WaveformPyramid> alternatingPyramid (double seconds, double loudFrom = 0.0)
{
    std::vector<int16_t> samples ((size_t)(seconds * 1000.0));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (double)i < loudFrom * 1000.0 ? (int16_t)0 : (int16_t)(i % 2 == 0 ? 16383 : -16383);
    return WaveformPyramid::fromSamples (std::move (samples), 1000.0);
}

/** A model with one current track and a canvas on it. The track is either
    stored only (no media file: its stored length counts, nothing plays) or
    loaded into the engine from a short WAV file, for gestures that seek. */
class WaveformFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel (makeStore());
        canvas = std::make_unique<WaveformCanvas> (*model);
    }

    void TearDown() override
    {
        canvas.reset();
        ModelFixture::TearDown();
    }

    /** A current track of the given length whose media file is missing. */
    Track selectStoredTrack (double seconds, const juce::String& title = "Stored")
    {
        auto track = addTrack (*model->store, title, 0.0, seconds);
        model->selectTrack (track.id, false);
        return track;
    }

    /** A current track loaded from a mono WAV of the given length at 8 kHz. */
    Track selectLoadedTrack (double seconds, const juce::String& title = "Loaded")
    {
        Track track (juce::Uuid(), title + ".wav", title, {}, {}, std::nullopt, seconds);
        EXPECT_TRUE (writeTone (media (track.fileName), seconds, 0.0, 0.0, 8000.0));
        model->store->updateDocument ([&track] (LibraryDocument& d) { d.tracks.push_back (track); });
        model->selectTrack (track.id, false);
        EXPECT_TRUE (model->isCurrentTrackLoaded());
        return track;
    }

    void setNotes (std::vector<Lick> notes)
    {
        model->store->updateTrack (*model->currentTrackId, [&notes] (Track& t) { t.licks = notes; });
    }

    void setMarkers (std::vector<Marker> markers)
    {
        model->store->updateTrack (*model->currentTrackId, [&markers] (Track& t) { t.markers = markers; });
    }

    void zoomTo (double start, double length)
    {
        model->zoomStart = start;
        model->zoomLength = length;
    }

    void setLoop (double a, double b, bool enabled = true)
    {
        model->loopA = a;
        model->loopB = b;
        model->loopEnabled = enabled;
    }

    static Lick note (double a, double b, const juce::String& name, int colour = 0)
    {
        Lick made;
        made.name = name;
        made.a = a;
        made.b = b;
        made.colorLabel = colour;
        return made;
    }

    static Marker marker (double time, int number)
    {
        Marker made;
        made.number = number;
        made.time = time;
        return made;
    }

    std::unique_ptr<WaveformCanvas> canvas;
};

/** The two colour schemes, for tests that check both. */
inline const bool bothSchemes[] = {false, true};
} // namespace tarnwick::test
