/*
 * Gives the library's records their value behaviour: field-by-field equality, the band's kind
 * names and limits, and the starting values of tracks and groups. Equality runs from the document
 * down through tracks and groups to notes, markers and bands, so a field left out of one operator
 * makes a change to it go unseen by the comparisons above it. Both Track constructors take their
 * bands from one shared list.
 */
#include "library/LibraryDocument.h"

namespace tarnwick
{
namespace
{
/** Copies share their text, so the same text is found without reading it. */
bool sameText (const juce::String& a, const juce::String& b)
{
    // The pointer test is a shortcut for the equal case; equal text in separate buffers is still
    // found by the second test.
    return a.getCharPointer() == b.getCharPointer() || a == b;
}
} // namespace

juce::String EqBand::kindName (Kind kind)
{
    switch (kind)
    {
        case LowShelf:
            return "lowShelf";
        case HighShelf:
            return "highShelf";
        // Peak shares the default branch, so a number outside the enum still gets a name that
        // kindFromName accepts.
        case Peak:
        default:
            return "peak";
    }
}

EqBand::Kind EqBand::kindFromName (const juce::String& name)
{
    if (name == "lowShelf")
        return LowShelf;
    if (name == "highShelf")
        return HighShelf;
    return Peak;
}

EqBand EqBand::clamped() const
{
    // Works on a copy, so the stored band keeps its own values; id and kind pass through. A
    // frequency of 5 becomes 20 and a gain of 30 becomes 18.
    auto band = *this;
    band.frequency = juce::jlimit (20.0, 20000.0, frequency);
    band.gain = juce::jlimit (-18.0, 18.0, gain);
    band.q = juce::jlimit (0.3, 8.0, q);
    return band;
}

bool operator== (const EqBand& a, const EqBand& b)
{
    // The doubles are compared exactly: a gain of 0.005 differs from 0 although isFlat holds for
    // both.
    return a.id == b.id && a.kind == b.kind && a.frequency == b.frequency && a.gain == b.gain && a.q == b.q;
}

const std::vector<EqBand>& defaultEqBands()
{
    static const std::vector<EqBand> bands{
        {1, EqBand::LowShelf, 80.0, 0.0, 1.0},    {2, EqBand::Peak, 250.0, 0.0, 1.0},
        {3, EqBand::Peak, 900.0, 0.0, 1.0},       {4, EqBand::Peak, 3000.0, 0.0, 1.0},
        {5, EqBand::HighShelf, 8000.0, 0.0, 1.0},
    };
    return bands;
}

bool operator== (const Lick& a, const Lick& b)
{
    return a.id == b.id && sameText (a.name, b.name) && a.a == b.a && a.b == b.b &&
           a.colorLabel == b.colorLabel && a.tags == b.tags;
}

bool operator== (const Marker& a, const Marker& b)
{
    return a.id == b.id && a.number == b.number && a.time == b.time;
}

ItemGroup::ItemGroup (juce::Uuid groupId, juce::String groupName, std::vector<juce::Uuid> groupMembers)
    : id (groupId), name (std::move (groupName)), members (std::move (groupMembers))
{
}

bool operator== (const ItemGroup& a, const ItemGroup& b)
{
    return a.id == b.id && sameText (a.name, b.name) && a.colorLabel == b.colorLabel &&
           a.members == b.members && a.collapsed == b.collapsed;
}

namespace
{
/** Every new track starts with this one shared list of default bands. */
const SharedVector<EqBand>& sharedDefaultBands()
{
    // Made on first use, so a Track built during static initialisation still finds it ready.
    static const SharedVector<EqBand> bands (defaultEqBands());
    return bands;
}
} // namespace

Track::Track() : eqBands (sharedDefaultBands())
{
}

// Fields without a parameter, such as speed at 1.0 and the unset loop points, keep their in-class
// defaults.
Track::Track (juce::Uuid trackId, juce::String mediaFileName, juce::String trackTitle,
              juce::String trackSoloist, juce::String trackInstrument, std::optional<int> trackYear,
              double trackDuration)
    : id (trackId), fileName (std::move (mediaFileName)), title (std::move (trackTitle)),
      soloist (std::move (trackSoloist)), instrument (std::move (trackInstrument)), year (trackYear),
      duration (trackDuration), eqBands (sharedDefaultBands())
{
}

bool operator== (const Track& a, const Track& b)
{
    // The chain stops at the first difference, and the id comes first, so different tracks part
    // quickly. A NaN in one of the numbers makes a track unequal even to its own copy.
    return a.id == b.id && sameText (a.fileName, b.fileName) && sameText (a.videoFileName, b.videoFileName) &&
           sameText (a.title, b.title) && sameText (a.soloist, b.soloist) &&
           sameText (a.instrument, b.instrument) && a.year == b.year && a.colorLabel == b.colorLabel &&
           a.duration == b.duration && a.speed == b.speed && a.semitones == b.semitones &&
           a.cents == b.cents && a.loopA == b.loopA && a.loopB == b.loopB && a.loopEnabled == b.loopEnabled &&
           a.lastPosition == b.lastPosition && sameText (a.notes, b.notes) && a.licks == b.licks &&
           a.markers == b.markers && a.monoSum == b.monoSum && a.channelBlend == b.channelBlend &&
           a.trimStartSilence == b.trimStartSilence && a.trimEndSilence == b.trimEndSilence &&
           a.eqBands == b.eqBands && a.noteGroups == b.noteGroups;
}

bool operator== (const VideoFrameLayout& a, const VideoFrameLayout& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w;
}

bool operator== (const LibraryDocument& a, const LibraryDocument& b)
{
    // Tracks and groups are compared in order, so moving one counts as a change.
    return a.version == b.version && a.tracks == b.tracks && a.groups == b.groups &&
           a.selectedTrackID == b.selectedTrackID && a.volume == b.volume && a.darkMode == b.darkMode &&
           a.keyboardVisible == b.keyboardVisible && a.notesPanelVisible == b.notesPanelVisible &&
           a.eqPanelVisible == b.eqPanelVisible && a.heatmapEnabled == b.heatmapEnabled &&
           a.videoVisible == b.videoVisible && a.videoFrame == b.videoFrame &&
           a.linkToolDeclined == b.linkToolDeclined && a.stopPausesInPlace == b.stopPausesInPlace;
}
} // namespace tarnwick
