/*
 * Pins down the arithmetic of the viewer's layout as plain values, with no viewer or model built.
 * Tracks made in memory go through the layOut helper into NotesViewer::layOut, and the sections
 * and cards that come back are compared with fixed labels, counts and positions. The later tests
 * feed the cards of one layout into the next, to see which place and opacity a card takes over,
 * and then cover the search opacity, the fingerprint and the names. Float positions are compared
 * exactly, so a change to a margin, a gap or a card size has to be matched by new numbers here.
 */
#include "notes/NotesViewer.h"

#include "notes/NotesFixture.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
namespace
{
const juce::Rectangle<int> canvasBounds (1, 52, 1180, 640);

// Turns the cards of an earlier layout into places with placesOf before laying out. Without a
// fourth argument there are no earlier places, so such a call shows the layout as a first build.
NotesViewer::Layout layOut (const std::vector<Track>& tracks, int arrangement,
                            juce::Rectangle<int> bounds = canvasBounds,
                            const std::vector<NotesViewer::Card>& previous = {})
{
    return NotesViewer::layOut (tracks, arrangement, bounds, NotesViewer::placesOf (previous));
}

std::vector<juce::String> labelsOf (const NotesViewer::Layout& layout)
{
    std::vector<juce::String> labels;
    for (const auto& section : layout.sections)
        labels.push_back (section.label);
    return labels;
}

// Each note lasts 1 and starts 2 after the one before: three names give 1 to 2, 3 to 4 and 5 to 6.
// The starts rise in the order of the names, and the names are read as UTF-8, so escaped accented
// letters can be passed.
std::vector<Lick> notesNamed (std::initializer_list<const char*> names)
{
    std::vector<Lick> notes;
    double start = 1.0;
    for (auto* name : names)
    {
        notes.push_back (makeNote (juce::String::fromUTF8 (name), start, start + 1.0));
        start += 2.0;
    }
    return notes;
}

// Matches on note and section together, since a note with several tags has a card in each of their
// sections. The result points into the layout's own cards, so it must not outlive that layout;
// null means no such card.
const NotesViewer::Card* cardOf (const NotesViewer::Layout& layout, const juce::Uuid& noteId,
                                 const juce::String& sectionKey)
{
    for (const auto& card : layout.cards)
        if (card.note.id == noteId && card.sectionKey == sectionKey)
            return &card;
    return nullptr;
}
} // namespace

// The columns are the square root of the count, rounded up. Five cards take 3 columns and 2 rows:
// 232 + 2 * 212 = 656 wide and 128 + 90 = 218 high. The fifth stands in the second column of the
// second row, at 16 + 212 = 228 and 34 + 90 = 124. Ten cards take 4 columns and 3 rows.
TEST (NotesViewerLayout, sectionBlocksHoldNearSquareGridsOfCards)
{
    struct Case
    {
        int cards;
        float width, height;
        float lastX, lastY; // where the last card stands
    };
    for (const auto& c : {Case{1, 232.0f, 128.0f, 16.0f, 34.0f}, Case{5, 656.0f, 218.0f, 228.0f, 124.0f},
                          Case{10, 868.0f, 308.0f, 228.0f, 214.0f}})
    {
        std::vector<Lick> notes;
        for (int i = 0; i < c.cards; ++i)
            notes.push_back (makeNote ("n" + juce::String (i), i, i + 1.0, {"riff"}));
        const auto layout = layOut ({makeTrack ("T", {}, {}, notes)}, 0);

        ASSERT_EQ (layout.sections.size(), 1u);
        EXPECT_EQ (layout.sections[0].width, c.width) << c.cards;
        EXPECT_EQ (layout.sections[0].height, c.height) << c.cards;
        EXPECT_EQ (layout.sections[0].count, c.cards);
        EXPECT_EQ (layout.cards.back().targetX, c.lastX) << c.cards;
        EXPECT_EQ (layout.cards.back().targetY, c.lastY) << c.cards;
    }
}

TEST (NotesViewerLayout, sectionsRunInTheirOrderWithPlaceholdersLast)
{
    struct Case
    {
        const char* what;
        int arrangement;
        std::vector<Track> tracks;
        std::vector<const char*> labels;
    };
    // The name case covers what falls under "#": a digit, a sign and an empty name. Leading spaces
    // are skipped, so "  alpha" goes under A, and an accented letter gets a section of its own
    // after Z. An untitled track has no placeholder and comes first with an empty label. Two
    // spellings of one soloist that differ only in the case of the accented letter share a
    // section.
    const std::vector<Case> cases = {
        {"years ascending, unknown last",
         5,
         {makeTrack ("a", {}, 2024, notesNamed ({"x"})), makeTrack ("b", {}, {}, notesNamed ({"x"})),
          makeTrack ("c", {}, 1965, notesNamed ({"x"})), makeTrack ("d", {}, 1999, notesNamed ({"x"}))},
         {"1965", "1999", "2024", "Unknown year"}},
        {"names by first letter, then #",
         3,
         {makeTrack ("a", {}, {}, notesNamed ({"7th chord", "zeta", "  alpha", "", "Beta", "-run"})),
          makeTrack ("b", {}, {}, notesNamed ({"\xc3\xa9t\xc3\xa9", "bop"}))},
         {"A", "B", "Z", "\xc3\x89", "#"}},
        {"natural order of titles",
         2,
         {makeTrack ("Track 10", {}, {}, notesNamed ({"x"})),
          makeTrack ("Track 2", {}, {}, notesNamed ({"x"})), makeTrack ("", {}, {}, notesNamed ({"x"}))},
         {"", "Track 2", "Track 10"}},
        {"soloists trimmed, the nameless last",
         1,
         {makeTrack ("a", "  Wes ", {}, notesNamed ({"x"})), makeTrack ("b", "", {}, notesNamed ({"x"})),
          makeTrack ("c", juce::String::fromUTF8 ("\xc3\x89mile"), {}, notesNamed ({"x"})),
          makeTrack ("d", juce::String::fromUTF8 ("\xc3\xa9mile"), {}, notesNamed ({"x"})),
          makeTrack ("e", "Bird", {}, notesNamed ({"x"}))},
         {"Bird", "Wes", "\xc3\x89mile", "No soloist"}},
    };

    for (const auto& c : cases)
    {
        const auto labels = labelsOf (layOut (c.tracks, c.arrangement));
        std::vector<juce::String> expected;
        for (auto* label : c.labels)
            expected.push_back (juce::String::fromUTF8 (label));
        EXPECT_EQ (labels, expected) << c.what;
    }
}

// Labels 0 and 99 both land in Yellow, hence its count of 2 and colourIndex 0. The others follow
// by number and not in the order the notes were added: 1, 3, 6, 8. Arranged by tags, a section has
// no colour and its index is -1.
TEST (NotesViewerLayout, colourSectionsRunYellowThenThePalette)
{
    std::vector<Lick> notes;
    for (int label : {8, 0, 3, 1, 6, 99})
        notes.push_back (makeNote ("n", 1, 2, {}, label));
    const auto layout = layOut ({makeTrack ("T", {}, {}, notes)}, 4);

    EXPECT_EQ (labelsOf (layout), (std::vector<juce::String>{"Yellow", "Red", "Gold", "Blue", "Brown"}));
    EXPECT_EQ (layout.sections[0].count, 2) << "labels outside the palette are uncoloured";
    EXPECT_EQ (layout.sections[0].colourIndex, 0);
    EXPECT_EQ (layout.sections[4].colourIndex, 8);
    EXPECT_EQ (layOut ({makeTrack ("T", {}, {}, notes)}, 0).sections[0].colourIndex, -1);
}

// The nine cards are 1 for "both", whose two spellings fold into one, 1 for "accented", 2 for
// "lower", 3 for "three" and 1 each for the last two notes. The tag "UNTAGGED" is met before the
// note without tags, so its spelling labels the shared section, which still stands last.
TEST (NotesViewerLayout, tagsThatDifferOnlyInCaseMakeOneSectionLabelledAsFirstMet)
{
    const auto blues = makeNote ("both", 1, 2, {"Blues", "blues"});
    const auto accented = makeNote ("accented", 3, 4, {juce::String::fromUTF8 ("\xc3\x89t\xc3\xa9")});
    const auto lower = makeNote ("lower", 5, 6, {juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"), "BLUES"});
    const auto three = makeNote ("three", 7, 8, {"a", "b", "c"});
    const auto untagged = makeNote ("none", 9, 10, {"UNTAGGED"});
    const auto plain = makeNote ("plain", 11, 12);
    const auto layout =
        layOut ({makeTrack ("T", {}, {}, {blues, accented, lower, three, untagged, plain})}, 0);

    EXPECT_EQ (labelsOf (layout),
               (std::vector<juce::String>{"a", "b", "Blues", "c",
                                          juce::String::fromUTF8 ("\xc3\x89t\xc3\xa9"), "UNTAGGED"}));
    EXPECT_EQ (layout.sections[2].count, 2) << "one card per note, whatever the case";
    EXPECT_EQ (layout.sections[4].count, 2);
    EXPECT_EQ (layout.sections[5].count, 2) << "a tag reading untagged shares the placeholder's section";
    EXPECT_EQ (layout.cards.size(), 9u);
    EXPECT_EQ (layout.noteCount, 6) << "a note counts once however many cards it has";
    EXPECT_EQ (layout.trackCount, 1);
}

// Two separate tracks are both called "Track 2", and their notes are merged by start: 5, 9, 50.
// Title goes before start, so "ten" comes last although it starts at 1. The equal titles still
// count as two tracks.
TEST (NotesViewerLayout, cardsStandByTrackTitleInNaturalOrderThenByStart)
{
    auto late = makeNote ("late", 50, 51, {"riff"});
    auto early = makeNote ("early", 5, 6, {"riff"});
    auto ten = makeNote ("ten", 1, 2, {"riff"});
    auto two = makeNote ("two", 9, 10, {"riff"});
    const auto layout =
        layOut ({makeTrack ("Track 10", {}, {}, {ten}), makeTrack ("Track 2", {}, {}, {late, early}),
                 makeTrack ("Track 2", {}, {}, {two})},
                0);

    std::vector<juce::String> order;
    for (const auto& card : layout.cards)
        order.push_back (card.note.name);
    EXPECT_EQ (order, (std::vector<juce::String>{"early", "two", "late", "ten"}));
    EXPECT_EQ (layout.trackCount, 3);
}

TEST (NotesViewerLayout, wrapWidthShowsTheSectionsLargest)
{
    // Four sections of one card: on a wide canvas one row, on a tall one a column.
    std::vector<Track> tracks;
    for (auto* title : {"a", "b", "c", "d"})
        tracks.push_back (makeTrack (title, {}, {}, notesNamed ({"x"})));

    // Each block is 232 by 128 with a gap of 44, so blocks repeat every 276 across and 172 down.
    // Leaving margins aside, one row is 1060 by 128 and fits 1600 by 300 at a scale of about 1.5,
    // while two rows of two, 300 high, would fit only at 1.
    const auto wide = layOut (tracks, 2, {0, 0, 1600, 300});
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (wide.sections[i].getBounds(),
                   juce::Rectangle<float> (276.0f * (float)i, 0.0f, 232.0f, 128.0f));

    const auto tall = layOut (tracks, 2, {0, 0, 300, 1600});
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (tall.sections[i].getBounds(),
                   juce::Rectangle<float> (0.0f, 172.0f * (float)i, 232.0f, 128.0f));

    // A square canvas: two rows of two show them largest.
    const auto square = layOut (tracks, 2, {0, 0, 600, 400});
    EXPECT_EQ (square.sections[1].getBounds().getPosition(), juce::Point<float> (276.0f, 0.0f));
    EXPECT_EQ (square.sections[2].getBounds().getPosition(), juce::Point<float> (0.0f, 172.0f));
}

// A track without notes adds neither a card nor to trackCount. The canvas sizes of zero and 40 by
// 20 check that fitting the sections to almost no room gives no infinite or undefined positions.
TEST (NotesViewerLayout, emptyAndTinyCanvasesStillLayOut)
{
    const auto empty = layOut ({makeTrack ("T", {}, {}, {})}, 0, {0, 0, 0, 0});
    EXPECT_TRUE (empty.cards.empty());
    EXPECT_TRUE (empty.sections.empty());
    EXPECT_EQ (empty.noteCount, 0);
    EXPECT_EQ (empty.trackCount, 0);

    const auto tiny = layOut (practisedLibrary(), 0, {0, 0, 40, 20});
    EXPECT_FALSE (tiny.sections.empty());
    for (const auto& card : tiny.cards)
        EXPECT_TRUE (std::isfinite (card.targetX) && std::isfinite (card.targetY));

    EXPECT_TRUE (layOut (practisedLibrary(), 9).cards.empty()) << "an unknown arrangement shows nothing";
}

TEST (NotesViewerLayout, cardsKeepTheirPlaceOverARebuildAndNewOnesFadeIn)
{
    auto kept = makeNote ("kept", 1, 2, {"Blues", "riff"});
    const auto track = makeTrack ("T", "Bird", 1950, {kept});
    auto first = layOut ({track}, 0);
    // Moves each card off its target, as if caught in mid-animation. A rebuild that put cards
    // straight at their targets would otherwise look the same as one that kept their places.
    for (auto& card : first.cards)
    {
        card.x = card.targetX + 100.0f;
        card.y = card.targetY + 50.0f;
        card.alpha = 1.0f;
    }
    const auto moved = *cardOf (first, kept.id, "riff");

    auto grown = track;
    grown.licks.push_back (makeNote ("new", 3, 4, {"riff"}));
    const auto second = layOut ({grown}, 0, canvasBounds, first.cards);
    const auto* same = cardOf (second, kept.id, "riff");
    ASSERT_NE (same, nullptr);
    EXPECT_EQ (juce::Point<float> (same->x, same->y), juce::Point<float> (moved.x, moved.y));
    EXPECT_EQ (same->alpha, 1.0f);

    // The added note has no earlier card, so it starts at its target and only its opacity has to
    // change, from 0.
    const auto* fresh = cardOf (second, grown.licks[1].id, "riff");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (juce::Point<float> (fresh->x, fresh->y), juce::Point<float> (fresh->targetX, fresh->targetY));
    EXPECT_EQ (fresh->alpha, 0.0f);

    // A new arrangement finds the note's first card of before.
    const auto byYear = layOut ({grown}, 5, canvasBounds, first.cards);
    const auto* rearranged = cardOf (byYear, kept.id, "1950");
    ASSERT_NE (rearranged, nullptr);
    // The year section "1950" has no card in the first layout, so the match by note and section
    // fails. The place then comes from the note's first card, whatever its section, and the
    // opacity comes along, so the card does not fade in again.
    const auto firstOfNote = first.cards.front();
    EXPECT_EQ (juce::Point<float> (rearranged->x, rearranged->y),
               juce::Point<float> (firstOfNote.x, firstOfNote.y));
    EXPECT_EQ (rearranged->alpha, 1.0f);
}

// Part of a word is enough and case is ignored: "blu" is found in the name, "#chrom" in the tag,
// "donna" in the title and "parker" in the soloist. An empty query dims nothing, but a lone "#"
// counts as a query without a match.
TEST (NotesViewerLayout, searchDimsWhatMatchesNeitherNoteNorTrack)
{
    NotesViewer::Card card;
    card.note = makeNote ("Blues scale", 1, 2, {"Chromatic"});
    card.trackTitle = "Donna Lee";
    card.trackSoloist = "Charlie Parker";

    struct Case
    {
        const char* query;
        float alpha;
    };
    for (const auto& c : {Case{"", 1.0f}, Case{"blu", 1.0f}, Case{"#chrom", 1.0f}, Case{"donna", 1.0f},
                          Case{"parker", 1.0f}, Case{"coltrane", 0.18f}, Case{"#", 0.18f}})
        EXPECT_EQ (NotesViewer::searchAlpha (card, c.query), c.alpha) << c.query;
}

TEST (NotesViewerLayout, fingerprintFollowsOnlyWhatTheLayoutShows)
{
    const auto library = practisedLibrary();
    const auto base = NotesViewer::layoutFingerprint (library, 0, 800, 600);
    EXPECT_EQ (NotesViewer::layoutFingerprint (library, 0, 800, 600), base);

    // Position, speed and loop change while practising and show on no card, so they must leave the
    // fingerprint alone.
    auto practised = library;
    practised[0].lastPosition = 42.0;
    practised[0].speed = 0.5;
    practised[0].loopA = 3.0;
    EXPECT_EQ (NotesViewer::layoutFingerprint (practised, 0, 800, 600), base);

    // 0.0 and -0.0 are equal but differ in their bits, so a fingerprint taken from the raw bytes
    // would tell them apart.
    auto negativeZero = library;
    negativeZero[0].licks[0].a = 0.0;
    auto zero = negativeZero;
    negativeZero[0].licks[0].a = -0.0;
    EXPECT_EQ (NotesViewer::layoutFingerprint (negativeZero, 0, 800, 600),
               NotesViewer::layoutFingerprint (zero, 0, 800, 600));

    auto renamed = library;
    renamed[2].licks[3].name = "Other";
    auto retagged = library;
    retagged[2].licks[3].tags.push_back ("new");
    // Adding 1 modulo 9 keeps the label within 0 to 8 and always differs from the old one,
    // whatever colour the fixture gave the note.
    auto recoloured = library;
    recoloured[2].licks[3].colorLabel = (recoloured[2].licks[3].colorLabel + 1) % 9;
    auto redated = library;
    redated[1].year = 1901;
    for (auto changed : {NotesViewer::layoutFingerprint (renamed, 0, 800, 600),
                         NotesViewer::layoutFingerprint (retagged, 0, 800, 600),
                         NotesViewer::layoutFingerprint (recoloured, 0, 800, 600),
                         NotesViewer::layoutFingerprint (redated, 0, 800, 600),
                         NotesViewer::layoutFingerprint (library, 1, 800, 600),
                         NotesViewer::layoutFingerprint (library, 0, 801, 600)})
        EXPECT_NE (changed, base);
}

// Colour numbers below the palette fall back to Yellow, while an arrangement past the last gives
// an empty name. The card key joins the note's id, in dashed upper case, to the section key with a
// bar, so cards of one note in two sections have different keys.
TEST (NotesViewerLayout, namesOfColoursAndArrangements)
{
    EXPECT_EQ (NotesViewer::colourGroupName (1), "Red");
    EXPECT_EQ (NotesViewer::colourGroupName (8), "Brown");
    EXPECT_EQ (NotesViewer::colourGroupName (0), "Yellow");
    EXPECT_EQ (NotesViewer::colourGroupName (-3), "Yellow");
    EXPECT_EQ (NotesViewer::arrangementName (5), "Year");
    EXPECT_EQ (NotesViewer::arrangementName (6), "");

    NotesViewer::Card card;
    card.note.id = juce::Uuid ("0123456789abcdef0123456789abcdef");
    card.sectionKey = "blues";
    EXPECT_EQ (NotesViewer::cardKey (card), "01234567-89AB-CDEF-0123-456789ABCDEF|blues");
}
} // namespace tarnwick::test
