#pragma once

#include "model/ModelFixture.h"
#include "sidebar/GroupHeaderRow.h"
#include "sidebar/SidebarList.h"
#include "sidebar/SidebarRow.h"
#include "ui/Rendering.h"

namespace tarnwick::test
{
/** What a library track is made of in the sidebar tests. */
struct TrackSpec
{
    juce::String title;
    juce::String soloist;
    juce::String instrument;
    std::optional<int> year;
    double duration = 180.0;
    int colour = 0;
    int notes = 0;
    bool withMedia = true;
};

/** A model over a library built from specs, with short media files (their
    stored durations are the specs'), and helpers for the list's gestures. */
class SidebarFixture : public ModelFixture
{
protected:
    Track add (LibraryStore& store, const TrackSpec& spec)
    {
        auto track = addTrack (store, spec.title, spec.withMedia ? 0.05 : 0.0, spec.duration);
        store.updateTrack (track.id,
                           [&spec] (Track& t)
                           {
                               t.soloist = spec.soloist;
                               t.instrument = spec.instrument;
                               t.year = spec.year;
                               t.colorLabel = spec.colour;
                               for (int n = 0; n < spec.notes; ++n)
                               {
                                   Lick note;
                                   note.id = juce::Uuid();
                                   note.name = "phrase " + juce::String (n + 1);
                                   note.a = n * 4.0;
                                   note.b = n * 4.0 + 2.0;
                                   t.licks.push_back (note);
                               }
                           });
        return *store.findTrack (track.id);
    }

    /** Titles "T1" … "Tn", ungrouped. */
    std::vector<Track> addPlain (LibraryStore& store, int count)
    {
        std::vector<Track> tracks;
        for (int i = 1; i <= count; ++i)
            tracks.push_back (add (store, {"T" + juce::String (i)}));
        return tracks;
    }

    ItemGroup group (const juce::String& name, const std::vector<Track>& members, bool collapsed = false)
    {
        std::set<juce::Uuid> ids;
        for (const auto& t : members)
            ids.insert (t.id);
        auto made = model->store->createGroup (name, ids);
        EXPECT_TRUE (made.has_value());
        if (collapsed)
            model->store->updateGroup (made->id, [] (ItemGroup& g) { g.collapsed = true; });
        return *findGroup (made->id);
    }

    const ItemGroup* findGroup (const juce::Uuid& id) const
    {
        for (const auto& g : model->store->document().groups)
            if (g.id == id)
                return &g;
        return nullptr;
    }

    std::vector<juce::String> libraryTitles() const
    {
        std::vector<juce::String> titles;
        for (const auto& t : model->store->document().tracks)
            titles.push_back (t.title);
        return titles;
    }

    /** The titles, or group names in brackets, of the list's rows in order. */
    static std::vector<juce::String> rowLabels (const SidebarList& list)
    {
        std::vector<juce::String> labels;
        for (const auto& entry : list.getEntries())
            labels.push_back (entry.kind == 0 ? "[" + entry.group.name + "]" : entry.track.title);
        return labels;
    }

    static juce::Uuid trackId (const SidebarList& list, const juce::String& title)
    {
        for (const auto& entry : list.getEntries())
            if (entry.kind == 1 && entry.track.title == title)
                return entry.track.id;
        ADD_FAILURE() << "no row " << title;
        return {};
    }

    /** A mouse event whose press was at `down`, both in the component's coordinates. */
    static juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> down,
                                     juce::Point<float> now,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                     int clicks = 1)
    {
        const auto time = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, time, down, time, clicks, down != now);
    }

    /** Presses the row at its middle and releases it where it was, as one click. */
    static void clickRow (juce::Component& row,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const juce::Point<float> at (40.0f, (float)row.getHeight() / 2.0f);
        row.mouseDown (eventAt (row, at, at, mods, clicks));
        row.mouseUp (eventAt (row, at, at, mods, clicks));
    }

    /** Presses the row at its middle and drags the pointer to the list's y in
        steps of 5 pixels, then releases it there. The release may delete the row. */
    static void dragRow (SidebarList& list, juce::Component& row, float toListY)
    {
        const juce::Point<float> down (40.0f, (float)row.getHeight() / 2.0f);
        const auto fromListY = (float)row.getY() + down.y;
        row.mouseDown (eventAt (row, down, down));

        const auto step = toListY > fromListY ? 5.0f : -5.0f;
        for (auto y = fromListY + step; std::abs (toListY - y) > 5.0f; y += step)
            row.mouseDrag (eventAt (row, down, {40.0f, y - (float)row.getY()}));

        const juce::Point<float> end (40.0f, toListY - (float)row.getY());
        row.mouseDrag (eventAt (row, down, end));
        ASSERT_TRUE (list.isDragging());
        row.mouseUp (eventAt (row, down, end));
    }
};
} // namespace tarnwick::test
