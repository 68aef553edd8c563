/*
 * Compares ways of reading a library's text: readLibraryTextInRuns must give either the same
 * document as the reference parser or nothing at all. keptLibrary builds a document,
 * dumpLibraryJsonText turns it into text, and small edits to that text make variants which the
 * reading in runs has to accept or refuse. A large library then goes through readLibraryText with
 * both parsers, once intact and once with faults, where the error messages must match too.
 */
#include "library/LibraryTextInRuns.h"
#include "library/LibraryJson.h"

#include <gtest/gtest.h>

namespace tarnwick
{
namespace
{
/** A kept library: tracks with notes, tags, markers and note groups, text that
    needs escaping and text beyond ASCII, the tracks in groups. */
LibraryDocument keptLibrary (int trackCount, int notesPerTrack)
{
    LibraryDocument document;
    document.version = 2;

    for (int t = 0; t < trackCount; ++t)
    {
        Track track (juce::Uuid(), "Take " + juce::String (t) + ".wav",
                     juce::String::fromUTF8 ("Tänze \"live\"\n") + juce::String (t), "Ann\\Bee", "Alto Sax",
                     1950 + t % 70, 60.0 + t);
        track.loopA = 1.5;
        track.loopB = 2.75 + t;
        track.colorLabel = t % 9;

        for (int n = 0; n < notesPerTrack; ++n)
        {
            Lick lick;
            lick.name = "Lick " + juce::String (n) + juce::String::fromUTF8 (" \xe2\x99\xab");
            lick.a = n;
            lick.b = n + 1.25;
            lick.tags = {"bebop", "bar " + juce::String (n)};
            track.licks.push_back (lick);
        }

        track.markers.push_back ({juce::Uuid(), 1, 12.5});
        if (notesPerTrack > 0)
            track.noteGroups.push_back (ItemGroup (juce::Uuid(), "Head", {track.licks[0].id}));
        document.tracks.push_back (track);
    }

    // Takes the tracks ten at a time: 40 tracks give 4 groups, 25 give 3 with five tracks in the
    // last, and none give none. The ids come from the tracks, which must be in the document by
    // now.
    for (int g = 0; g * 10 < trackCount; ++g)
    {
        std::vector<juce::Uuid> members;
        for (int t = g * 10; t < std::min (trackCount, g * 10 + 10); ++t)
            members.push_back (document.tracks[(size_t)t].id);
        ItemGroup group (juce::Uuid(), "Set " + juce::String (g), members);
        group.colorLabel = g % 3;
        group.collapsed = g % 2 == 0;
        document.groups.push_back (group);
    }

    if (trackCount > 0)
        document.selectedTrackID = document.tracks.back().id;
    document.darkMode = true;
    return document;
}

// Changes the first match only. If the pattern is missing, the test fails and goes on with the
// unchanged text, so a case can't quietly lose its edit when the layout changes.
std::string replacedOnce (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}

/** The text with `what` put before the outer object's closing brace. */
std::string withLastMember (std::string text, const std::string& what)
{
    // The outer brace starts its own line while nested ones are indented, so the last "\n}"
    // belongs to the outer object. Text laid out on one line has no such place.
    const auto at = text.rfind ("\n}");
    return text.insert (at, ",\n  " + what);
}
} // namespace

TEST (LibraryTextInRuns, readsWhatTheWholeReadingReadsOrNothing)
{
    const auto written = dumpLibraryJsonText (keptLibrary (40, 3));
    const auto firstTrack = written.find ("\n  \"tracks\": [");
    ASSERT_NE (firstTrack, std::string::npos);

    struct Case
    {
        const char* what;
        std::string text;
        bool readsInRuns;
    };

    // A false here does not mean bad JSON: the one-line text is valid and still refused. The edits
    // rely on the indented layout and on "version" following "tracks".
    const std::vector<Case> cases{
        {"as written", written, true},
        {"one track", dumpLibraryJsonText (keptLibrary (1, 2)), true},
        {"an earlier tracks key of the outer object, which the later one overrides",
         replacedOnce (written, "{\n", "{\"tracks\": [1],\n"), true},
        {"no tracks", dumpLibraryJsonText (keptLibrary (0, 0)), false},
        {"laid out on one line", nlohmann::json::parse (written).dump(), false},
        {"a track without its file name",
         written.substr (0, firstTrack) +
             replacedOnce (written.substr (firstTrack), "\"fileName\"", "\"file\""),
         false},
        {"a number beyond 64 bits in a track",
         replacedOnce (written, "\"semitones\": 0",
                       "\"semitones\": 0, \"kept\": 123456789012345678901234567890"),
         false},
        {"a later tracks key", withLastMember (written, "\"tracks\": [\n  ]"), false},
        {"the placeholder's text in the rest",
         withLastMember (written, "\"kept\": [\"\\u0000tarnwick: tracks read apart\"]"), false},
        {"the tracks inside another value",
         replacedOnce (replacedOnce (written, "\n  \"tracks\": [", "\n  \"older\": {\n  \"tracks\": ["),
                       "\n  ],\n  \"version\"", "\n  ]},\n  \"version\""),
         false},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        LibraryRunParsers parsers;
        const auto inRuns = readLibraryTextInRuns (testCase.text, parsers);
        const auto whole = readLibraryText (testCase.text, LibraryJsonParser::reference);

        ASSERT_EQ (inRuns.has_value(), testCase.readsInRuns);
        if (inRuns)
        {
            ASSERT_TRUE (whole.document.has_value()) << whole.error;
            EXPECT_TRUE (*inRuns == *whole.document);
        }
    }

    // Checks actual values, since two readings could agree and both be wrong. The last track's
    // third lick was made with n = 2, hence the tag "bar 2".
    LibraryRunParsers parsers;
    const auto inRuns = readLibraryTextInRuns (written, parsers);
    ASSERT_TRUE (inRuns.has_value());
    ASSERT_EQ (inRuns->tracks.size(), 40u);
    EXPECT_EQ (inRuns->groups.size(), 4u);
    EXPECT_EQ (inRuns->tracks[39].licks[2].tags[1], "bar 2");
}

TEST (LibraryTextInRuns, aLargeLibraryReadsAlikeByEveryParser)
{
    // Large enough to be read in runs; faults far apart in it are reported as
    // the whole reading reports them.
    const auto document = keptLibrary (2500, 4);
    const auto written = "\xEF\xBB\xBF" + dumpLibraryJsonText (document);
    // Guards the premise of the test: with a shorter text, the comparisons below would say nothing
    // about reading in runs.
    ASSERT_GE (written.size(), leastBytesReadInRuns);

    const auto fast = readLibraryText (written, LibraryJsonParser::fast);
    const auto reference = readLibraryText (written, LibraryJsonParser::reference);
    ASSERT_TRUE (fast.document.has_value()) << fast.error;
    ASSERT_TRUE (reference.document.has_value()) << reference.error;
    EXPECT_TRUE (*fast.document == *reference.document);
    // Comparing with the source as well catches a loss that both parsers share, and shows that the
    // byte order mark in front does no harm.
    EXPECT_TRUE (*fast.document == document);

    const auto lastTrack = written.rfind ("\"fileName\"");
    auto faulty = written;
    // Ten characters are the key with its quotes. The new key differs only in the case of one
    // letter, which is enough to leave the track without its file name.
    faulty.replace (lastTrack, 10, "\"filename\"");
    faulty = replacedOnce (faulty, "\"version\": 2", "\"version\": \"two\"");
    const auto fastFault = readLibraryText (faulty, LibraryJsonParser::fast);
    const auto referenceFault = readLibraryText (faulty, LibraryJsonParser::reference);
    EXPECT_FALSE (fastFault.document.has_value());
    EXPECT_FALSE (referenceFault.document.has_value());
    EXPECT_EQ (fastFault.error, referenceFault.error);
}
} // namespace tarnwick
