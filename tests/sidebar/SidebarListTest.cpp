/*
 * Drives a SidebarList through synthetic mouse events and checks the rows it shows, the model's
 * selection and prompts, and the order of the stored library. A test fills a store, hands it to
 * the model, builds the list on that model, then changes groups or tracks and calls rebuild() so
 * the rows catch up. Clicks and drags go to the row components themselves, while results are read
 * back from the model or its store. Expected positions follow from two heights: 24 pixels for a
 * group header and 36 for a track row.
 */
#include "sidebar/SidebarFixture.h"

#include "engine/AudioOutput.h"
#include "support/TestAudioDevice.h"

namespace tarnwick::test
{
using Labels = std::vector<juce::String>;

// Holds the list under test beside copies of the tracks it was filled with. The copies serve for
// their ids; later edits go to the store and do not reach them, so current values have to be read
// from the store.
class SidebarListTest : public SidebarFixture
{
protected:
    /** T1 … T5 ungrouped under a 400-pixel holder, the list 260 wide. */
    void makeList (int tracks = 5)
    {
        // The tracks are added before the store is moved into the model, because the local pointer
        // is empty after the move. The list comes last since it is built on the finished model.
        auto store = makeStore();
        plain = addPlain (*store, tracks);
        makeModel (std::move (store));
        list = std::make_unique<SidebarList> (*model);
        holder.setSize (260, 400);
        holder.addAndMakeVisible (*list);
        list->setSize (260, 400);
        list->rebuild();
    }

    // The track must have a row at this moment: rowFor() returns null for one without, and the
    // result is dereferenced unchecked. Tests that build their own list cannot use row() or
    // header(), as both look in this fixture's list.
    juce::Component& row (const juce::String& title) { return *list->rowFor (trackId (*list, title)); }
    juce::Component& header (const ItemGroup& group) { return *list->rowFor (group.id); }

    void TearDown() override
    {
        // The list works on the model, so it has to go before the base fixture takes its own state
        // down.
        list.reset();
        SidebarFixture::TearDown();
    }

    std::vector<Track> plain;
    juce::Component holder;
    std::unique_ptr<SidebarList> list;
};

TEST_F (SidebarListTest, rowsFollowTheModelsEntriesWithTheirHeightsStacked)
{
    makeList();
    const auto open = group ("Open", {plain[3]});
    const auto shut = group ("Shut", {plain[4]}, true);
    list->rebuild();

    EXPECT_EQ (rowLabels (*list), (Labels{"[Open]", "T4", "[Shut]", "T1", "T2", "T3"}));
    EXPECT_EQ (list->getNumRows(), 6);

    // Running sums of the heights: the header "Open" takes 0 to 24, T4 24 to 60, the header "Shut"
    // 60 to 84, then T1, T2 and T3 follow 36 apart and end at 192. T5 adds nothing because its
    // group is collapsed.
    const int tops[] = {0, 24, 60, 84, 120, 156};
    for (int i = 0; i < 6; ++i)
    {
        auto* r = list->rowFor (entryId (list->getEntries()[(size_t)i]));
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->getBounds(), juce::Rectangle<int> (0, tops[i], 260, i == 0 || i == 2 ? 24 : 36));
    }
    EXPECT_NE (dynamic_cast<GroupHeaderRow*> (&header (open)), nullptr);
    EXPECT_TRUE (dynamic_cast<SidebarRow&> (row ("T4")).isInGroup());
    EXPECT_FALSE (dynamic_cast<SidebarRow&> (row ("T1")).isInGroup());
    EXPECT_EQ (dynamic_cast<GroupHeaderRow&> (header (shut)).getTrackCount(), 1);
    EXPECT_EQ (list->getTotalHeight(), 192);
    EXPECT_EQ (list->getHeight(), 400) << "fills the viewport so clicks below the rows reach it";

    // No rebuild() follows, so the resize alone must give the rows their new width.
    list->setSize (200, 400);
    EXPECT_EQ (row ("T2").getWidth(), 200);
}

TEST_F (SidebarListTest, aRowStaysWhileItsTrackChangesAndShowsWhatChanged)
{
    makeList (2);
    const auto id = plain[0].id;

    // One edit of the track, with a name for the failure messages. The edits pile up on the same
    // stored track, so a later case starts from what the earlier ones left.
    struct Case
    {
        const char* what;
        std::function<void (Track&)> edit;
    };
    const Case cases[] = {
        {"loop", [] (Track& t) { t.loopA = 1.0, t.loopB = 2.0; }},
        {"speed", [] (Track& t) { t.speed = 0.7; }},
        {"file name", [] (Track& t) { t.fileName = "other.wav"; }},
        {"a note's name", [] (Track& t) { t.licks.front().name = "renamed"; }},
        {"title", [] (Track& t) { t.title = "New title"; }},
        {"soloist", [] (Track& t) { t.soloist = "Bird"; }},
        {"instrument", [] (Track& t) { t.instrument = "Alto"; }},
        {"year", [] (Track& t) { t.year = 1945; }},
        {"colour", [] (Track& t) { t.colorLabel = 3; }},
        {"duration", [] (Track& t) { t.duration += 0.001; }},
        {"number of notes", [] (Track& t) { t.licks.push_back (Lick()); }},
    };

    // The case that renames a note calls licks.front(), which needs at least one note in the
    // track.
    model->store->updateTrack (id, [] (Track& t) { t.licks.push_back (Lick()); });
    list->rebuild();

    for (const auto& c : cases)
    {
        auto* before = list->rowFor (id);
        model->store->updateTrack (id, c.edit);
        list->rebuild();
        // This has to stop the test on failure, because the lines below read through the old
        // pointer and a replaced row would leave it dangling.
        ASSERT_EQ (list->rowFor (id), before) << c.what << ": the row is kept";

        const auto& shown = dynamic_cast<SidebarRow*> (before)->getTrack();
        const auto& stored = *model->store->findTrack (id);
        EXPECT_EQ (shown.title, stored.title) << c.what;
        EXPECT_EQ (SidebarRow::detailsText (shown), SidebarRow::detailsText (stored)) << c.what;
        EXPECT_EQ (shown.colorLabel, stored.colorLabel) << c.what;
        EXPECT_EQ (shown.licks.size(), stored.licks.size()) << c.what;
    }

    group ("G", {plain[0]});
    list->rebuild();
    // Kept for its address alone. Leaving the grouped place for the flat search list calls for a
    // new row, unlike the edits above, which keep theirs.
    auto* grouped = list->rowFor (id);
    model->trackSearchText = "T";
    list->rebuild();
    EXPECT_NE (list->rowFor (id), grouped) << "listed flat, out of its group, while searching";
}

TEST_F (SidebarListTest, clicksSelectOnReleaseShiftExtendsAndCtrlToggles)
{
    makeList();
    const auto shift =
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto ctrl =
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    // Counts from zero while the titles count from one, so id (1) is T2.
    const auto id = [this] (int i) { return plain[(size_t)i].id; };

    auto& second = row ("T2");
    const juce::Point<float> at (40.0f, 18.0f);
    // Press and release are sent separately here, where clickRow() would hide which of the two
    // makes the selection.
    second.mouseDown (eventAt (second, at, at));
    EXPECT_TRUE (model->selectedTrackIds.empty()) << "nothing happens on the press";
    second.mouseUp (eventAt (second, at, at));
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{id (1)}));
    EXPECT_EQ (model->currentTrackId, id (1));
    EXPECT_EQ (model->trackSelectionAnchor, id (1));

    // The range runs from the anchor T2 to the clicked T4 and so takes in T3, which was never
    // clicked.
    clickRow (row ("T4"), shift);
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{id (1), id (2), id (3)}));
    EXPECT_EQ (model->currentTrackId, id (1)) << "Shift does not change the current track";

    clickRow (row ("T3"), ctrl);
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{id (1), id (3)}));
    EXPECT_EQ (model->currentTrackId, id (1));
    // Adding T5 also moves the anchor there, and the next Shift click extends from it.
    clickRow (row ("T5"), ctrl);
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{id (1), id (3), id (4)}));
    EXPECT_EQ (model->trackSelectionAnchor, id (4));

    // The count tells the two keys apart. Extending from the anchor T5 to T1 selects all five
    // tracks, whereas toggling T1 into T2, T4 and T5 would give four.
    clickRow (row ("T1"), juce::ModifierKeys (shift.getRawFlags() | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (model->selectedTrackIds.size(), 5u) << "Shift wins over Ctrl";

    // A plain single click here would cut the selection down to one track, so a count that stays
    // at five shows that the release was ignored. The same holds for the right-button release
    // below.
    clickRow (row ("T3"), juce::ModifierKeys::leftButtonModifier, 2);
    EXPECT_EQ (model->selectedTrackIds.size(), 5u) << "the second release of a double click selects nothing";
    auto& fourth = row ("T4");
    const juce::Point<float> middle (40.0f, 18.0f);
    fourth.mouseDown (eventAt (fourth, middle, middle));
    fourth.mouseUp (eventAt (fourth, middle, middle, test::rightButton));
    EXPECT_EQ (model->selectedTrackIds.size(), 5u) << "a popup-menu release selects nothing";

    // A press that wanders 3 pixels is still a click.
    auto& third = row ("T3");
    third.mouseDown (eventAt (third, at, at));
    third.mouseDrag (eventAt (third, at, at.translated (0.0f, 3.0f)));
    // Three pixels must not start a drag, so the release still counts as a click and replaces the
    // selection of five with T3 alone.
    EXPECT_FALSE (list->isDragging());
    third.mouseUp (eventAt (third, at, at.translated (0.0f, 3.0f)));
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{id (2)}));
}

TEST_F (SidebarListTest, doubleClickLoadsAndPlaysUnlessTheTrackAlreadyPlays)
{
    TestAudioDeviceType::install (AudioOutput::instance().deviceManager);
    makeList (2);
    auto& first = dynamic_cast<SidebarRow&> (row ("T1"));
    const juce::Point<float> at (40.0f, 18.0f);

    first.mouseDoubleClick (eventAt (first, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (model->currentTrackId, plain[0].id);
    EXPECT_TRUE (model->playing);

    // A position other than zero makes a restart visible: loading the track again or playing it
    // from the beginning would lose the 0.02.
    model->seek (0.02);
    first.mouseDoubleClick (eventAt (first, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE (model->playing);
    EXPECT_NEAR (model->position, 0.02, 1e-6) << "the playing track is left alone";

    auto& second = dynamic_cast<SidebarRow&> (row ("T2"));
    second.mouseDoubleClick (eventAt (
        second, at, at,
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier), 2));
    EXPECT_EQ (model->currentTrackId, plain[0].id) << "not with Shift";
    second.mouseDoubleClick (eventAt (second, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (model->currentTrackId, plain[1].id);
    EXPECT_TRUE (model->playing);
    // Playback is still running from the last double click, so it is stopped before the fixture
    // goes.
    model->pause();
}

TEST_F (SidebarListTest, aHeaderFoldsAfterItsDelayAndADoubleClickRenamesInstead)
{
    makeList (3);
    const auto g = group ("Solos", {plain[0], plain[1]});
    list->rebuild();

    clickRow (header (g));
    EXPECT_FALSE (findGroup (g.id)->collapsed) << "the fold waits for a double click";
    // Stops 120 ms short of the delay, which leaves room for a slow message loop while still
    // showing that the fold has not come early.
    runMessageLoop (GroupHeaderRow::foldDelayMs - 120);
    EXPECT_FALSE (findGroup (g.id)->collapsed);
    EXPECT_TRUE (runUntil ([&] { return findGroup (g.id)->collapsed; }));
    list->rebuild();
    EXPECT_EQ (rowLabels (*list), (Labels{"[Solos]", "T3"}));

    // Down, up, down, up with two clicks, then the double click itself.
    auto& h = header (g);
    // The group is collapsed at this point. The first release starts another delayed fold, which
    // would open the group again if the double click did not cancel it.
    const juce::Point<float> at (60.0f, 12.0f);
    h.mouseDown (eventAt (h, at, at));
    h.mouseUp (eventAt (h, at, at));
    h.mouseDown (eventAt (h, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    h.mouseUp (eventAt (h, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    h.mouseDoubleClick (eventAt (h, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    ASSERT_TRUE (model->trackGroupNamePrompt.has_value());
    EXPECT_EQ (model->trackGroupNamePrompt->groupId, g.id);
    EXPECT_EQ (model->trackGroupNamePrompt->name, "Solos");
    // Waits well past the delay, since a fold that was still pending would only show up after it.
    runMessageLoop (GroupHeaderRow::foldDelayMs + 150);
    EXPECT_TRUE (findGroup (g.id)->collapsed) << "the double click kept the fold as it was";

    model->trackGroupNamePrompt.reset();
    clickRow (header (g));
    EXPECT_TRUE (runUntil ([&] { return !findGroup (g.id)->collapsed; }))
        << "a later single click folds again";

    // A header that goes before its delay is over does nothing.
    list->rebuild();
    clickRow (header (g));
    // The group is open and a fold is pending from the click above. The rename reaches the header
    // through rebuild() before the delay is over, so a fold that still ran would leave the group
    // collapsed.
    model->store->updateGroup (g.id, [] (ItemGroup& x) { x.name = "Renamed"; });
    list->rebuild();
    runMessageLoop (GroupHeaderRow::foldDelayMs + 150);
    EXPECT_FALSE (findGroup (g.id)->collapsed);
}

TEST_F (SidebarListTest, draggingATrackMovesItToTheGap)
{
    makeList();
    // Drop positions are measured in the list as it looks with the dragged row taken out. T2 to T5
    // then have their middles at 18, 54, 90 and 126, so y = 118 lies past T4 and before T5.
    dragRow (*list, row ("T1"), 36.0f * 3.0f + 10.0f);
    EXPECT_EQ (libraryTitles(), (Labels{"T2", "T3", "T4", "T1", "T5"}));
    EXPECT_FALSE (list->isDragging());
    EXPECT_EQ (rowLabels (*list), (Labels{"T2", "T3", "T4", "T1", "T5"})) << "the drop rebuilds the rows";
    EXPECT_EQ (list->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Above the first middle at 18, so the track goes to the very front.
    dragRow (*list, row ("T5"), 2.0f);
    EXPECT_EQ (libraryTitles(), (Labels{"T5", "T2", "T3", "T4", "T1"}));
}

TEST_F (SidebarListTest, draggingOneOfASelectionMovesTheWholeSelectionInLibraryOrder)
{
    makeList();
    model->selectedTrackIds = {plain[0].id, plain[2].id, plain[3].id};

    // With the three selected tracks taken out, T2 and T5 fill 0 to 72, and y = 178 lies below
    // both. The block lands at the end as T1, T3, T4, although T3 was the row under the pointer.
    dragRow (*list, row ("T3"), 36.0f * 5.0f - 2.0f);
    EXPECT_EQ (libraryTitles(), (Labels{"T2", "T5", "T1", "T3", "T4"}));
}

TEST_F (SidebarListTest, dropsIntoAndOutOfGroups)
{
    makeList (4);
    const auto only = group ("Only", {plain[0]});
    const auto shut = group ("Shut", {plain[1]}, true);
    list->rebuild();
    // The rows end at 24 + 36 + 24 + 36 + 36 = 156, so the first drop at y = 154 falls below T4,
    // which is ungrouped. The neighbour above the gap decides the group a dropped track belongs
    // to.
    ASSERT_EQ (rowLabels (*list), (Labels{"[Only]", "T1", "[Shut]", "T3", "T4"}));

    // The only track of a group, dropped below an ungrouped track, leaves it; the group goes.
    dragRow (*list, row ("T1"), (float)list->getTotalHeight() - 2.0f);
    EXPECT_EQ (findGroup (only.id), nullptr);
    EXPECT_EQ (rowLabels (*list), (Labels{"[Shut]", "T3", "T4", "T1"}));

    // Right below a collapsed header: into that group, and out of sight.
    dragRow (*list, row ("T4"), 24.0f + 5.0f);
    // The drop at y = 29 was past the header's middle at 12 and before T3's at 42, which puts the
    // gap directly under the collapsed header. T4 therefore joins behind T2 and loses its row.
    ASSERT_NE (findGroup (shut.id), nullptr);
    EXPECT_EQ (findGroup (shut.id)->members, (std::vector<juce::Uuid>{plain[1].id, plain[3].id}));
    EXPECT_EQ (rowLabels (*list), (Labels{"[Shut]", "T3", "T1"}));
}

TEST_F (SidebarListTest, whileSearchingADropBelowAGroupedTrackJoinsItsGroup)
{
    makeList (4);
    const auto g = group ("Blues", {plain[0]});
    model->trackSearchText = "T";
    list->rebuild();
    ASSERT_EQ (rowLabels (*list), (Labels{"T1", "T2", "T3", "T4"}));

    // With T4 taken out, y = 46 lies past the middle of T1 at 18 and before that of T2 at 54. T1
    // is the row above the gap, so its group counts even though no header is shown while
    // searching.
    dragRow (*list, row ("T4"), 36.0f + 10.0f);
    EXPECT_EQ (findGroup (g.id)->members, (std::vector<juce::Uuid>{plain[0].id, plain[3].id}));
    EXPECT_EQ (libraryTitles(), (Labels{"T1", "T4", "T2", "T3"}));
}

TEST_F (SidebarListTest, draggingAGroupMovesItAmongTheGroups)
{
    makeList (5);
    const auto a = group ("A", {plain[0]});
    const auto b = group ("B", {plain[1], plain[2]});
    list->rebuild();
    ASSERT_EQ (rowLabels (*list), (Labels{"[A]", "T1", "[B]", "T2", "T3", "T4", "T5"}));

    // B, with its tracks, in front of A.
    dragRow (*list, header (b), 4.0f);
    // The pointer at y = 4 was above the middle of A's header at 12, so the gap lay before the
    // first group.
    EXPECT_EQ (model->store->document().groups.front().id, b.id);
    EXPECT_EQ (rowLabels (*list), (Labels{"[B]", "T2", "T3", "[A]", "T1", "T4", "T5"}));

    // Between two ungrouped tracks: to the end of the groups.
    dragRow (*list, header (b), 100.0f);
    // With B and its tracks taken out, T4 has its middle at 78 and T5 at 114, so y = 100 falls
    // between them. A group cannot stand among ungrouped tracks, and it settles after the last
    // group instead.
    EXPECT_EQ (model->store->document().groups.back().id, b.id);
    EXPECT_EQ (rowLabels (*list), (Labels{"[A]", "T1", "[B]", "T2", "T3", "T4", "T5"}));
}

TEST_F (SidebarListTest, theDraggedRowsHideLeaveAGapAndFollowThePointerAsAPicture)
{
    makeList (4);
    // Theme::setDark() changes a setting that outlives this test, so the restorer is declared
    // outside the loop and covers both passes.
    SchemeRestorer restore;

    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        auto& first = row ("T1");
        const juce::Point<float> down (40.0f, 18.0f);
        first.mouseDown (eventAt (first, down, down));
        // The pointer goes from y = 18 to 48. Once T1 is taken out, that is past the middle of T2
        // at 18 and short of T3's at 54, hence drop index 1 and a gap from 36 to 72.
        first.mouseDrag (eventAt (first, down, {40.0f, 18.0f + 30.0f}));
        ASSERT_TRUE (list->isDragging());
        EXPECT_FALSE (first.isVisible());
        EXPECT_EQ (list->getDrag()->startY, 18.0f);
        EXPECT_EQ (list->getDrag()->dropIndex, 1) << "past the middle of T2";
        EXPECT_EQ (row ("T2").getY(), 0) << "T2 closes up";
        EXPECT_EQ (row ("T3").getY(), 72) << "the gap opens below it";
        EXPECT_NE (list->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor)) << "the hand";

        list->rebuild();
        EXPECT_EQ (list->rowFor (plain[0].id), &first) << "no rebuild while dragging";

        auto image = render (holder, 260, 400);
        saveArtefact (image, "sidebar-list-drag");
        // The picture keeps its hold on the pointer, so 30 pixels of movement put its top at y =
        // 30 and its bottom at 66. Both points tested next to the gap and the title follow from
        // that.
        EXPECT_GE (pixelsUnlike (image, {60, 29, 100, 2}, Theme::surface()), 100)
            << "the picture's outline along its top at y = 30";
        EXPECT_TRUE (near (image.getPixelAt (200, 50), Theme::surface(), 4)) << "the picture over the gap";
        EXPECT_GT (pixelsUnlike (image, {10, 36, 40, 12}, Theme::surface()), 0) << "its title";
        EXPECT_TRUE (near (image.getPixelAt (200, 90), Theme::surface(), 2)) << "T3 in its place";

        // Back to where it came from: nothing moves.
        first.mouseDrag (eventAt (first, down, down.translated (0.0f, -1.0f)));
        first.mouseUp (eventAt (first, down, down.translated (0.0f, -1.0f)));
        // The release at y = 17 was just above the middle of T2 at 18, so the drop index was back
        // to 0. The second pass relies on this, as it starts the same drag from the same order.
        EXPECT_FALSE (list->isDragging());
        EXPECT_EQ (libraryTitles(), (Labels{"T1", "T2", "T3", "T4"}));
    }
}

TEST_F (SidebarListTest, aLargeGroupIsPicturedFromItsVisibleRowsOnly)
{
    auto store = makeStore();
    const auto tracks = addPlain (*store, 120);
    makeModel (std::move (store));
    group ("Everything", tracks);

    SidebarList big (*model);
    // Declared after the list, so the viewport is destroyed first. The false below leaves
    // ownership of the list with this function, where it lives on the stack.
    juce::Viewport viewport;
    viewport.setBounds (0, 0, 260, 300);
    viewport.setViewedComponent (&big, false);
    big.setSize (252, 300);
    big.rebuild();
    ASSERT_EQ (big.getTotalHeight(), 24 + 120 * 36);

    auto& header = *big.rowFor (model->store->document().groups.front().id);
    const juce::Point<float> down (40.0f, 12.0f);
    header.mouseDown (eventAt (header, down, down));
    header.mouseDrag (eventAt (header, down, {40.0f, 40.0f}));
    ASSERT_TRUE (big.isDragging());

    const auto& drag = *big.getDrag();
    // The header and its 120 tracks.
    EXPECT_EQ (drag.draggedIds.size(), 121u);
    EXPECT_EQ (drag.layout->blockHeight, 24.0f + 120.0f * 36.0f);
    // The block is 24 + 120 * 36 = 4344 pixels high, and a picture of that size would be drawn for
    // rows that nobody sees.
    EXPECT_LE (drag.snapshot.getHeight(), 300) << "bounded by what the viewport shows";
    EXPECT_EQ (drag.snapshot.getWidth(), 252);
    header.mouseUp (eventAt (header, down, {40.0f, 40.0f}));
}

TEST_F (SidebarListTest, onlyTheRowsNearTheViewExistAndTheyFollowTheScrolling)
{
    auto store = makeStore();
    const auto tracks = addPlain (*store, 200);
    makeModel (std::move (store));

    SidebarList big (*model);
    juce::Viewport viewport;
    viewport.setBounds (0, 0, 260, 360);
    viewport.setViewedComponent (&big, false);
    big.setSize (252, 360);
    big.rebuild();

    EXPECT_EQ (big.getTotalHeight(), 200 * 36);
    // The view holds 360 / 36 = 10 rows, so the limit is 3 * 10 + 2 = 32 of the 200. Below, with
    // rows on both sides of the view, it is 4 * 10 + 2 = 42.
    EXPECT_LE (big.getNumRows(), 3 * 360 / 36 + 2) << "a screenful and one more below";
    ASSERT_NE (big.rowFor (tracks[0].id), nullptr);
    EXPECT_EQ (big.rowFor (tracks[150].id), nullptr);

    // Scrolling alone has to make and drop rows, as no rebuild() follows. The position 5400 is
    // under the largest one possible, 7200 - 360 = 6840, so the viewport does not clamp it.
    viewport.setViewPosition (0, 150 * 36);
    auto* far = big.rowFor (tracks[150].id);
    ASSERT_NE (far, nullptr) << "made as it comes into view";
    EXPECT_EQ (far->getBounds(), juce::Rectangle<int> (0, 150 * 36, 252, 36));
    EXPECT_EQ (big.rowFor (tracks[0].id), nullptr) << "gone once far out of view";
    EXPECT_LE (big.getNumRows(), 4 * 360 / 36 + 2);

    // A row whose press is not over outlives its leaving the view.
    const juce::Point<float> at (40.0f, 18.0f);
    far->mouseDown (eventAt (*far, at, at));
    viewport.setViewPosition (0, 0);
    // The row is about 150 rows outside the view here. It must stay alive because the release is
    // still to be delivered to it, and that release then counts as an ordinary click.
    ASSERT_EQ (big.rowFor (tracks[150].id), far);
    far->mouseUp (eventAt (*far, at, at));
    EXPECT_EQ (model->currentTrackId, tracks[150].id);
}

TEST_F (SidebarListTest, theEmptyAreaClearsTheSelectionAndOffersSorting)
{
    makeList (3);
    model->selectedTrackIds = {plain[0].id};
    model->trackSelectionAnchor = plain[0].id;

    // Three rows end at 108, so y = 100 is still level with the last one and y = 300 is in the
    // empty area.
    const juce::Point<float> above (40.0f, 100.0f), below (40.0f, 300.0f);
    list->mouseUp (eventAt (*list, above, above));
    EXPECT_EQ (model->selectedTrackIds.size(), 1u) << "y above totalHeight";
    list->mouseUp (eventAt (*list, below, below.translated (0.0f, 5.0f)));
    EXPECT_EQ (model->selectedTrackIds.size(), 1u) << "the mouse moved";
    list->mouseUp (eventAt (*list, below, below, test::rightButton));
    EXPECT_EQ (model->selectedTrackIds.size(), 1u);
    list->mouseUp (eventAt (*list, below, below));
    EXPECT_TRUE (model->selectedTrackIds.empty());
    EXPECT_EQ (model->trackSelectionAnchor, plain[0].id) << "the anchor stays";

    auto menu = list->emptyAreaMenu();
    // The iterator keeps a reference to the menu, which therefore needs a variable of its own. It
    // stays on the top level, so the submenu gets a second iterator.
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Sort Library By");
    ASSERT_NE (items.getItem().subMenu, nullptr);
    EXPECT_FALSE (items.next());

    Labels keys;
    juce::PopupMenu::MenuItemIterator sub (*items.getItem().subMenu);
    // Copied out of the item so that it can run after the iteration and after the soloists are
    // set.
    std::function<void()> bySoloist;
    while (sub.next())
    {
        keys.push_back (sub.getItem().text);
        EXPECT_TRUE (sub.getItem().isEnabled);
        EXPECT_FALSE (sub.getItem().isTicked);
        if (sub.getItem().text == "Soloist")
            bySoloist = sub.getItem().action;
    }
    EXPECT_EQ (keys, (Labels{"Title", "Soloist", "Instrument", "Duration"}));

    // A, M and Z belong to T2, T3 and T1, an order that sorting by title could not produce.
    model->store->updateTrack (plain[0].id, [] (Track& t) { t.soloist = "Z"; });
    model->store->updateTrack (plain[1].id, [] (Track& t) { t.soloist = "A"; });
    model->store->updateTrack (plain[2].id, [] (Track& t) { t.soloist = "M"; });
    ASSERT_TRUE (bySoloist);
    bySoloist();
    EXPECT_EQ (libraryTitles(), (Labels{"T2", "T3", "T1"}));
}

TEST_F (SidebarListTest, anEmptyLibraryHasNoRowsAndFillsTheViewport)
{
    makeList (0);
    EXPECT_EQ (list->getNumRows(), 0);
    EXPECT_EQ (list->getTotalHeight(), 0);
    EXPECT_EQ (list->getHeight(), 400);
    // With a total height of 0, even a point this near the top belongs to the empty area.
    const juce::Point<float> at (40.0f, 10.0f);
    list->mouseUp (eventAt (*list, at, at));
    EXPECT_TRUE (model->selectedTrackIds.empty());
}
} // namespace tarnwick::test
