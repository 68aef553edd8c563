/*
 * Checks how the model turns the library into rows for the track list and the note list, and how
 * tags and search text are handled. The fixture fills a store with four tracks and three groups
 * and then gives the store to the model, so later edits go through model->store. titlesOf and
 * namesOf flatten rows into strings with headers in brackets, so one comparison covers order,
 * grouping and what is left out. The tests of parseTags and containsLowerCased need no library and
 * run without the fixture.
 */
#include "model/ModelFixture.h"

namespace tarnwick::test
{
namespace
{
// Makes a one-second note starting at a. The id is fresh on each call, so notes of equal name stay
// distinct, while a copy keeps its id and can still be named by a group.
Lick note (const juce::String& name, double a, std::vector<juce::String> tags = {})
{
    Lick lick;
    lick.id = juce::Uuid();
    lick.name = name;
    lick.a = a;
    lick.b = a + 1.0;
    lick.tags = std::move (tags);
    return lick;
}

// A row of kind 0 is a group header and holds its name in group; another kind is read through
// track. A header "Open" thus becomes "[Open]" and cannot be mistaken for a track title.
juce::StringArray titlesOf (const std::vector<TrackListEntry>& rows)
{
    juce::StringArray titles;
    for (const auto& row : rows)
        titles.add (row.kind == 0 ? "[" + row.group.name + "]" : row.track.title);
    return titles;
}

juce::StringArray namesOf (const std::vector<NoteListEntry>& rows)
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add (row.kind == 0 ? "[" + row.group.name + "]" : row.note.name);
    return names;
}
} // namespace

class PlayerModelLists : public ModelFixture
{
protected:
    void SetUp() override
    {
        auto store = makeStore();
        alpha = addTrack (*store, "Alpha", 0.0, 10.0);
        beta = addTrack (*store, "Beta", 0.0, 10.0);
        gamma = addTrack (*store, "Gamma", 0.0, 10.0);
        delta = addTrack (*store, "Delta", 0.0, 10.0);

        // The members alpha to delta are copies taken when the tracks were added. Changes made
        // from here on reach the store alone, so beta in the fixture still has no soloist.
        store->updateTrack (beta.id, [] (Track& t) { t.soloist = "Miles Davis"; });
        store->updateTrack (gamma.id, [] (Track& t) { t.licks = {note ("So What Lick", 3.0, {"Blues"})}; });
        store->updateDocument (
            [this] (LibraryDocument& d)
            {
                // "Open" names delta before alpha, against the order in which they were added, so
                // a list that followed the group's ids would be told from one that follows the
                // library. Beta stays in no group.
                d.groups = {ItemGroup (juce::Uuid(), "Open", {delta.id, alpha.id}),
                            ItemGroup (juce::Uuid(), "Shut", {gamma.id}),
                            ItemGroup (juce::Uuid(), "Empty", {})};
                d.groups[1].collapsed = true;
            });

        // The local store pointer is given away here, so anything still to be put into the library
        // beforehand must come above this line.
        makeModel (std::move (store));
    }

    Track alpha, beta, gamma, delta;
};

TEST_F (PlayerModelLists, groupsListTheirTracksInLibraryOrderAndCollapsedGroupsOnlyTheirHeader)
{
    const auto rows = model->trackListEntries();
    // Gamma is missing because its group is collapsed, "Empty" still shows its header, and the
    // ungrouped Beta comes after the groups.
    EXPECT_EQ (titlesOf (rows),
               juce::StringArray ({"[Open]", "Alpha", "Delta", "[Shut]", "[Empty]", "Beta"}));

    EXPECT_TRUE (rows[1].inGroup);
    EXPECT_EQ (rows[1].owningGroup(), std::optional<juce::Uuid> (rows[0].group.id));
    EXPECT_FALSE (rows[5].owningGroup().has_value());

    // Headers have no track id and Gamma is hidden, so six rows give three ids.
    EXPECT_EQ (model->visibleTrackIds(), (std::vector<juce::Uuid>{alpha.id, delta.id, beta.id}));
}

TEST_F (PlayerModelLists, aGroupShowsEachOfItsTracksOnceAndIgnoresIdsOfNoTrack)
{
    // As a hand-edited or older file may have them: repeats, unknown ids, a shared id.
    auto twin = beta;
    // The copy keeps beta's id, so one id now names two tracks and the group "Shared" has to list
    // both.
    twin.title = "Beta twin";
    model->store->updateDocument (
        [&] (LibraryDocument& d)
        {
            d.tracks.push_back (twin);
            // The random id in the middle belongs to no track and must give no row. The second
            // delta.id must not give a second Delta.
            d.groups = {ItemGroup (juce::Uuid(), "Twice", {delta.id, juce::Uuid(), delta.id, alpha.id}),
                        ItemGroup (juce::Uuid(), "Shared", {beta.id, alpha.id})};
        });

    EXPECT_EQ (
        titlesOf (model->trackListEntries()),
        juce::StringArray ({"[Twice]", "Alpha", "Delta", "[Shared]", "Alpha", "Beta", "Beta twin", "Gamma"}));
    // Two rows from "Twice", three from "Shared" and the ungrouped Gamma make six. Ids are counted
    // per row, so alpha's and beta's ids each appear twice.
    EXPECT_EQ (model->visibleTrackIds().size(), 6u);
}

TEST_F (PlayerModelLists, searchListsMatchingTracksFlatIncludingThoseInCollapsedGroups)
{
    struct Case
    {
        juce::String text;
        juce::StringArray titles;
    };

    const Case cases[] = {
        {"  ", {"Alpha", "Beta", "Gamma", "Delta"}}, // blanks: every track, without headers
        {"MILES", {"Beta"}},                         // soloist, case ignored
        {" so what ", {"Gamma"}},                    // a note's name, trimmed
        {"#blu", {"Gamma"}},                         // a note's tag
        {"#", {}},                                   // a lone "#" finds nothing by tag
        {"nothing", {}},
    };

    for (const auto& c : cases)
    {
        // The fixture's groups stay in place throughout, so finding Gamma also shows that a search
        // looks inside the collapsed group.
        model->setTrackSearchText (c.text);
        EXPECT_EQ (titlesOf (model->trackListEntries()), c.titles) << c.text;

        for (const auto& row : model->trackListEntries())
            EXPECT_FALSE (row.inGroup);
    }
}

TEST_F (PlayerModelLists, noteRowsFollowGroupOrderByEarliestNoteAndKeepStoredOrderForEqualStarts)
{
    auto late = note ("late", 30.0);
    auto early = note ("early", 10.0);
    auto middle = note ("middle", 20.0);
    auto tieFirst = note ("tie first", 5.0);
    auto tieSecond = note ("tie second", 5.0);

    model->store->updateTrack (alpha.id,
                               [&] (Track& t)
                               {
                                   // The notes are stored out of time order, with the two equal
                                   // starts apart, so that sorting by start and keeping stored
                                   // order for ties can both be seen.
                                   t.licks = {late, tieFirst, early, middle, tieSecond};
                                   t.noteGroups = {
                                       ItemGroup (juce::Uuid(), "Empty one", {}),
                                       ItemGroup (juce::Uuid(), "Middle", {middle.id}),
                                       ItemGroup (juce::Uuid(), "Late and early", {late.id, early.id}),
                                       ItemGroup (juce::Uuid(), "Empty two", {})};
                               });

    EXPECT_TRUE (model->noteListEntries().empty()); // no current track yet

    model->selectTrack (alpha.id, false);
    // Groups are ordered by their earliest note: "Late and early" starts at 10 and goes before
    // "Middle" at 20. Groups without notes have no start and follow in stored order. Ungrouped
    // notes come last, even though theirs start at 5.
    EXPECT_EQ (namesOf (model->noteListEntries()),
               juce::StringArray ({"[Late and early]", "early", "late", "[Middle]", "middle", "[Empty one]",
                                   "[Empty two]", "tie first", "tie second"}));

    model->setNoteSearchText ("   ");
    // A blank search counts as no search: four headers and five notes remain.
    EXPECT_EQ (model->noteListEntries().size(), 9u);

    model->setNoteSearchText ("E");
    // Each of the five names contains an "e", so this compares order alone. The search drops the
    // headers and sorts by start: 5, 5, 10, 20, 30.
    EXPECT_EQ (namesOf (model->noteListEntries()),
               juce::StringArray ({"tie first", "tie second", "early", "middle", "late"}));
}

TEST (PlayerModelTags, parseTagsTrimsDropsHashesEmptiesAndCaseDuplicates)
{
    struct Case
    {
        juce::String text;
        std::vector<juce::String> tags;
    };

    // In the first text "#Blues" loses its hash, "blues" is dropped as a repeat in another case,
    // and the blank part and the lone "#" leave nothing. The first spelling is kept, as "a,A,a "
    // shows.
    const Case cases[] = {
        {"#Blues, blues, , ii-V , #", {"Blues", "ii-V"}},
        {" , ,# ,##, ", {}},
        {"a,A,a ", {"a"}},
        {"  # Swing ", {"Swing"}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (PlayerModel::parseTags (c.text), c.tags) << c.text;
}

TEST_F (PlayerModelLists, allTagsListsEachTagOnceInItsFirstSpellingSorted)
{
    model->store->updateTrack (alpha.id, [] (Track& t) { t.licks = {note ("x", 1.0, {"swing", "Blues"})}; });
    model->store->updateTrack (beta.id, [] (Track& t) { t.licks = {note ("y", 1.0, {"blues", "Altered"})}; });

    // "blues" on beta adds nothing, since alpha, earlier in the library, already gave "Blues".
    // Gamma's "Blues" from the fixture is a repeat too.
    EXPECT_EQ (model->allTags(), (std::vector<juce::String>{"Altered", "Blues", "swing"}));
}

TEST (PlayerModelSearch, lowerCasedContainmentMatchesLowerCasingTheText)
{
    // The second argument must already be in lower case; the text is the side whose case is
    // folded. The next check does the same with a letter outside ASCII.
    EXPECT_TRUE (containsLowerCased ("Straight, No Chaser", "no ch"));
    EXPECT_TRUE (containsLowerCased (juce::String::fromUTF8 ("\xc3\x89TUDE"),
                                     juce::String::fromUTF8 ("\xc3\xa9tude")));
    EXPECT_TRUE (containsLowerCased ("anything", ""));
    // The match begins at the second "a", so a search that fails after one matching letter has to
    // resume at the following letter, not beyond it.
    EXPECT_TRUE (containsLowerCased ("aab", "ab"));
    EXPECT_FALSE (containsLowerCased ("ab", "abc"));
    EXPECT_FALSE (containsLowerCased ("", "a"));
}

} // namespace tarnwick::test
