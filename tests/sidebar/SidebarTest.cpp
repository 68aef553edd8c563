/*
 * Each test builds a library and a Sidebar on one model, then checks bounds, row labels, texts or
 * rendered pixels. Control runs two ways. Changes made to the model show once refresh() is called,
 * while keys typed in the search field reach the model by posted messages, so those tests call
 * settle() to run the message loop first. build() has to come first in a test, because the fixture
 * creates no sidebar before it.
 */
#include "sidebar/Sidebar.h"
#include "sidebar/SidebarFixture.h"

namespace tarnwick::test
{
namespace
{
// The plain juce::String constructor is meant for ASCII, so text with an accent, a dash or an
// ellipsis goes through here.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** Thirty tracks as a musician's library holds them: a few groups, colours,
    notes, a missing file and blanks in the details. */
std::vector<TrackSpec> thirtyTracks()
{
    const char* titles[] = {"So What",
                            "Blue in Green",
                            "All Blues",
                            "Freddie Freeloader",
                            "Giant Steps",
                            "Naima",
                            "Moment's Notice",
                            "Cousin Mary",
                            "Donna Lee",
                            "Ornithology",
                            "Confirmation",
                            "Yardbird Suite",
                            "Autumn Leaves",
                            "Waltz for Debby",
                            "Peace Piece",
                            "Nardis",
                            "Four on Six",
                            "West Coast Blues",
                            "Road Song",
                            "Bumpin' on Sunset",
                            "St. Thomas",
                            "Oleo",
                            "Doxy",
                            "Airegin",
                            "Minor Swing",
                            "Nuages",
                            "Djangology",
                            "Blue Drag",
                            "A Night in Tunisia, live at the Open House Café in the late summer of 1957",
                            "Take Five"};
    const char* soloists[] = {"Miles Davis",    "John Coltrane", "Charlie Parker",  "Bill Evans",
                              "Wes Montgomery", "Sonny Rollins", "Django Reinhardt"};
    const char* instruments[] = {"Trumpet", "Tenor Sax", "Alto Sax", "Piano",
                                 "Guitar",  "Tenor Sax", "Guitar"};
    const int years[] = {1959, 1959, 1949, 1961, 1960, 1954, 1937};

    std::vector<TrackSpec> specs;
    for (int i = 0; i < 30; ++i)
    {
        // Four tracks in a row share a soloist, and the tables start again after seven entries:
        // track 5 gets entry 1, tracks 28 and 29 are back at entry 0.
        const auto who = i / 4 % 7;
        TrackSpec spec;
        spec.title = utf8 (titles[i]);
        // The blanks come at different steps: soloists are missing at 8, 17 and 26, instruments at
        // 4, 9, 14 and on, years at 2, 5, 8 and on. Track 8 so lacks both soloist and year.
        if (i % 9 != 8)
            spec.soloist = soloists[who];
        if (i % 5 != 4)
            spec.instrument = instruments[who];
        if (i % 3 != 2)
            spec.year = years[who];
        spec.duration = 95.0 + 37.0 * i;
        // Track 4 gets colour 1, track 8 gets 2, and so on up to 7 at track 28. Track 0 works out
        // as 0, like the tracks in between.
        spec.colour = i % 4 == 0 ? i / 4 % 9 : 0;
        spec.notes = i % 3 == 0 ? 2 : 0;
        spec.withMedia = i != 6;
        specs.push_back (spec);
    }
    return specs;
}
} // namespace

class SidebarFrame : public SidebarFixture
{
protected:
    void build (const std::vector<TrackSpec>& specs, int withRecordRow = 1)
    {
        auto store = makeStore();
        // Tracks go in while the store is still held here, because it is moved into the model
        // next. The copies in tracks give the tests their ids in the order added.
        for (const auto& spec : specs)
            tracks.push_back (add (*store, spec));
        makeModel (std::move (store));
        sidebar = std::make_unique<Sidebar> (*model, withRecordRow);
        sidebar->setSize (260, 700);
    }

    void TearDown() override
    {
        // The sidebar was built on *model, so it goes before the base class tears down.
        sidebar.reset();
        SidebarFixture::TearDown();
    }

    /** Lets the text field's posted notifications arrive, then refreshes as the
        main component would after the model's change message. */
    void settle()
    {
        // The loop runs before the refresh, so that typed text is in the model by the time the
        // sidebar is brought up to date.
        runMessageLoop (30);
        sidebar->refresh();
    }

    std::vector<Track> tracks;
    std::unique_ptr<Sidebar> sidebar;
};

TEST_F (SidebarFrame, layoutToThePixel)
{
    build ({{"One"}});
    using R = juce::Rectangle<int>;

    EXPECT_EQ (sidebar->getSearchField().getBounds(), R (32, 11, 217, 22));
    EXPECT_FALSE (sidebar->getClearButton().isVisible());
    EXPECT_EQ (sidebar->getViewport().getBounds(), R (1, 44, 258, 464));
    // The bottom block is stacked with gaps of 10: the dropzone ends at 577, the record row runs
    // from 587 to 627, the link field from 637 to 665, and the sort row starts at 675.
    EXPECT_EQ (sidebar->getDropzone().getBounds(), R (11, 519, 238, 58));
    EXPECT_EQ (sidebar->getRecordRow()->getBounds(), R (11, 587, 238, 40));
    EXPECT_EQ (sidebar->getLinkField().getBounds(), R (11, 637, 238, 28));
    EXPECT_EQ (sidebar->getSortButton().getBounds(), R (11, 675, 16, 16));
    EXPECT_EQ (sidebar->getReadingLabel().getBounds(), R (33, 675, 156, 16));
    EXPECT_EQ (sidebar->getCountLabel().getBounds(), R (189, 675, 60, 16));
    EXPECT_EQ (sidebar->getList().getBounds(), R (0, 0, 258, 464));

    // A search text brings up the clear button, 14 pixels wide. The field shrinks from 217 to 203
    // to make room, and the right edge stays at 249.
    model->setTrackSearchText ("One");
    model->showInfoMessage ("A notice");
    sidebar->refresh();
    EXPECT_EQ (sidebar->getClearButton().getBounds(), R (235, 11, 14, 22));
    EXPECT_EQ (sidebar->getSearchField().getBounds(), R (32, 11, 203, 22));
    EXPECT_EQ (sidebar->getViewport().getBounds(), R (1, 44, 258, 431)) << "the notice takes 33 pixels";

    // This sidebar shares the model, so the notice takes its 33 pixels here too. Leaving out the
    // record row frees its 40 pixels and a gap of 10: the list's 464 becomes 514, and the dropzone
    // moves from 519 to 569.
    Sidebar without (*model, 0);
    without.setSize (260, 700);
    EXPECT_EQ (without.getRecordRow(), nullptr);
    EXPECT_EQ (without.getViewport().getBounds(), R (1, 44, 258, 514 - 33));
    EXPECT_EQ (without.getDropzone().getBounds(), R (11, 569, 238, 58));
    EXPECT_EQ (without.getLinkField().getBounds(), R (11, 637, 238, 28));
    EXPECT_EQ (without.getSortButton().getBounds(), R (11, 675, 16, 16));
}

TEST_F (SidebarFrame, aShortSidebarGivesUpTheListThenTheBottomBlockWithoutNegativeSizes)
{
    build ({{"One"}, {"Two"}});
    using R = juce::Rectangle<int>;

    sidebar->setSize (260, 200);
    EXPECT_EQ (sidebar->getSearchField().getBounds(), R (32, 11, 217, 22)) << "the header stays";
    EXPECT_EQ (sidebar->getViewport().getHeight(), 0);
    EXPECT_EQ (sidebar->getDropzone().getBounds(), R (11, 54, 238, 58));
    EXPECT_EQ (sidebar->getRecordRow()->getBounds(), R (11, 122, 238, 40));
    // At its full 28 pixels the field would end at 200; it is cut to 27 to stay inside the
    // one-pixel edge, which leaves nothing for the sort button.
    EXPECT_EQ (sidebar->getLinkField().getBounds(), R (11, 172, 238, 27));
    EXPECT_EQ (sidebar->getSortButton().getHeight(), 0);

    // These sizes are smaller than the fixed parts in height, width or both, where plain
    // subtraction would go below zero. Rendering runs the painting code at each size too.
    for (const auto& [w, h] : {std::pair (260, 60), std::pair (30, 30), std::pair (0, 0), std::pair (5, 400)})
    {
        sidebar->setSize (w, h);
        for (auto* child : sidebar->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << w << "x" << h;
            EXPECT_GE (child->getHeight(), 0) << w << "x" << h;
        }
        render (*sidebar, w, h);
    }
}

TEST_F (SidebarFrame, theListNarrowsForTheScrollBarWhenItsRowsDoNotFit)
{
    build (thirtyTracks());
    // Thirty rows of 36 make 1080 pixels against a viewport of 464, so the list gives up 8 of its
    // 258 pixels of width and the rows follow.
    EXPECT_EQ (sidebar->getList().getTotalHeight(), 30 * 36);
    EXPECT_EQ (sidebar->getList().getBounds(), juce::Rectangle<int> (0, 0, 250, 30 * 36));
    EXPECT_EQ (sidebar->getList().rowFor (tracks[0].id)->getWidth(), 250);

    // Everything but the list takes 236 pixels (700 - 464). At a height of 1380 the viewport has
    // 1144, the 1080 pixels of rows fit, and the full width comes back.
    sidebar->setSize (260, 30 * 36 + 300);
    EXPECT_EQ (sidebar->getList().getWidth(), 258);
}

TEST_F (SidebarFrame, searchFiltersAtEveryKeystrokeAndEscapeClearsIt)
{
    build ({{"So What"}, {"Solar"}, {"Nardis"}});
    auto& field = sidebar->getSearchField();
    auto& list = sidebar->getList();

    // Case is ignored and a match may stand anywhere in the title: "s" finds Nardis by its last
    // letter, "so" drops it, and "sol" leaves only Solar.
    field.keyPressed (juce::KeyPress ('s', 0, 's'));
    settle();
    EXPECT_EQ (model->trackSearchText, "s");
    EXPECT_EQ (rowLabels (list), (std::vector<juce::String>{"So What", "Solar", "Nardis"}));
    EXPECT_TRUE (sidebar->getClearButton().isVisible());

    field.keyPressed (juce::KeyPress ('o', 0, 'o'));
    settle();
    EXPECT_EQ (rowLabels (list), (std::vector<juce::String>{"So What", "Solar"}));

    field.keyPressed (juce::KeyPress ('l', 0, 'l'));
    settle();
    EXPECT_EQ (rowLabels (list), (std::vector<juce::String>{"Solar"}));

    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ (field.getText(), "sol") << "Return only leaves the field";

    field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    settle();
    EXPECT_EQ (field.getText(), "");
    EXPECT_EQ (model->trackSearchText, "");
    EXPECT_EQ (list.getNumRows(), 3);
    EXPECT_FALSE (sidebar->getClearButton().isVisible());

    field.keyPressed (juce::KeyPress ('x', 0, 'x'));
    settle();
    ASSERT_TRUE (sidebar->getClearButton().isVisible());
    test::click (sidebar->getClearButton(), {5, 5}, {5, 5});
    settle();
    EXPECT_EQ (model->trackSearchText, "");
    EXPECT_EQ (field.getText(), "");

    // The model's filter reaches the field without a change message of its own.
    model->trackSearchText = "Nar";
    flushChanges();
    sidebar->refresh();
    EXPECT_EQ (field.getText(), "Nar");
    // Gives a notification posted by the field time to arrive. No change afterwards means that
    // filling the field from the model does not echo back as a new search.
    runMessageLoop (30);
    EXPECT_EQ (flushChanges(), 0);
}

TEST_F (SidebarFrame, typingNotYetInTheModelSurvivesARefreshForSomethingElse)
{
    build ({{"So What"}, {"Solar"}});
    auto& field = sidebar->getSearchField();
    field.keyPressed (juce::KeyPress ('s', 0, 's'));
    settle();
    ASSERT_EQ (model->trackSearchText, "s");

    // The next key is in the field, its message to the model still on the
    // way, when another change (a save, a job) refreshes the sidebar.
    field.keyPressed (juce::KeyPress ('o', 0, 'o'));
    // No message loop has run since the key, so the field holds "so" while the model still has
    // "s". A refresh that copied the model's text whenever the two differ would lose the letter.
    sidebar->refresh();
    EXPECT_EQ (field.getText(), "so") << "the key was undone";
    settle();
    EXPECT_EQ (model->trackSearchText, "so");

    // A search changed elsewhere still reaches the field.
    model->setTrackSearchText ("Nar");
    settle();
    EXPECT_EQ (field.getText(), "Nar");
}

TEST_F (SidebarFrame, anEmptyLibraryOrAFruitlessSearchShowsTheHint)
{
    build ({});
    SchemeRestorer restore;
    // Finds the glyph at the top of a 60-pixel block centred in the viewport. With a viewport of
    // (1, 44, 258, 464) the block starts at y = 246 and the glyph's box is (120, 247, 20, 20).
    const auto glyphBox = [this]
    {
        const auto v = sidebar->getViewport().getBounds();
        const auto l = v.getY() + (v.getHeight() - 60) / 2;
        return juce::Rectangle<int> (v.getX() + (v.getWidth() - 20) / 2, l + 1, 20, 20);
    };

    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        EXPECT_TRUE (sidebar->showsEmptyHint());
        EXPECT_EQ (sidebar->getCountLabel().getText(), "0 files");
        auto image = render (*sidebar, 260, 700);
        saveArtefact (image, "sidebar-empty");
        EXPECT_LT (closestDistance (image, glyphBox(), Theme::mutedInk()), 40) << "the Import glyph";
        EXPECT_LT (closestDistance (image, glyphBox().translated (0, 30).withHeight (30).expanded (60, 0),
                                    Theme::mutedInk()),
                   40)
            << "the two lines below it";
    }

    // The track goes straight into the document of the living model, so the same sidebar is seen
    // going from empty to filled.
    model->store->updateDocument (
        [] (LibraryDocument& d)
        { d.tracks.push_back (Track (juce::Uuid(), "a.wav", "Nardis", {}, {}, {}, 60.0)); });
    sidebar->refresh();
    EXPECT_FALSE (sidebar->showsEmptyHint());
    EXPECT_EQ (sidebar->getCountLabel().getText(), "1 file");

    model->setTrackSearchText ("zzz");
    sidebar->refresh();
    EXPECT_TRUE (sidebar->showsEmptyHint());
    saveArtefact (render (*sidebar, 260, 700), "sidebar-nothing-matches");

    model->setTrackSearchText ("   ");
    sidebar->refresh();
    EXPECT_FALSE (sidebar->showsEmptyHint()) << "blanks list everything";

    model->setTrackSearchText ({});
    // The only track sits in the only group, so folding it hides the track although the library
    // has one and no search is set.
    model->store->createGroup ("Folded", {model->store->document().tracks.front().id});
    model->store->updateGroup (model->store->document().groups.front().id,
                               [] (ItemGroup& g) { g.collapsed = true; });
    sidebar->refresh();
    EXPECT_FALSE (sidebar->showsEmptyHint()) << "a folded group hides tracks, it does not empty the library";
}

TEST_F (SidebarFrame, noticesReadingAndTheFileCountFollowTheModel)
{
    build ({{"One"}, {"Two"}});
    EXPECT_EQ (sidebar->getCountLabel().getText(), "2 files");
    EXPECT_FALSE (sidebar->getReadingLabel().isVisible());
    EXPECT_EQ (sidebar->getReadingLabel().getText(), utf8 ("Reading\xe2\x80\xa6"));

    model->busy = true;
    model->showInfoMessage ("Couldn't copy 2 files into the library.");
    sidebar->refresh();
    EXPECT_TRUE (sidebar->getReadingLabel().isVisible());
    EXPECT_EQ (sidebar->getNotice(), "Couldn't copy 2 files into the library.");

    SchemeRestorer restore;
    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        auto image = render (*sidebar, 260, 700);
        saveArtefact (image, "sidebar-notice");
        const auto h = 700 - 190 - 33;
        EXPECT_TRUE (near (image.getPixelAt (100, h), Theme::border())) << "the notice's line";
        EXPECT_LT (closestDistance (image, {11, h + 11, 12, 12}, Theme::mutedInk()), 40)
            << "the warning glyph";
        EXPECT_GT (pixelsUnlike (image, {29, h + 1, 200, 31}, Theme::window()), 0) << "its text";
        EXPECT_TRUE (near (image.getPixelAt (100, 700 - 191), Theme::border())) << "the bottom block's line";
    }

    // An ordinary notice goes away by itself while the message loop runs. The checks below need it
    // gone, so a timeout ends the test here.
    ASSERT_TRUE (runUntil ([this] { return !model->infoMessage.has_value(); }));
    model->busy = false;
    sidebar->refresh();
    EXPECT_EQ (sidebar->getNotice(), "");
    EXPECT_FALSE (sidebar->getReadingLabel().isVisible());
    EXPECT_EQ (sidebar->getViewport().getHeight(), 464);
}

TEST_F (SidebarFrame, aClickOnTheNoticeDismissesEvenALastingOne)
{
    build ({{"One"}});
    // An ordinary notice could run out and look dismissed; with a lasting one, the click has to be
    // what clears it.
    model->showLastingInfoMessage ("The library file could not be read.");
    sidebar->refresh();
    ASSERT_EQ (sidebar->getNotice(), "The library file could not be read.");

    // This gives 493, below the list's end at 475 and above the dropzone at 519. The first click,
    // at 453, still falls on the list.
    const auto y = (float)(700 - 190 - 33 + 16);
    click (*sidebar, {100.0f, y - 40.0f}, {100.0f, y - 40.0f});
    EXPECT_TRUE (model->infoMessage.has_value()) << "a click above it is no click on it";

    click (*sidebar, {100.0f, y}, {100.0f, y});
    EXPECT_FALSE (model->infoMessage.has_value());
    sidebar->refresh();
    EXPECT_EQ (sidebar->getNotice(), "");
}

TEST_F (SidebarFrame, theSortButtonsMenuSortsTheLibrary)
{
    // The fifth value is the duration. The order added (B, C, A), by duration (C, A, B) and by
    // title (A, B, C) all differ, so neither sort can pass by doing nothing.
    build ({{"B", {}, {}, {}, 30.0}, {"C", {}, {}, {}, 10.0}, {"A", {}, {}, {}, 20.0}});
    EXPECT_EQ (sidebar->getSortButton().getTooltip(),
               utf8 ("Sort the library \xe2\x80\x94 rewrites the order, which you can then drag"));
    EXPECT_EQ (sidebar->getDropzone().getTooltip(), "Add audio files (Ctrl+O)");

    // The menu is never opened: its items are read and their actions called directly, which needs
    // no popup window.
    auto menu = sidebar->sortMenu();
    std::vector<juce::String> keys;
    std::map<juce::String, std::function<void()>> actions;
    juce::PopupMenu::MenuItemIterator items (menu);
    while (items.next())
    {
        keys.push_back (items.getItem().text);
        actions[items.getItem().text] = items.getItem().action;
    }
    EXPECT_EQ (keys, (std::vector<juce::String>{"Title", "Soloist", "Instrument", "Duration"}));

    // Looking up a label the menu lacks would add an empty function to the map, and calling that
    // throws.
    actions["Duration"]();
    sidebar->refresh();
    EXPECT_EQ (rowLabels (sidebar->getList()), (std::vector<juce::String>{"C", "A", "B"}));
    actions["Title"]();
    sidebar->refresh();
    EXPECT_EQ (rowLabels (sidebar->getList()), (std::vector<juce::String>{"A", "B", "C"}));
}

TEST_F (SidebarFrame, theDropzoneLightsUpUnderThePointer)
{
    build ({});
    auto& zone = sidebar->getDropzone();
    SchemeRestorer restore;

    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        auto rest = render (zone, 238, 58);
        EXPECT_TRUE (near (rest.getPixelAt (30, 29), Theme::window())) << "no fill at rest";
        // A dashed line has gaps, so a strip ten pixels tall on the left edge is searched instead
        // of one pixel.
        EXPECT_LT (closestDistance (rest, {0, 20, 1, 10}, Theme::border()), 30) << "dashed outline";

        zone.mouseEnter (mouseAt (zone, 5.0f, 5.0f, {}));
        auto hovered = render (zone, 238, 58);
        EXPECT_TRUE (near (hovered.getPixelAt (30, 29), Theme::surfaceHover()));
        EXPECT_LT (closestDistance (hovered, {60, 25, 120, 13}, Theme::ink()), 40)
            << "Drop a file here, in ink";
        // The exit point is outside the zone, 80 against a height of 58. Without this call the
        // dark pass would start hovered and fail its check at rest.
        zone.mouseExit (mouseAt (zone, 5.0f, 80.0f, {}));
    }
}

TEST_F (SidebarFrame, thirtyTracksInBothSchemes)
{
    build (thirtyTracks());
    const auto byTitle = [this] (const juce::String& title) { return trackId (sidebar->getList(), title); };
    group ("Kind of Blue", {tracks[0], tracks[1], tracks[2], tracks[3]});
    group ("Coltrane", {tracks[4], tracks[5], tracks[6], tracks[7]}, true);
    model->store->updateGroup (model->store->document().groups.front().id,
                               [] (ItemGroup& g) { g.colorLabel = 6; });
    // byTitle() looks ids up through the list, so the groups are brought in first; the second
    // refresh then shows the current and selected tracks.
    sidebar->refresh();
    model->currentTrackId = byTitle ("Blue in Green");
    model->selectedTrackIds = {byTitle ("Blue in Green"), byTitle ("All Blues"), byTitle ("Donna Lee")};
    sidebar->refresh();

    SchemeRestorer restore;
    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        sidebar->applyTheme();
        auto image = render (*sidebar, 280, 900);
        saveArtefact (image, "sidebar-30-tracks");
        EXPECT_TRUE (near (image.getPixelAt (0, 450), Theme::border())) << "the card's outline";
        EXPECT_LT (closestDistance (image, {15, 16, 11, 11}, Theme::mutedInk()), 40) << "the search glyph";
        EXPECT_TRUE (near (image.getPixelAt (100, 43), Theme::border())) << "the header line";
    }

    // Only titles match here: the group named Kind of Blue does not bring in its So What or
    // Freddie Freeloader.
    model->setTrackSearchText ("blue");
    sidebar->refresh();
    saveArtefact (render (*sidebar, 280, 900), "sidebar-30-tracks-search");
    EXPECT_EQ (rowLabels (sidebar->getList()),
               (std::vector<juce::String>{"Blue in Green", "All Blues", "West Coast Blues", "Blue Drag"}));
}
} // namespace tarnwick::test
