/*
 * Drives a LibraryStore over a real temporary folder and checks each edit by its effect on the
 * document, the notification count and the files on disk. A fixture seeds tracks by title and
 * turns orders and group memberships back into short strings such as "Pair:C | Rest:E", so an
 * expectation reads as one line. Track, group and note edits go through the store's own methods,
 * with updateDocument used for setup they don't offer. Removal comes in two stages: removeTracks
 * hands back what restoreTracks needs, and media files stay in place until deleteUnusedFiles, or a
 * later start, disposes of them.
 */
#include "library/LibraryStore.h"
#include "support/StoreFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace tarnwick
{
using namespace tarnwick::test;

namespace
{
/** A store in a temporary root with tracks titled by the given letters, saving at once. */
struct StoreWithTracks
{
    // Titles are split at spaces, so a title can't contain one. Each becomes a track with the file
    // name title + ".wav" and a fresh id.
    explicit StoreWithTracks (const juce::String& titles) : store (storeOptionsFor (temp.get()))
    {
        store.updateDocument (
            [&titles] (LibraryDocument& document)
            {
                for (auto title : juce::StringArray::fromTokens (titles, " ", ""))
                    document.tracks.emplace_back (juce::Uuid(), title + ".wav", title, "", "", std::nullopt,
                                                  1.0);
            });
        // Registered after the seeding edit, so that edit isn't counted and a test starts with
        // listener.changes at 0.
        store.addListener (&listener);
    }

    // Runs before the members are destroyed, so the store never holds a pointer to a listener that
    // is gone.
    ~StoreWithTracks() { store.removeListener (&listener); }

    // Returns the first track with that title. For an unknown title the default juce::Uuid is a
    // newly generated id, not a null one, so it matches no track. The tests use juce::Uuid() in
    // the same way to name something that doesn't exist.
    juce::Uuid id (const juce::String& title) const
    {
        for (const auto& track : store.document().tracks)
            if (track.title == title)
                return track.id;
        return {};
    }

    // The set sorts by id, so the order in which titles are written is lost: "C A" and "A C" ask
    // for the same thing.
    std::set<juce::Uuid> ids (const juce::String& titles) const
    {
        std::set<juce::Uuid> set;
        for (auto title : juce::StringArray::fromTokens (titles, " ", ""))
            set.insert (id (title));
        return set;
    }

    juce::String order() const
    {
        juce::StringArray titles;
        for (const auto& track : store.document().tracks)
            titles.add (track.title);
        return titles.joinIntoString (" ");
    }

    // Walks the members first and the tracks second, so titles come out in member order, not
    // document order. A member id without a track leaves no trace in the text, so a test for such
    // ids has to look at members.size() too.
    juce::String members (const ItemGroup& group) const
    {
        juce::StringArray titles;
        for (const auto& member : group.members)
            for (const auto& track : store.document().tracks)
                if (track.id == member)
                    titles.add (track.title);
        return titles.joinIntoString (" ");
    }

    juce::String groupsText() const
    {
        juce::StringArray groups;
        for (const auto& group : store.document().groups)
            groups.add (group.name + ":" + members (group));
        return groups.joinIntoString (" | ");
    }

    // Read from disk on every call, so it shows what was really saved and not what the store holds
    // in memory.
    juce::String savedText() const { return temp.child ("library.json").loadFileAsString(); }

    // Must stay declared before the store: the store is built from this folder, and the reverse
    // order of destruction lets it finish while the folder still exists.
    TemporaryFolder temp;
    LibraryStore store;
    RecordingStoreListener listener;
};
} // namespace

TEST (LibraryStoreEdits, editsNamingNothingChangeNothingAndTellNobody)
{
    StoreWithTracks s ("A B");
    // The text after seeding is the baseline; comparing with it shows that the edits below leave
    // the saved contents as they were.
    const auto saved = s.savedText();

    s.store.updateTrack (juce::Uuid(), [] (Track& track) { track.title = "X"; });
    s.store.updateGroup (juce::Uuid(), [] (ItemGroup& group) { group.name = "X"; });
    EXPECT_FALSE (s.store.createGroup ("G", {juce::Uuid()}).has_value());
    EXPECT_FALSE (s.store.createNoteGroup (juce::Uuid(), "N", {juce::Uuid()}).has_value());
    s.store.moveTracks ({}, std::nullopt, std::nullopt);
    s.store.moveGroup (juce::Uuid(), std::nullopt);

    EXPECT_EQ (s.listener.changes, 0);
    EXPECT_EQ (s.savedText(), saved);

    // The counterpart: a real edit does raise the count and alter the file, so the unchanged
    // values above aren't due to a deaf listener or a store that doesn't save.
    s.store.updateTrack (s.id ("A"), [] (Track& track) { track.speed = 0.5; });
    EXPECT_EQ (s.listener.changes, 1);
    EXPECT_NE (s.savedText(), saved);
}

TEST (LibraryStoreEdits, listenersHearOfAnEditAfterItIsSaved)
{
    StoreWithTracks s ("A");
    struct SavedWhenTold : LibraryStore::Listener
    {
        // Looks at the file from inside the callback, since a check made after updateTrack returns
        // couldn't tell which of saving and notifying came first.
        void libraryChanged() override { sawSavedTitle = file.loadFileAsString().contains ("\"Renamed\""); }
        void filesNotCopied (const std::vector<juce::String>&) override {}
        juce::File file;
        bool sawSavedTitle = false;
    } listener;
    listener.file = s.temp.child ("library.json");

    s.store.addListener (&listener);
    s.store.updateTrack (s.id ("A"), [] (Track& track) { track.title = "Renamed"; });
    // The local listener is destroyed before the fixture's store, so it has to be unregistered
    // here.
    s.store.removeListener (&listener);
    EXPECT_TRUE (listener.sawSavedTitle);
}

TEST (LibraryStoreEdits, moveTracks)
{
    {
        StoreWithTracks s ("A B C D E");
        s.store.createGroup ("G", s.ids ("B C"));
        // B is both moved and the target, so the insertion point slides on to C. The moved tracks
        // keep their document order, B then D, although the list names D first.
        s.store.moveTracks ({s.id ("D"), s.id ("B")}, s.id ("B"), std::nullopt);
        EXPECT_EQ (s.order(), "A B D C E") << "before a moved track means before the next unmoved one";
        EXPECT_EQ (s.groupsText(), "G:C") << "moved tracks leave every group";
    }
    {
        StoreWithTracks s ("A B C D E");
        // The target E is moved too and no unmoved track follows it, so both land at the end.
        s.store.moveTracks ({s.id ("A"), s.id ("E")}, s.id ("E"), std::nullopt);
        EXPECT_EQ (s.order(), "B C D A E");
    }
    {
        StoreWithTracks s ("A B C D E");
        s.store.createGroup ("G", s.ids ("A B"));
        s.store.createGroup ("H", s.ids ("E"));
        // The list order counts for the group but not for the document: E, A is appended to G as E
        // A, while the tracks stand as A E before C. A was already in G and moves from its front
        // to its end.
        s.store.moveTracks ({s.id ("E"), s.id ("A")}, s.id ("C"), s.store.document().groups[0].id);
        EXPECT_EQ (s.order(), "B A E C D");
        EXPECT_EQ (s.groupsText(), "G:B E A") << "appended in the given order; H emptied and removed";
    }
    {
        StoreWithTracks s ("A B C");
        s.store.createGroup ("G", s.ids ("A"));
        s.store.moveTracks ({s.id ("A")}, juce::Uuid(), juce::Uuid());
        EXPECT_EQ (s.order(), "B C A") << "an unknown before goes to the end, an unknown group ungroups";
        EXPECT_EQ (s.groupsText(), "");
    }
    {
        StoreWithTracks s ("A B C");
        s.store.createGroup ("G", s.ids ("C"));
        const auto unknown = juce::Uuid();
        // The unknown id is skipped and the second A ignored, so G grows from one member to three.
        // The size is checked because the text of the group wouldn't show an unknown id.
        s.store.moveTracks ({s.id ("A"), unknown, s.id ("A"), s.id ("B")}, std::nullopt,
                            s.store.document().groups[0].id);
        EXPECT_EQ (s.store.document().groups[0].members.size(), 3u) << "no phantom or repeated members";
        EXPECT_EQ (s.groupsText(), "G:C A B");

        const auto changes = s.listener.changes;
        s.store.moveTracks ({unknown}, std::nullopt, std::nullopt);
        EXPECT_EQ (s.listener.changes, changes) << "moving nothing that exists tells nobody";
    }
}

TEST (LibraryStoreEdits, groups)
{
    StoreWithTracks s ("A B C D");
    const auto first = s.store.createGroup ("First", s.ids ("C A"));
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (s.members (*first), "A C") << "members in document order";
    EXPECT_EQ (first->colorLabel, 0);
    EXPECT_FALSE (first->collapsed);

    // A track belongs to one group at a time: C leaves First for Second, and First keeps A.
    const auto second = s.store.createGroup ("Second", s.ids ("C D"));
    EXPECT_EQ (s.groupsText(), "First:A | Second:C D");
    s.store.createGroup ("Third", s.ids ("A"));
    EXPECT_EQ (s.groupsText(), "Second:C D | Third:A") << "a group emptied by a new group goes";

    // The second argument names the group to stand before. Third, at index 1, goes in front of
    // Second; an unknown id in the next move sends it to the end again.
    s.store.moveGroup (s.store.document().groups[1].id, second->id);
    EXPECT_EQ (s.groupsText(), "Third:A | Second:C D");
    s.store.moveGroup (s.store.document().groups[0].id, juce::Uuid());
    EXPECT_EQ (s.groupsText(), "Second:C D | Third:A");

    EXPECT_EQ (s.store.findGroupOfTrack (s.id ("D"))->id, second->id);
    EXPECT_EQ (s.store.findGroupOfTrack (s.id ("B")), nullptr);
    EXPECT_EQ (s.store.tracksInGroup (*second).size(), 2u);
    ASSERT_EQ (s.store.ungroupedTracks().size(), 1u);
    EXPECT_EQ (s.store.ungroupedTracks()[0].title, "B");

    // Unlike the other edits with unknown ids, removing an unknown group still counts as one
    // change.
    const auto changes = s.listener.changes;
    s.store.removeGroup (juce::Uuid());
    EXPECT_EQ (s.listener.changes, changes + 1) << "removeGroup always notifies";
    // Removing a group frees its tracks and doesn't delete them, so C and D remain in the order.
    s.store.removeGroup (second->id);
    EXPECT_EQ (s.groupsText(), "Third:A");
    EXPECT_EQ (s.order(), "A B C D");
}

TEST (LibraryStoreEdits, sortTracks)
{
    StoreWithTracks s ("b a C d");
    // Titles compare without regard to case; a case-sensitive sort would put C before a.
    s.store.sortTracks (0);
    EXPECT_EQ (s.order(), "a b C d");

    // The values are picked to force ties and gaps: b and d share a duration and an instrument
    // that differs only in case, a has no instrument, and a and C have no soloist.
    s.store.updateTrack (s.id ("d"),
                         [] (Track& t)
                         {
                             t.soloist = "zed";
                             t.instrument = "Sax";
                             t.duration = 5.0;
                         });
    s.store.updateTrack (s.id ("b"),
                         [] (Track& t)
                         {
                             t.soloist = "Amy";
                             t.instrument = "sax";
                             t.duration = 5.0;
                         });
    s.store.updateTrack (s.id ("a"), [] (Track& t) { t.duration = 9.0; });
    s.store.updateTrack (s.id ("C"),
                         [] (Track& t)
                         {
                             t.instrument = "Alto";
                             t.duration = 0.5;
                         });

    s.store.sortTracks (1);
    EXPECT_EQ (s.order(), "b d a C") << "without a soloist last, by title among themselves";
    // Alto comes first, then the two saxes by title, then a, whose instrument is empty.
    s.store.sortTracks (2);
    EXPECT_EQ (s.order(), "C b d a") << "equal instruments ignoring case go by title";
    // Ascending durations: 0.5 for C, 5 for both b and d, 9 for a.
    s.store.sortTracks (3);
    EXPECT_EQ (s.order(), "C b d a");
    // A number that matches no tested sort key leaves the order as it was.
    s.store.sortTracks (42);
    EXPECT_EQ (s.order(), "C b d a");
}

TEST (LibraryStoreEdits, removeAndRestoreTracks)
{
    StoreWithTracks s ("A B C D E");
    s.store.createGroup ("Pair", s.ids ("B C"));
    s.store.createGroup ("Solo", s.ids ("D"));
    s.store.createGroup ("Rest", s.ids ("E"));
    // D is selected so that its removal has to clear the selection and the undo has to bring it
    // back.
    s.store.updateDocument ([&s] (LibraryDocument& d) { d.selectedTrackID = s.id ("D"); });

    // Indices in the result are positions before the removal: D is recorded at 3, not at the 2 it
    // would have once B was gone. Solo loses its one member and disappears with it.
    const auto removal = s.store.removeTracks (s.ids ("B D"));
    EXPECT_EQ (s.order(), "A C E");
    EXPECT_EQ (s.groupsText(), "Pair:C | Rest:E");
    EXPECT_FALSE (s.store.document().selectedTrackID.has_value());
    ASSERT_EQ (removal.removed.size(), 2u);
    EXPECT_EQ (removal.removed[0].index, 1);
    EXPECT_EQ (removal.removed[1].index, 3);
    EXPECT_FALSE (s.savedText().contains ("\"B.wav\"")) << "removal saves at once";

    // Group edits made since the removal must survive the undo.
    s.store.updateGroup (s.store.document().groups[1].id, [] (ItemGroup& g) { g.name = "Renamed"; });
    s.store.createGroup ("New", s.ids ("A"));

    // B returns to index 1 and D to index 3 of the full order. B also regains its place before C
    // in Pair, and Solo reappears between Pair and the renamed group, while the later rename and
    // the new group stay.
    s.store.restoreTracks (removal);
    EXPECT_EQ (s.order(), "A B C D E");
    EXPECT_EQ (s.groupsText(), "Pair:B C | Solo:D | Renamed:E | New:A");
    EXPECT_EQ (s.store.document().selectedTrackID, s.id ("D"));
    EXPECT_TRUE (s.savedText().contains ("\"B.wav\""));
}

TEST (LibraryStoreEdits, restoreAfterTheLibraryShrankPutsLateTracksAtTheEnd)
{
    StoreWithTracks s ("A B C D");
    // D is recorded at index 3, but one track is left when it is restored, so the index lies past
    // the end and D is appended.
    const auto removal = s.store.removeTracks (s.ids ("D"));
    s.store.removeTracks (s.ids ("A B"));
    s.store.restoreTracks (removal);
    EXPECT_EQ (s.order(), "C D");
}

TEST (LibraryStoreEdits, deleteUnusedFilesDisposesOnlyOfFilesNoTrackUses)
{
    StoreWithTracks s ("A B");
    const auto home = s.temp.child ("home");
    // The trash has to exist as a directory under the home folder; the end of this test shows what
    // happens when it doesn't.
    const auto trash = home.getChildFile (".local/share/Trash/files");
    trash.createDirectory();
    // Points the trash lookup into the temporary folder, so the test doesn't fill the user's own
    // trash.
    setEnvironment ("HOME", home.getFullPathName());

    const auto media = s.temp.child ("Media");
    for (const auto* name : {"A.wav", "B.wav", "a.mp4"})
        media.getChildFile (name).replaceWithText (name);

    s.store.updateTrack (s.id ("A"), [] (Track& t) { t.videoFileName = "a.mp4"; });
    s.store.updateTrack (s.id ("B"), [] (Track& t) { t.videoFileName = "a.mp4"; });
    s.store.peaksFileFor (s.id ("A")).replaceWithText ("p");
    s.store.peaksFileFor (s.id ("B")).replaceWithText ("p");

    // A removed track whose media name another track still uses keeps all its files.
    auto twin = s.store.document().tracks[1];
    // The copy keeps B.wav and a.mp4 under a new id, so both names remain in use after A and B are
    // removed.
    twin.id = juce::Uuid();
    s.store.updateDocument ([twin] (LibraryDocument& d) { d.tracks.push_back (twin); });

    const auto removal = s.store.removeTracks (s.ids ("A B"));
    std::vector<Track> removed;
    for (const auto& entry : removal.removed)
        removed.push_back (entry.track);
    // Called after the removal, because use is judged against the tracks still in the document.
    // A.wav has no user left and goes; a.mp4 was shared by A, B and the twin and stays.
    s.store.deleteUnusedFiles (removed);

    EXPECT_FALSE (media.getChildFile ("A.wav").exists());
    EXPECT_TRUE (trash.getChildFile ("A.wav").existsAsFile()) << "to the trash, not deleted";
    EXPECT_FALSE (s.store.peaksFileFor (removed[0].id).exists());
    EXPECT_TRUE (media.getChildFile ("a.mp4").existsAsFile()) << "the twin still uses the video";
    EXPECT_TRUE (media.getChildFile ("B.wav").existsAsFile());
    EXPECT_TRUE (s.store.peaksFileFor (removed[1].id).exists());

    // Without a trash the files are deleted.
    trash.deleteRecursively();
    // The other place under the home folder where a trash could be found, cleared so that neither
    // is available.
    home.getChildFile (".Trash").deleteRecursively();
    // With the twin gone nothing names B.wav or a.mp4 any longer, so this call disposes of both.
    const auto last = s.store.removeTracks ({twin.id});
    s.store.deleteUnusedFiles ({last.removed[0].track});
    EXPECT_FALSE (media.getChildFile ("B.wav").exists());
    EXPECT_FALSE (media.getChildFile ("a.mp4").exists());
}

// A run cut off while a removal could still be undone never disposed of its
// files; the next start does, but never of a file a track names again.
TEST (LibraryStoreEdits, filesOfRemovedTracksThatARunCutOffLeftGoAtTheNextStart)
{
    // Outlives both stores, so the second one opens the same folder the first one left behind.
    TemporaryFolder temp;
    setEnvironment ("HOME", temp.child ("home").getFullPathName());
    const auto media = temp.child ("Media");
    // Kept outside the block because the id is needed to find A's peaks file after the first store
    // is gone.
    juce::Uuid a;
    {
        LibraryStore store (storeOptionsFor (temp.get()));
        std::map<juce::String, juce::Uuid> ids;
        store.updateDocument (
            [&ids] (LibraryDocument& document)
            {
                for (const auto* title : {"A", "B", "C"})
                {
                    document.tracks.emplace_back (juce::Uuid(), juce::String (title) + ".wav", title, "", "",
                                                  std::nullopt, 1.0);
                    ids[title] = document.tracks.back().id;
                }
            });
        // No track ever names users-own.wav; it shows that the cleanup doesn't simply sweep
        // unreferenced files out of the folder.
        for (const auto* name : {"A.wav", "B.wav", "C.wav", "users-own.wav"})
            media.getChildFile (name).replaceWithText (name);
        a = ids["A"];
        store.peaksFileFor (a).replaceWithText ("p");

        // Removed without a restore or a call to deleteUnusedFiles, so A is the one removal still
        // open when the block ends.
        store.removeTracks ({ids["A"]});
        store.restoreTracks (store.removeTracks ({ids["B"]})); // undone: B is named again
        const auto c = store.removeTracks ({ids["C"]});
        store.deleteUnusedFiles ({c.removed[0].track}); // dealt with in this run
        ASSERT_TRUE (store.saveNow());
        EXPECT_TRUE (store.pendingMediaFile().existsAsFile());
        EXPECT_TRUE (media.getChildFile ("A.wav").existsAsFile()) << "held for the undo";
    } // cut off here: no undo is left to bring A back

    LibraryStore store (storeOptionsFor (temp.get()));
    // A is disposed of now, together with its peaks file. B is named by a track again and is kept,
    // and the pending file itself goes once its entries are dealt with.
    store.removeLeftoverMediaCopies();
    EXPECT_FALSE (media.getChildFile ("A.wav").exists());
    EXPECT_FALSE (store.peaksFileFor (a).exists());
    EXPECT_TRUE (media.getChildFile ("B.wav").existsAsFile());
    EXPECT_FALSE (media.getChildFile ("C.wav").exists());
    EXPECT_TRUE (media.getChildFile ("users-own.wav").existsAsFile());
    EXPECT_FALSE (store.pendingMediaFile().exists());
}

TEST (LibraryStoreEdits, fileNamesThatAreNotPlainNamesTouchNothing)
{
    StoreWithTracks s ("A");
    setEnvironment ("HOME", s.temp.child ("home").getFullPathName());
    s.temp.child ("outside.wav").replaceWithText ("keep");
    s.temp.child ("Media").getChildFile ("inner").createDirectory();
    s.temp.child ("Media").getChildFile ("inner").getChildFile ("x.wav").replaceWithText ("keep");

    // These tracks were never in the document, so no track's use of a file can be what protects
    // it; the form of the name has to.
    std::vector<Track> removed;
    // An empty name or "." would resolve to the media folder itself, and the others to a parent or
    // a subfolder, with either kind of slash.
    for (const auto* name :
         {"", ".", "..", "../outside.wav", "../library.json", "inner/x.wav", "..\\outside.wav"})
    {
        Track track;
        track.fileName = name;
        track.videoFileName = name;
        removed.push_back (track);
    }
    s.store.deleteUnusedFiles (removed);

    EXPECT_TRUE (s.temp.child ("outside.wav").existsAsFile());
    EXPECT_TRUE (s.temp.child ("library.json").existsAsFile());
    EXPECT_TRUE (s.temp.child ("Media").getChildFile ("inner").getChildFile ("x.wav").existsAsFile());
    EXPECT_TRUE (s.temp.child ("Media").isDirectory());
}

TEST (LibraryStoreEdits, noteGroups)
{
    StoreWithTracks s ("A");
    const auto trackId = s.id ("A");
    std::vector<juce::Uuid> notes;

    s.store.updateTrack (trackId,
                         [&notes] (Track& track)
                         {
                             for (double start : {5.0, 1.0, 3.0, 1.0})
                             {
                                 Lick lick;
                                 lick.a = start;
                                 // The name records start and insertion position, giving 5/0, 1/1,
                                 // 3/2 and 1/3, so the two notes starting at 1 can be told apart.
                                 lick.name = juce::String (start) + "/" + juce::String (track.licks.size());
                                 notes.push_back (lick.id);
                                 track.licks.push_back (lick);
                             }
                         });

    const auto names = [] (const std::vector<Lick>& licks)
    {
        juce::StringArray list;
        for (const auto& lick : licks)
            list.add (lick.name);
        return list.joinIntoString (" ");
    };

    const auto alone = s.store.createNoteGroup (trackId, "Alone", {notes[0]});
    // The unknown id is dropped without failing the call, since the other two notes exist.
    const auto pair = s.store.createNoteGroup (trackId, "Pair", {notes[2], notes[3], juce::Uuid()});
    ASSERT_TRUE (alone && pair);
    EXPECT_EQ (pair->members, (std::vector<juce::Uuid>{notes[2], notes[3]})) << "in track order";

    const auto* track = s.store.findTrack (trackId);
    // Members are stored in track order, 3/2 before 1/3, but licksInGroup sorts them by start.
    EXPECT_EQ (names (licksInGroup (*pair, *track)), "1/3 3/2") << "by start, ties in track order";
    EXPECT_EQ (names (ungroupedLicks (*track)), "1/1");
    // Groups are ordered by their earliest note: Pair begins at 1 and Alone at 5, so Pair leads
    // although it was created later.
    EXPECT_EQ (noteGroupsInOrder (*track).front().name, "Pair");

    // The note moves from Alone to the end of Pair, as a note is in one group at a time.
    s.store.addToNoteGroup (trackId, pair->id, {notes[0]});
    track = s.store.findTrack (trackId);
    ASSERT_EQ (track->noteGroups.size(), 1u) << "Alone was emptied and dropped";
    EXPECT_EQ (track->noteGroups[0].members.back(), notes[0]);

    s.store.updateNoteGroup (trackId, pair->id, [] (ItemGroup& g) { g.collapsed = true; });
    EXPECT_TRUE (s.store.findTrack (trackId)->noteGroups[0].collapsed);

    // removeLick deletes the note from the track and from its group, while removeFromNoteGroups
    // only ungroups it. That leaves three of the four notes, and notes[0] alone in Pair.
    s.store.removeLick (trackId, notes[2]);
    s.store.removeFromNoteGroups (trackId, {notes[3]});
    track = s.store.findTrack (trackId);
    EXPECT_EQ (track->licks.size(), 3u);
    EXPECT_EQ (track->noteGroups[0].members, (std::vector<juce::Uuid>{notes[0]}));

    // A group whose notes are all gone sorts last.
    auto stale = ItemGroup (juce::Uuid(), "Stale", {juce::Uuid()});
    // Inserted at the front, so finding it at the back proves that the ordering moved it there.
    s.store.updateTrack (trackId, [stale] (Track& t) { t.noteGroups.insert (t.noteGroups.begin(), stale); });
    EXPECT_EQ (noteGroupsInOrder (*s.store.findTrack (trackId)).back().name, "Stale");
    EXPECT_TRUE (licksInGroup (stale, *s.store.findTrack (trackId)).empty());

    // Only the grouping goes: Stale is the one group left, and the three notes stay.
    s.store.removeNoteGroup (trackId, pair->id);
    EXPECT_EQ (s.store.findTrack (trackId)->noteGroups.size(), 1u);
    EXPECT_EQ (s.store.findTrack (trackId)->licks.size(), 3u);
}
} // namespace tarnwick
