#pragma once

#include "engine/AudioOutput.h"
#include "model/ModelFixture.h"
#include "support/TestAudioDevice.h"
#include "ui/Rendering.h"

namespace tarnwick::test
{
inline Lick makeNote (const juce::String& name, double a, double b, std::vector<juce::String> tags = {},
                      int colorLabel = 0)
{
    Lick note;
    note.name = name;
    note.a = a;
    note.b = b;
    note.tags = std::move (tags);
    note.colorLabel = colorLabel;
    return note;
}

inline Track makeTrack (const juce::String& title, const juce::String& soloist, std::optional<int> year,
                        std::vector<Lick> notes)
{
    Track track (juce::Uuid(), title + ".wav", title, soloist, {}, year, 240.0);
    track.licks = std::move (notes);
    return track;
}

/** A practised library of about 200 notes: 25 tracks of 8 notes, with
    soloists, years, colours and tags, some of them written in other cases and
    with accents, as people type them. */
inline std::vector<Track> practisedLibrary()
{
    static const char* const titles[] = {
        "Blue in Green",       "So What",   "Donna Lee", "Confirmation", "Giant Steps", "Autumn Leaves",
        "Stella by Starlight", "Take Five", "Oleo",      "Footprints"};
    static const char* const soloists[] = {"Miles Davis",   "Charlie Parker",      "John Coltrane",
                                           "Bill Evans",    "Cannonball Adderley", "",
                                           "Wes Montgomery"};
    static const char* const tagPool[] = {"bebop",     "Blues",     "blues",    "ii-V-I", "turnaround",
                                          "chromatic", "enclosure", "arpeggio", "Intro",  "outro"};
    static const char* const noteNames[] = {"Opening phrase", "Turnaround", "Bridge lick", "Climax",
                                            "Enclosure run",  "Pickup",     "Ending",      "Sequence"};

    std::vector<Track> tracks;
    juce::Random random (1234);
    for (int t = 0; t < 25; ++t)
    {
        std::vector<Lick> notes;
        for (int n = 0; n < 8; ++n)
        {
            std::vector<juce::String> tags;
            const auto tagCount = random.nextInt (3);
            for (int i = 0; i < tagCount; ++i)
                tags.push_back (tagPool[random.nextInt (10)]);
            const auto start = 10.0 + 20.0 * n + random.nextInt (10);
            notes.push_back (makeNote (juce::String (noteNames[n]) + " " + juce::String (t + 1), start,
                                       start + 2.0 + random.nextInt (6), tags, random.nextInt (9)));
        }
        const juce::String title =
            juce::String (titles[t % 10]) + (t >= 10 ? " (take " + juce::String (t / 10 + 1) + ")" : "");
        const auto year = t % 6 == 5 ? std::optional<int>() : std::optional<int> (1955 + (t * 7) % 40);
        tracks.push_back (makeTrack (title, soloists[t % 7], year, std::move (notes)));
    }
    tracks[3].soloist = juce::String::fromUTF8 ("\xc3\x89mile Dupr\xc3\xa9");
    tracks[3].licks[0].tags = {juce::String::fromUTF8 ("\xc3\x89t\xc3\xa9")};
    tracks[4].licks[0].tags = {juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9")};
    tracks[4].licks[1].name = juce::String::fromUTF8 ("\xc3\x89t\xc3\xa9 riff");
    return tracks;
}

/** A model on a store in a temporary folder, playing through a test sound card. */
class NotesFixture : public ModelFixture
{
protected:
    /** Playing opens the test sound card, which renders nothing unless asked. */
    void SetUp() override
    {
        ModelFixture::SetUp();
        TestAudioDeviceType::install (AudioOutput::instance().deviceManager);
    }

    /** Puts the tracks into the library and makes the model on it. */
    void makeModelWith (const std::vector<Track>& tracks)
    {
        auto store = makeStore();
        store->updateDocument (
            [&tracks] (LibraryDocument& document)
            { document.tracks.insert (document.tracks.end(), tracks.begin(), tracks.end()); });
        makeModel (std::move (store));
    }

    /** A track whose media file exists, so that it can be loaded and played. */
    Track addPlayableTrack (const juce::String& title, std::vector<Lick> notes, double seconds = 12.0)
    {
        auto track = addTrack (*model->store, title, seconds);
        model->store->updateTrack (track.id, [&notes] (Track& t) { t.licks = notes; });
        return storedTrack (track.id);
    }

    /** Delivers what the framework posted: text-change messages of text fields, change messages. */
    static void deliverMessages() { runMessageLoop (20); }

    SchemeRestorer schemeRestorer;
};
} // namespace tarnwick::test
