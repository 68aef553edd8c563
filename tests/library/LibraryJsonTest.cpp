/*
 * Fixes the JSON form of the library in both directions: the exact text written for a document,
 * and what the reader accepts, converts, replaces by a default or refuses. The helpers build texts
 * around a single track, so a test states just the members it is about. Round trips compare
 * documents as well as text, and the writer is also held against nlohmann's own dump of the same
 * tree. Further tests cover writing in pieces, large track lists, the point at which the caller
 * may release the text, numeric limits, invalid UTF-8 and the spellings of ids.
 */
#include "library/LibraryJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnwick
{
namespace
{
// In upper case with hyphens, the form the writer uses, so tests can look for it in written text
// as it stands.
const juce::String trackId = "01234567-89AB-CDEF-0123-456789ABCDEF";
const juce::String noteId = "11111111-2222-3333-4444-555555555555";

// A juce::String made directly from a char pointer expects ASCII, so literals with other
// characters go through here.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Reads through nlohmann's tree to get at the message readLibraryDocument throws. The text must be
// valid JSON: a parse error is not a std::runtime_error, so it would not be caught here. "(read)"
// stands for a reading without error and matches none of the expected messages.
std::string readError (const std::string& text)
{
    try
    {
        readLibraryDocument (nlohmann::json::parse (text));
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "(read)";
}

LibraryDocument parsed (const std::string& text)
{
    auto document = parseLibraryJsonText (text);
    // An EXPECT, because ASSERT can't be used in a function that returns a value; the empty
    // document then lets the caller go on without dereferencing nothing.
    EXPECT_TRUE (document.has_value()) << text;
    return document.value_or (LibraryDocument{});
}

// The members are pasted straight after the file name, so they must be empty or begin with a
// comma, as in , "speed": 2.
std::string withTrack (const std::string& trackMembers)
{
    return R"({"tracks": [{"id": ")" + trackId.toStdString() + R"(", "fileName": "a.wav")" + trackMembers +
           "}]}";
}

Track onlyTrack (const std::string& trackMembers)
{
    auto document = parsed (withTrack (trackMembers));
    EXPECT_EQ (document.tracks.size(), 1u);
    return document.tracks.empty() ? Track{} : document.tracks.front();
}

/** Every field away from its default, with text that needs escaping and text beyond ASCII. */
LibraryDocument fullDocument()
{
    // The ids other than the first track's are random, so two calls give documents that are not
    // equal; a test that compares has to keep the one it was given.
    LibraryDocument document;
    document.version = 3;

    Track track (uuidFromString (trackId), utf8 ("Tänze \"live\".wav"), utf8 ("Tänze\n\"live\""), "Ann\\Bee",
                 "Alto Sax", 1959, 183.4567);
    track.videoFileName = "clip.mp4";
    track.colorLabel = 4;
    track.speed = 0.7;
    track.semitones = -2;
    track.cents = 35;
    // A third has no short decimal form, so it shows whether enough digits are written to read the
    // same double back. The 1e-7 and 1e300 below do the same for exponents.
    track.loopA = 1.0 / 3.0;
    track.loopB = 12.0;
    track.loopEnabled = true;
    track.lastPosition = 1e-7;
    track.notes = "tab\there\x01\r\n";
    track.monoSum = true;
    track.channelBlend = -0.25;
    track.trimStartSilence = true;
    track.trimEndSilence = true;
    track.eqBands[2].gain = 4.5;
    track.eqBands[4].kind = EqBand::LowShelf;

    Lick lick;
    lick.name = utf8 ("Lick ♪");
    lick.a = 2.5;
    lick.b = 1e300;
    lick.colorLabel = 8;
    lick.tags = {"bebop", utf8 ("ii–V")};
    // The second lick stays at its defaults, as does much of the second track, so keys that are
    // left out are met next to keys that are written.
    track.licks = {lick, Lick{}};

    Marker marker;
    marker.number = 7;
    marker.time = 99.125;
    track.markers = {marker};
    track.noteGroups = {ItemGroup (juce::Uuid(), "Head", {lick.id})};
    track.noteGroups[0].collapsed = true;

    document.tracks = {track, Track (juce::Uuid(), "b.flac", "B", {}, {}, std::nullopt, 0.0)};
    document.groups = {ItemGroup (juce::Uuid(), "Set", {track.id})};
    document.groups[0].colorLabel = 2;
    document.selectedTrackID = track.id;
    document.volume = 0.55;
    document.darkMode = document.keyboardVisible = document.notesPanelVisible = document.eqPanelVisible =
        true;
    document.heatmapEnabled = false;
    document.videoVisible = document.linkToolDeclined = document.stopPausesInPlace = true;
    document.videoFrame = {0.0, 0.5, 0.1};
    return document;
}
} // namespace

TEST (LibraryJson, writesSortedKeysTwoSpaceIndentAndShortestDoubles)
{
    LibraryDocument document;
    // The id is passed in lower case here and the lick's in lower case with braces; the expected
    // text has both in upper case with hyphens.
    Track track (uuidFromString (trackId.toLowerCase()), "take.wav", "Take", "Ann", "Sax", 1959, 80.0);
    Lick lick;
    lick.id = uuidFromString ("{" + noteId.toLowerCase() + "}");
    lick.name = "Riff";
    lick.a = 1.5;
    lick.b = 2.0;
    lick.tags = {"bebop"};
    track.licks.push_back (lick);
    track.loopA = 0.25;
    document.tracks.push_back (track);
    document.volume = 0.5;

    // Whole doubles keep their ".0", while integers such as "cents" have none. The lick has a tag,
    // so "tags" is present; loopB and the video keys are unset and don't appear.
    const std::string expected = R"({
  "darkMode": false,
  "eqPanelVisible": false,
  "groups": [],
  "heatmapEnabled": true,
  "keyboardVisible": false,
  "notesPanelVisible": false,
  "tracks": [
    {
      "cents": 0,
      "channelBlend": 0.0,
      "colorLabel": 0,
      "duration": 80.0,
      "eq": {
        "bands": [
          {
            "frequency": 80.0,
            "gain": 0.0,
            "id": 1,
            "kind": "lowShelf",
            "q": 1.0
          },
          {
            "frequency": 250.0,
            "gain": 0.0,
            "id": 2,
            "kind": "peak",
            "q": 1.0
          },
          {
            "frequency": 900.0,
            "gain": 0.0,
            "id": 3,
            "kind": "peak",
            "q": 1.0
          },
          {
            "frequency": 3000.0,
            "gain": 0.0,
            "id": 4,
            "kind": "peak",
            "q": 1.0
          },
          {
            "frequency": 8000.0,
            "gain": 0.0,
            "id": 5,
            "kind": "highShelf",
            "q": 1.0
          }
        ]
      },
      "fileName": "take.wav",
      "id": "01234567-89AB-CDEF-0123-456789ABCDEF",
      "instrument": "Sax",
      "lastPosition": 0.0,
      "licks": [
        {
          "a": 1.5,
          "b": 2.0,
          "colorLabel": 0,
          "id": "11111111-2222-3333-4444-555555555555",
          "name": "Riff",
          "tags": [
            "bebop"
          ]
        }
      ],
      "loopA": 0.25,
      "loopEnabled": false,
      "markers": [],
      "monoSum": false,
      "noteGroups": [],
      "notes": "",
      "semitones": 0,
      "soloist": "Ann",
      "speed": 1.0,
      "title": "Take",
      "year": 1959
    }
  ],
  "version": 1,
  "volume": 0.5
})";

    EXPECT_EQ (dumpLibraryJsonText (document), expected);
    EXPECT_EQ (dumpLibraryJson (document), juce::String::fromUTF8 (expected.c_str()));
}

TEST (LibraryJson, roundTripOfAFullDocumentIsByteIdentical)
{
    const auto original = fullDocument();
    const auto text = dumpLibraryJsonText (original);
    const auto read = parseLibraryJsonText (text);

    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (*read == original);
    EXPECT_EQ (dumpLibraryJsonText (*read), text);
    // The same round trip through the pair of functions that take and give a juce::String.
    EXPECT_EQ (dumpLibraryJson (*parseLibraryJson (dumpLibraryJson (original))), dumpLibraryJson (original));

    // The notes hold a carriage return, so this shows that it is escaped and not written raw.
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_NE (text.back(), '\n');
    EXPECT_NE (text.find ("\"Tänze\\n\\\"live\\\"\""), std::string::npos) << "UTF-8 kept, quotes escaped";
    EXPECT_NE (text.find ("\"tab\\there\\u0001\\r\\n\""), std::string::npos);
    EXPECT_NE (text.find ("\"b\": 1e+300"), std::string::npos);
    EXPECT_NE (text.find ("\"loopA\": 0.3333333333333333,"), std::string::npos);
    EXPECT_NE (text.find ("\"lastPosition\": 1e-07,"), std::string::npos);
    EXPECT_NE (text.find ("\"videoFrame\": {\n    \"w\": 0.1,\n    \"x\": 0.0,\n    \"y\": 0.5\n  },"),
               std::string::npos);
}

TEST (LibraryJson, textIsTheLibrarysOwnPrettyDumpOfTheWrittenTree)
{
    auto document = fullDocument();
    auto& track = document.tracks.front();
    // From here on the document is bent towards the writer's special cases: a kind outside the
    // enum, a number JSON can't express, a surrogate that is not valid UTF-8, control characters
    // beside the highest code point, empty arrays and a negative zero.
    track.eqBands[1].kind = (EqBand::Kind)7;
    track.loopB = std::numeric_limits<double>::quiet_NaN();
    track.title = juce::String (juce::CharPointer_UTF8 ("bad \xed\xa0\x80 end"));
    track.notes = juce::String (juce::CharPointer_UTF8 ("\x7f \x1f / \xf4\x8f\xbf\xbf"));
    track.markers.clear();
    document.groups.front().members.clear();
    document.selectedTrackID.reset();
    document.videoFrame.w = -0.0;

    // The arguments ask nlohmann for an indent of two spaces, text beyond ASCII left unescaped,
    // and invalid UTF-8 replaced, where its default would be to throw. The full and the empty
    // document are compared as well, for the ordinary paths.
    for (const auto& each : {document, fullDocument(), LibraryDocument{}})
        EXPECT_EQ (dumpLibraryJsonText (each), writeLibraryDocument (each).dump (
                                                   2, ' ', false, nlohmann::json::error_handler_t::replace));
}

TEST (LibraryJson, aTextWrittenInPiecesIsTheDumpAndStopsWhenTheSinkDoes)
{
    auto document = fullDocument();
    const auto track = document.tracks.front();
    // Enough copies to make the text too long for a single piece. New ids keep the tracks
    // distinct.
    for (int i = 0; i < 2000; ++i)
    {
        document.tracks.push_back (track);
        document.tracks.back().id = juce::Uuid();
    }
    const auto whole = dumpLibraryJsonText (document);

    std::string joined;
    int pieces = 0;
    EXPECT_TRUE (writeLibraryJsonText (document,
                                       [&] (std::string_view piece)
                                       {
                                           ++pieces;
                                           joined.append (piece);
                                           return true;
                                       }));
    EXPECT_EQ (joined, whole);
    EXPECT_GE (pieces, 2) << "the text must not be made whole first";
    // Shifting by 19 divides by 524,288, so the pieces must average at least half a mebibyte: a
    // text of 4 MiB may come in at most 8. This guards against a sink called for each small
    // fragment.
    EXPECT_LE (pieces, (int)(whole.size() >> 19));

    pieces = 0;
    // A sink that returns false ends the writing at once, and the false result passes the refusal
    // on to the caller.
    EXPECT_FALSE (writeLibraryJsonText (document,
                                        [&] (std::string_view)
                                        {
                                            ++pieces;
                                            return false;
                                        }));
    EXPECT_EQ (pieces, 1) << "nothing more after a refusal";

    joined.clear();
    // A text far shorter than a piece must still reach the sink when the writing ends.
    EXPECT_TRUE (writeLibraryJsonText (LibraryDocument{},
                                       [&] (std::string_view piece)
                                       {
                                           joined.append (piece);
                                           return true;
                                       }));
    EXPECT_EQ (joined, dumpLibraryJsonText (LibraryDocument{}));
}

TEST (LibraryJson, conditionalKeysAreLeftOutAtTheirDefaults)
{
    LibraryDocument document;
    document.tracks.emplace_back();
    const auto text = dumpLibraryJsonText (document);

    for (const auto* key :
         {"selectedTrackID", "videoVisible", "linkToolDeclined", "stopPausesInPlace", "videoFrame",
          "videoFileName", "year", "loopA", "loopB", "trimStartSilence", "trimEndSilence", "tags"})
        EXPECT_EQ (text.find (std::string ("\"") + key + "\""), std::string::npos) << key;

    EXPECT_NE (text.find ("\"groups\": [],"), std::string::npos);
}

TEST (LibraryJson, readingDropsUnknownKeysAndNormalisesIds)
{
    const auto text = withTrack (R"(, "artist": "Bird", "extra": 1)") + "";
    // Joins two objects: the first part opens the object and ends with a comma, and substr(1)
    // drops the opening brace of the track text. The selected id is given in lower case, in braces
    // and with spaces around it.
    auto document = parsed (R"({"unknown": {"a": 1}, "selectedTrackID": "  {)" +
                            trackId.toLowerCase().toStdString() + R"(}  ", )" + text.substr (1));

    ASSERT_EQ (document.tracks.size(), 1u);
    // "artist" is read into the soloist, and the checks below show that it is written back under
    // "soloist".
    EXPECT_EQ (document.tracks[0].soloist, "Bird");
    EXPECT_EQ (document.tracks[0].title, "a.wav") << "title falls back to the file name";
    EXPECT_EQ (document.selectedTrackID, uuidFromString (trackId));

    const auto written = dumpLibraryJsonText (document);
    EXPECT_EQ (written.find ("unknown"), std::string::npos);
    EXPECT_EQ (written.find ("artist"), std::string::npos);
    EXPECT_EQ (written.find ("extra"), std::string::npos);
    EXPECT_NE (written.find ("\"selectedTrackID\": \"" + trackId.toStdString() + "\""), std::string::npos);
    EXPECT_NE (written.find ("\"soloist\": \"Bird\""), std::string::npos);
}

TEST (LibraryJson, unreadableTexts)
{
    // The first entries are faults of syntax, among them a trailing comma, a comment and a second
    // value after the first. From "[]" on the JSON is valid but has the wrong shape or type.
    for (const std::string text :
         {"", "{", "{\"version\": 1,}", "{} // note", "{} {}", "[]", "null", "{\"tracks\": [1]}",
          "{\"volume\": true}", "{\"volume\": \"0.8\"}", "{\"darkMode\": 1}", "{\"tracks\": {}}"})
        EXPECT_FALSE (parseLibraryJsonText (text).has_value()) << text;

    // One wrong member deep inside a track makes the whole document unreadable; the reader doesn't
    // skip the track and carry on.
    for (const std::string members :
         {R"(, "speed": "1.0")", R"(, "licks": [{"tags": [null]}])", R"(, "licks": [{"tags": "x"}])",
          R"(, "title": 5)", R"(, "loopEnabled": 0)", R"(, "eq": {"bands": {}})"})
        EXPECT_FALSE (parseLibraryJsonText (withTrack (members)).has_value()) << members;
}

TEST (LibraryJson, readerErrorTexts)
{
    const auto id = trackId.toStdString();
    // An id of zeros only is the null id and counts as malformed, with or without hyphens. A null
    // file name is treated as a missing one. The empty track reports its id, so that is checked
    // before the file name.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[]", "library is not an object"},
        {R"({"tracks": [5]})", "track is not an object"},
        {R"({"tracks": [{"id": ")" + id + R"(", "fileName": null}]})", "track without fileName"},
        {R"({"tracks": [{}]})", "missing required key: id"},
        {R"({"tracks": [{"id": "xyz", "fileName": "a"}]})", "malformed UUID at key: id"},
        {R"({"tracks": [{"id": "00000000-0000-0000-0000-000000000000", "fileName": "a"}]})",
         "malformed UUID at key: id"},
        {R"({"selectedTrackID": "01234567 89AB CDEF 0123 456789ABCDEF"})",
         "malformed UUID at key: selectedTrackID"},
        {R"({"tracks": 1})", "expected array at key: tracks"},
        {R"({"groups": "a"})", "expected array at key: groups"},
        {R"({"groups": [{"trackIDs": 3}]})", "expected array at key: trackIDs"},
        {R"({"groups": [{"trackIDs": ["nope"]}]})", "malformed UUID in trackIDs"},
        {R"({"groups": [{"trackIDs": ["00000000000000000000000000000000"]}]})", "malformed UUID in trackIDs"},
        {withTrack (R"(, "licks": 1)"), "expected array at key: licks"},
        {withTrack (R"(, "markers": {})"), "expected array at key: markers"},
        {withTrack (R"(, "noteGroups": 2)"), "expected array at key: noteGroups"},
        {withTrack (R"(, "eq": {"bands": 1})"), "expected array at key: bands"},
        {withTrack (R"(, "licks": [{"tags": 1}])"), "expected array at key: tags"},
        {withTrack (R"(, "licks": [{"id": "{}"}])"), "malformed UUID at key: id"},
    };

    for (const auto& [text, error] : cases)
        EXPECT_EQ (readError (text), error) << text;
}

// A large library's tracks are read on several threads: the tracks come out in
// their order, and a text with faults in two of them reports the first.
TEST (LibraryJson, manyTracksAreReadInTheirOrderAndTheFirstFaultIsTheOneReported)
{
    constexpr int count = 3000;
    std::vector<juce::Uuid> ids (count);
    // The argument is used as a switch, not a position: any value below count plants both faults,
    // a null file name in track 1700 and a bad id in track 2900, and count itself plants none.
    auto libraryText = [&ids] (int faultlessUpTo)
    {
        std::string text = R"({"tracks": [)";
        for (int i = 0; i < count; ++i)
        {
            const auto id = i == 2900 && faultlessUpTo < count
                                ? std::string ("nope")
                                : ids[(size_t)i].toDashedString().toStdString();
            const auto fileName = i == 1700 && faultlessUpTo < count ? std::string ("null")
                                                                     : "\"" + std::to_string (i) + ".wav\"";
            // The index is written into the file name and the lick's name, so a track that ended
            // up in another place, or with another's licks, is noticed.
            text += (i > 0 ? ", " : "") + std::string (R"({"id": ")") + id + R"(", "fileName": )" + fileName +
                    R"(, "licks": [{"name": "lick )" + std::to_string (i) + R"("}]})";
        }
        return text + "]}";
    };

    const auto faultless = libraryText (count);
    for (const auto parser :
         {LibraryJsonParser::fast, LibraryJsonParser::fastOnly, LibraryJsonParser::reference})
    {
        const auto reading = readLibraryText (faultless, parser);
        ASSERT_TRUE (reading.document.has_value()) << reading.error;
        ASSERT_EQ (reading.document->tracks.size(), (size_t)count);
        for (int i = 0; i < count; ++i)
        {
            const auto& track = reading.document->tracks[(size_t)i];
            ASSERT_EQ (track.id, ids[(size_t)i]) << i;
            ASSERT_EQ (track.fileName, juce::String (i) + ".wav");
            ASSERT_EQ (track.licks.size(), 1u);
            ASSERT_EQ (track.licks[0].name, "lick " + juce::String (i));
        }

        // The fault in track 1700 has to win even if the one in track 2900 is found sooner.
        const auto faulty = readLibraryText (libraryText (0), parser);
        EXPECT_FALSE (faulty.document.has_value());
        EXPECT_EQ (faulty.error, "track without fileName");
    }
}

TEST (LibraryJson, aTextLetGoOnceTheFastParserHasItLeavesTheDocumentWhole)
{
    // The reader frees the text when told; the document must own every string.
    for (const auto* tail : {"", R"(, "kept by a later version": 123456789012345678901234567890)"})
    {
        SCOPED_TRACE (tail);
        std::string text =
            R"({"tracks": [{"id": ")" + juce::Uuid().toDashedString().toStdString() +
            R"(", "fileName": "Blue in green.wav", "title": "Blue \u00e9", "licks": [{"name": "Head", "tags": ["ii-V"]}]}])" +
            tail + "}";
        const auto beyondSixtyFourBits = *tail != 0;
        // The padding sits behind the text in the same buffer, while the view handed over below
        // ends before it.
        text.append (libraryTextPadding, ' ');
        int taken = 0;
        const auto reading = readLibraryText (
            std::string_view (text.data(), text.size() - libraryTextPadding), LibraryJsonParser::fast, true,
            [&]
            {
                ++taken;
                // Overwriting takes the place of freeing: a string that still pointed into the
                // text would come out as a run of x. The buffer itself stays valid, so a fault
                // shows as wrong text instead of a crash.
                std::fill (text.begin(), text.end(), 'x');
            });

        ASSERT_TRUE (reading.document.has_value()) << reading.error;
        EXPECT_EQ (taken, beyondSixtyFourBits ? 0 : 1) << "a text the reference reads is kept for it";
        const auto& track = reading.document->tracks.at (0);
        EXPECT_EQ (track.fileName, "Blue in green.wav");
        // The JSON holds an escape, so the title has to be decoded and can't be a plain copy of
        // bytes from the text.
        EXPECT_EQ (track.title, juce::String::fromUTF8 ("Blue \xc3\xa9"));
        EXPECT_EQ (track.licks.at (0).name, "Head");
        EXPECT_EQ (track.licks.at (0).tags, std::vector<juce::String>{"ii-V"});
    }
}

TEST (LibraryJson, valueKinds)
{
    // Fractions are cut towards zero, so 2.9 gives 2 and -7.8 gives -7, and booleans count as 1
    // and 0. A false year is therefore the year 0 and not an unset one.
    const auto track = onlyTrack (R"(, "colorLabel": 2.9, "semitones": true, "cents": -7.8, "year": false)");
    EXPECT_EQ (track.colorLabel, 2);
    EXPECT_EQ (track.semitones, 1);
    EXPECT_EQ (track.cents, -7);
    EXPECT_EQ (track.year, 0);

    // A null reads like a missing key and leaves the default, which is true for the heatmap and
    // 0.8 for the volume. The version is kept and written back as read.
    const auto document =
        parsed (R"({"darkMode": null, "heatmapEnabled": null, "volume": null, "version": 2})");
    EXPECT_FALSE (document.darkMode);
    EXPECT_TRUE (document.heatmapEnabled);
    EXPECT_EQ (document.volume, 0.8);
    EXPECT_NE (dumpLibraryJsonText (document).find ("\"version\": 2"), std::string::npos);
}

TEST (LibraryJson, numbersBeyondTheirFieldMakeTheTextUnreadable)
{
    // Each value lies outside a 32-bit int. 18446744073709551615 still fits an unsigned 64-bit
    // integer, so the check has to be against the field's type and not the parser's.
    for (const std::string members :
         {R"(, "colorLabel": 1e300)", R"(, "year": 2147483648)", R"(, "semitones": -2147483649)",
          R"(, "cents": 18446744073709551615)", R"(, "markers": [{"number": -1e10}])",
          R"(, "licks": [{"colorLabel": 3e9}])", R"(, "eq": {"bands": [{"id": 1e20}, {}, {}, {}, {}]})"})
        EXPECT_FALSE (parseLibraryJsonText (withTrack (members)).has_value()) << members;

    EXPECT_FALSE (parseLibraryJsonText (R"({"version": 9e99})").has_value());
    // Too large even for a double, so it fails although the volume is no integer.
    EXPECT_FALSE (parseLibraryJsonText (R"({"volume": 1e400})").has_value());

    const auto edge =
        onlyTrack (R"(, "colorLabel": 2147483647, "semitones": -2147483648, "cents": 2147483647.9)");
    EXPECT_EQ (edge.colorLabel, std::numeric_limits<int>::max());
    EXPECT_EQ (edge.semitones, std::numeric_limits<int>::min());
    EXPECT_EQ (edge.cents, std::numeric_limits<int>::max());
}

TEST (LibraryJson, bandsAreTakenOnlyWhenThereAreFive)
{
    const std::string band = R"({"id": 9, "kind": "LowShelf", "frequency": 5, "gain": 40, "q": 99})";
    const auto four = band + "," + band + "," + band + "," + band;

    // Four or six bands are not an error: the list is ignored as a whole and the track keeps its
    // default bands.
    EXPECT_TRUE (onlyTrack (R"(, "eq": {"bands": [)" + four + "]}").eqBands == defaultEqBands());
    EXPECT_TRUE (onlyTrack (R"(, "eq": {"bands": [)" + four + "," + band + "," + band + "]}").eqBands ==
                 defaultEqBands());
    // An "eq" that is no object is passed over in the same way, unlike "bands" with a value that
    // is no array, which makes the text unreadable.
    EXPECT_TRUE (onlyTrack (R"(, "eq": 5)").eqBands == defaultEqBands());
    EXPECT_TRUE (onlyTrack (R"(, "eq": {"other": []})").eqBands == defaultEqBands());

    // With exactly five the bands are taken as they stand, null included, and values outside the
    // ranges of clamped() are kept.
    const auto five = onlyTrack (R"(, "eq": {"bands": [)" + four + ", null]}").eqBands;
    ASSERT_EQ (five.size(), 5u);
    EXPECT_EQ (five[0].id, 9);
    EXPECT_EQ (five[0].kind, EqBand::Peak) << "kinds are case-sensitive";
    EXPECT_EQ (five[0].frequency, 5.0) << "not clamped";
    EXPECT_EQ (five[0].gain, 40.0);
    EXPECT_EQ (five[0].q, 99.0);
    EXPECT_TRUE (five[4] == EqBand{}) << "a null element is a default band";
}

TEST (LibraryJson, videoFrameIsClampedOnReading)
{
    // x rises to 0, y falls to 1 and w rises to its minimum of 0.1.
    const auto frame = parsed (R"({"videoFrame": {"x": -0.5, "y": 3, "w": 0.01}})").videoFrame;
    EXPECT_EQ (frame.x, 0.0);
    EXPECT_EQ (frame.y, 1.0);
    EXPECT_EQ (frame.w, 0.1);

    LibraryDocument document;
    document.videoFrame = frame;
    // The frame now differs from the default, so it is written, and with the clamped values.
    EXPECT_NE (dumpLibraryJsonText (document).find (R"("videoFrame": {
    "w": 0.1,
    "x": 0.0,
    "y": 1.0
  })"),
               std::string::npos);

    EXPECT_TRUE (parsed (R"({"videoFrame": 5})").videoFrame == VideoFrameLayout{});
}

TEST (LibraryJson, elementsThatAreNotObjectsReadAsDefaults)
{
    // Elements of the wrong type are not dropped: each becomes a record with default values and an
    // id of its own, so the counts match the arrays.
    const auto track = onlyTrack (R"(, "licks": [null, 3], "markers": ["m"], "noteGroups": [[]])");
    ASSERT_EQ (track.licks.size(), 2u);
    EXPECT_NE (track.licks[0].id, track.licks[1].id);
    EXPECT_FALSE (track.licks[0].id.isNull());
    EXPECT_TRUE (track.licks[0].name.isEmpty());
    ASSERT_EQ (track.markers.size(), 1u);
    EXPECT_EQ (track.markers[0].number, 1);
    ASSERT_EQ (track.noteGroups.size(), 1u);
    EXPECT_EQ (track.noteGroups[0].name, "Group");

    const auto again = onlyTrack (R"(, "licks": [null, 3], "markers": ["m"], "noteGroups": [[]])");
    EXPECT_NE (again.licks[0].id, track.licks[0].id)
        << "a note without an id gets a new one on every reading";
}

TEST (LibraryJson, notFiniteDoublesAreWrittenAsNullAndReadAsDefaults)
{
    LibraryDocument document;
    // JSON has no form for NaN or infinity, so such a value is lost on a round trip: the volume
    // comes back as its default of 0.8 and the loop point as unset.
    document.volume = std::numeric_limits<double>::quiet_NaN();
    Track track;
    track.loopA = std::numeric_limits<double>::infinity();
    document.tracks.push_back (track);

    const auto text = dumpLibraryJsonText (document);
    EXPECT_NE (text.find ("\"volume\": null"), std::string::npos);
    EXPECT_NE (text.find ("\"loopA\": null"), std::string::npos);

    const auto read = parsed (text);
    EXPECT_EQ (read.volume, 0.8);
    EXPECT_FALSE (read.tracks.at (0).loopA.has_value());
}

TEST (LibraryJson, invalidUtf8IsReplacedRatherThanThrowing)
{
    LibraryDocument document;
    Track track;
    // A surrogate code point survives inside a juce::String but is not UTF-8.
    track.fileName = juce::String (juce::CharPointer_UTF8 ("bad\xed\xa0\x80name.wav"));
    track.title = "ok";
    document.tracks.push_back (track);

    std::string text;
    // nlohmann's dump throws on invalid UTF-8 unless told otherwise, and a single bad name would
    // then keep the whole library from being written.
    ASSERT_NO_THROW (text = dumpLibraryJsonText (document));
    const auto read = parseLibraryJsonText (text);
    ASSERT_TRUE (read.has_value());
    const auto name = read->tracks.at (0).fileName;
    // Looks at both ends and for one replacement character, without fixing how many of them take
    // the place of the three bad bytes.
    EXPECT_TRUE (name.startsWith ("bad") && name.endsWith ("name.wav")) << name;
    EXPECT_TRUE (name.containsChar (0xfffd)) << name;
}

TEST (LibraryJson, idText)
{
    const auto id = uuidFromString (trackId);
    ASSERT_FALSE (id.isNull());
    EXPECT_EQ (uuidToString (id), trackId);

    // Hyphens may be missing or stand in odd places, and braces and outer white space are ignored;
    // what counts is 32 hexadecimal digits in either case.
    for (const auto* same : {"0123456789abcdef0123456789ABCDEF", " {01234567-89ab-cdef-0123-456789abcdef}\n",
                             "01-23456789abcdef0123456789abcd-ef"})
        EXPECT_EQ (uuidFromString (same), id) << same;

    // In turn: nothing, 31 digits, 33 digits, spaces inside, a letter that is no hexadecimal
    // digit, and the null id, which can't be told apart from a failed reading.
    for (const auto* malformed : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                                  "01234567 89ab cdef 0123 456789abcdef", "0123456789abcdef0123456789abcdeg",
                                  "00000000-0000-0000-0000-000000000000"})
        EXPECT_TRUE (uuidFromString (malformed).isNull()) << malformed;
}
} // namespace tarnwick
