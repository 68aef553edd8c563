#pragma once

#include "library/SharedVector.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tarnwick
{
/** One equaliser band of a track. Bands are numbered within their track rather
    than carrying a Uuid; `clamped` limits a band where it is edited or played,
    never where it is read. */
struct EqBand
{
    enum Kind : int
    {
        LowShelf = 0,
        Peak = 1,
        HighShelf = 2
    };

    EqBand() = default;
    EqBand (int bandId, Kind bandKind, double bandFrequency, double bandGain, double bandQ)
        : id (bandId), kind (bandKind), frequency (bandFrequency), gain (bandGain), q (bandQ)
    {
    }

    /** "lowShelf", "peak" or "highShelf"; any other value gives "peak". */
    static juce::String kindName (Kind kind);
    /** Exact, case-sensitive inverse of kindName; any other text gives Peak. */
    static Kind kindFromName (const juce::String& name);

    /** The band limited to 20–20000 Hz, −18 to +18 dB and q 0.3–8. */
    EqBand clamped() const;

    /** A band under 0.01 dB is treated as no filter at all. */
    bool isFlat() const noexcept { return gain > -0.01 && gain < 0.01; }

    int id = 1;
    Kind kind = Peak;
    double frequency = 1000.0;
    double gain = 0.0;
    double q = 1.0;
};

bool operator== (const EqBand& a, const EqBand& b);

/** The five bands every track starts with: a low shelf at 80 Hz, peaks at 250,
    900 and 3000 Hz and a high shelf at 8000 Hz, all flat. Immutable, safe to
    read from any thread. */
const std::vector<EqBand>& defaultEqBands();

/** One note: a named, coloured, tagged passage of a track. The file calls the
    list "licks". */
struct Lick
{
    juce::Uuid id;
    juce::String name;
    double a = 0.0;
    double b = 0.0;
    int colorLabel = 0;
    std::vector<juce::String> tags;
};

bool operator== (const Lick& a, const Lick& b);

struct Marker
{
    juce::Uuid id;
    int number = 1;
    double time = 0.0;
};

bool operator== (const Marker& a, const Marker& b);

/** A named, coloured, collapsible group of ids: track ids for a track group,
    note ids of one track for a note group. */
struct ItemGroup
{
    ItemGroup() = default;
    ItemGroup (juce::Uuid groupId, juce::String groupName, std::vector<juce::Uuid> groupMembers);

    juce::Uuid id;
    juce::String name{"Group"};
    int colorLabel = 0;
    /** Shared between copies until changed, as a track's lists are. */
    SharedVector<juce::Uuid> members;
    bool collapsed = false;
};

bool operator== (const ItemGroup& a, const ItemGroup& b);

/** One recording in the library with all of its per-track state. Its lists are
    shared between copies until one is changed, so a copy of a track is cheap. */
struct Track
{
    Track();
    Track (juce::Uuid trackId, juce::String mediaFileName, juce::String trackTitle, juce::String trackSoloist,
           juce::String trackInstrument, std::optional<int> trackYear, double trackDuration);

    juce::Uuid id;
    juce::String fileName;
    juce::String videoFileName;
    juce::String title;
    juce::String soloist;
    juce::String instrument;
    std::optional<int> year;
    int colorLabel = 0;
    double duration = 0.0;
    double speed = 1.0;
    int semitones = 0;
    int cents = 0;
    std::optional<double> loopA;
    std::optional<double> loopB;
    bool loopEnabled = false;
    double lastPosition = 0.0;
    juce::String notes;
    SharedVector<Lick> licks;
    SharedVector<Marker> markers;
    bool monoSum = false;
    double channelBlend = 0.0;
    bool trimStartSilence = false;
    bool trimEndSilence = false;
    SharedVector<EqBand> eqBands;
    SharedVector<ItemGroup> noteGroups;
};

bool operator== (const Track& a, const Track& b);

/** Placement of the floating video overlay, as fractions of the area it floats over. */
struct VideoFrameLayout
{
    double x = 1.0;
    double y = 1.0;
    double w = 0.34;
};

bool operator== (const VideoFrameLayout& a, const VideoFrameLayout& b);

/** The whole library: tracks, track groups and the program-wide flags. The store
    owns the one document; everyone else works on copies, which are cheap since
    the tracks share their lists. Message thread only, except a copy handed to
    another thread, which may be read there. */
struct LibraryDocument
{
    int version = 1;
    std::vector<Track> tracks;
    std::vector<ItemGroup> groups;
    std::optional<juce::Uuid> selectedTrackID;
    double volume = 0.8;
    bool darkMode = false;
    bool keyboardVisible = false;
    bool notesPanelVisible = false;
    bool eqPanelVisible = false;
    bool heatmapEnabled = true;
    bool videoVisible = false;
    VideoFrameLayout videoFrame;
    bool linkToolDeclined = false;
    bool stopPausesInPlace = false;
};

bool operator== (const LibraryDocument& a, const LibraryDocument& b);

} // namespace tarnwick
