/*
 * Checks single track rows and group headers: how their parts are laid out, what they paint in
 * both colour schemes, and what their context menus do. Rows are obtained from a real SidebarList,
 * so a change to groups needs a rebuild() before the row shows it. Painting is tested by rendering
 * a row to an image and comparing pixels with theme colours. Menus are never opened; their items
 * are flattened into plain lines, whose actions are then run directly, and the effect is read from
 * the model, its prompts or the store.
 */
#include "platform/DesktopLaunch.h"
#include "sidebar/SidebarFixture.h"
#include "support/FakePrograms.h"

namespace tarnwick::test
{
namespace
{
// The plain const char* constructor of juce::String is meant for ASCII, so literals with escaped
// UTF-8 bytes go through here.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// What the tests need of a menu item, copied so that it can be used after the iteration. The
// component is the exception: it is a bare pointer that the menu keeps alive, so the menu has to
// outlive these lines.
struct MenuLine
{
    juce::String text;
    bool enabled = true;
    bool custom = false;
    bool separator = false;
    std::function<void()> action;
    juce::PopupMenu::CustomComponent* component = nullptr;
};

// Takes the menu by non-const reference, which keeps a temporary from being passed in; the caller
// holds the menu in a variable and the component pointers stay valid.
std::vector<MenuLine> linesOf (juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    juce::PopupMenu::MenuItemIterator items (menu);
    while (items.next())
    {
        auto& item = items.getItem();
        lines.push_back ({item.text, item.isEnabled, item.customComponent != nullptr, item.isSeparator,
                          item.action, item.customComponent.get()});
    }
    return lines;
}

std::vector<juce::String> textsOf (const std::vector<MenuLine>& lines)
{
    std::vector<juce::String> texts;
    for (const auto& line : lines)
        texts.push_back (line.custom ? "[swatches]" : line.separator ? "---" : line.text);
    return texts;
}

// Runs the first item that has this text and an action. A missing item is reported as a failure
// but does not end the test, so the checks after it still run.
void run (const std::vector<MenuLine>& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.text == text && line.action)
        {
            line.action();
            return;
        }
    ADD_FAILURE() << "no item " << text;
}

/** Clicks the swatch of a colour label in the menu's swatch row. */
void pickSwatch (const std::vector<MenuLine>& lines, int label)
{
    for (const auto& line : lines)
        if (line.component != nullptr)
        {
            // A menu that is not on screen has not laid its component out, so the size is set here
            // before the click.
            line.component->setSize (218, 26);
            // The swatches are 22 pixels apart and start at 10, and the click goes 4 pixels in.
            // Label 3 is hit at x = 10 + 66 + 4 = 80.
            line.component->mouseUp (mouseAt (*line.component, 10.0f + 22.0f * (float)label + 4.0f, 10.0f));
            return;
        }
    ADD_FAILURE() << "no swatch row";
}
} // namespace

// Builds a list from track descriptions and finds rows by the position of their description, which
// does not change when groups reorder the rows.
class SidebarRows : public SidebarFixture
{
protected:
    /** A row of the list the test's library builds, 260 wide. */
    void build (std::vector<TrackSpec> specs)
    {
        // The tracks are stored and their copies kept before the store is moved into the model.
        // The copies give the ids; edited values come from the store.
        auto store = makeStore();
        for (const auto& spec : specs)
            tracks.push_back (add (*store, spec));
        makeModel (std::move (store));
        // The look for missing media that the window makes after its first frame.
        model->rescanMissingMedia();
        list = std::make_unique<SidebarList> (*model);
        list->setSize (260, 600);
        list->rebuild();
    }

    SidebarRow& row (int index)
    {
        // The track must have a row in the list, since a null result would be dereferenced. A
        // reference cast throws on a row of another type instead of returning null.
        return dynamic_cast<SidebarRow&> (*list->rowFor (tracks[(size_t)index].id));
    }

    void TearDown() override
    {
        // The list was built on the model and goes before it.
        list.reset();
        SidebarFixture::TearDown();
    }

    std::vector<Track> tracks;
    std::unique_ptr<SidebarList> list;
};

TEST_F (SidebarRows, theDetailsLineJoinsWhatIsKnownOrShowsADash)
{
    struct Case
    {
        const char* soloist;
        const char* instrument;
        std::optional<int> year;
        const char* expected;
    };
    // The separator appears only between parts that are known, and the dash only when there is
    // none. The last case tells a year of 0 from no year: being set is what counts, not the value.
    const Case cases[] = {
        {"", "", std::nullopt, "\xe2\x80\x94"},
        {"A", "", 1959, "A \xc2\xb7 1959"},
        {"Miles Davis", "Trumpet", 1959, "Miles Davis \xc2\xb7 Trumpet \xc2\xb7 1959"},
        {"", "Tenor", std::nullopt, "Tenor"},
        {"", "", 0, "0"},
    };
    for (const auto& c : cases)
    {
        Track track;
        track.soloist = c.soloist;
        track.instrument = c.instrument;
        track.year = c.year;
        EXPECT_EQ (SidebarRow::detailsText (track), utf8 (c.expected));
    }
}

TEST_F (SidebarRows, partsAreLaidOutFromTheRightWithTheTitleCutBeforeTheTagAndMark)
{
    build ({{"Short"},
            {"A very long title that cannot possibly fit into the sidebar at all",
             {},
             {},
             {},
             200.0,
             0,
             2,
             false},
            {"Grouped", {}, {}, {}, 65.0, 0, 1}});
    // Grouping changes only the store, so the row learns of its indent through the rebuild below.
    group ("G", {tracks[2]});
    list->rebuild();

    const auto shortLayout = row (0).layoutFor (260, false, false);
    const auto durationWidth = (int)Theme::font (10, 0).getStringWidthFloat ("3:00") + 2;
    // The content keeps 10 pixels free on both sides, so the duration ends at 260 - 10 = 250. The
    // details get the remaining 240 less the duration and a gap of 4.
    EXPECT_EQ (shortLayout.duration, juce::Rectangle<int> (250 - durationWidth, 5, durationWidth, 26));
    EXPECT_EQ (shortLayout.title.getPosition(), juce::Point<int> (10, 5));
    EXPECT_EQ (shortLayout.title.getHeight(), 13);
    EXPECT_EQ (shortLayout.details, juce::Rectangle<int> (10, 19, 240 - durationWidth - 4, 12));
    EXPECT_FALSE (shortLayout.notesTag.has_value());
    EXPECT_FALSE (shortLayout.missingMark.has_value());

    // If the duration were 24 wide, avail would be 212 and the title 212 - 17 - 13 = 182. The tag
    // would start at 10 + 212 - 30 + 5 = 197 and the mark at 214, so that its 8 pixels end at 222,
    // exactly where the available width does.
    const auto avail = 240 - durationWidth - 4;
    const auto longLayout = row (1).layoutFor (260, false, true);
    EXPECT_EQ (longLayout.title.getWidth(), avail - 17 - 13) << "room kept for the tag and the mark";
    ASSERT_TRUE (longLayout.notesTag.has_value());
    EXPECT_EQ (*longLayout.notesTag, juce::Point<int> (10 + avail - 30 + 5, 5));
    ASSERT_TRUE (longLayout.missingMark.has_value());
    EXPECT_EQ (*longLayout.missingMark, juce::Rectangle<int> (10 + avail - 30 + 22, 5, 8, 13));

    // The usual 10 pixels and 12 more for being in a group.
    EXPECT_EQ (row (2).layoutFor (260, false, false).title.getX(), 22) << "indented under its header";

    // Narrow rows give up their parts without negative sizes.
    for (const auto width : {0, 5, 30, 45})
    {
        // Padding and duration alone exceed the smaller widths, which would make a plain
        // subtraction negative. The mark is still present then, possibly with no width, so reading
        // it through the optional is valid.
        const auto narrow = row (1).layoutFor (width, true, true);
        EXPECT_GE (narrow.title.getWidth(), 0) << width;
        EXPECT_GE (narrow.duration.getWidth(), 0) << width;
        EXPECT_GE (narrow.missingMark->getWidth(), 0) << width;
    }
}

TEST_F (SidebarRows, paintShowsStateStripTitleTagMissingMarkAndDetails)
{
    build ({{"Plain", "Bird", "Alto", 1945, 200.0, 4, 0},
            {"Current with a title far too long to be shown whole in the row", {}, {}, {}, 75.0, 0, 3, false},
            {"Selected"},
            {"Hovered"}});
    // One state for one row: the second is current, the third selected, the fourth hovered, and
    // the first has none. No rebuild() follows, so the rows must take the state from the model
    // when they paint.
    model->selectedTrackIds = {tracks[2].id};
    model->currentTrackId = tracks[1].id;
    row (3).mouseEnter (mouseAt (row (3), 5.0f, 5.0f, {}));

    SchemeRestorer restore;
    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        saveArtefact (render (*list, 260, 4 * 36), "sidebar-rows");

        auto plain = render (row (0), 260, 36);
        // Points at x = 3 lie in the strip, and y = 2 is above the title, which starts at 5, so
        // the pixel there shows the bare background.
        EXPECT_TRUE (near (plain.getPixelAt (3, 18), *Theme::paletteColour (4))) << "colour strip";
        EXPECT_TRUE (near (plain.getPixelAt (120, 2), Theme::surface()));
        // The last of the 36 pixel lines. The border colour is laid over the surface at 0x73,
        // which is 115 of 255 or about 45 percent.
        EXPECT_TRUE (near (plain.getPixelAt (120, 35),
                           Theme::surface().overlaidWith (Theme::border().withAlpha ((juce::uint8)0x73))))
            << "separator";
        // Smoothed text may not reach its full colour in any pixel, so the nearest pixel in the
        // area is measured against a tolerance.
        EXPECT_LT (closestDistance (plain, {10, 19, 60, 12}, Theme::mutedInk()), 40)
            << "details in muted ink";

        auto current = render (row (1), 260, 36);
        EXPECT_TRUE (near (current.getPixelAt (120, 2), Theme::surfaceActive()));
        const auto layout = row (1).layoutFor (260, true, true);
        EXPECT_LT (closestDistance (current, layout.duration, Theme::ink()), 40) << "duration in ink";
        EXPECT_LT (closestDistance (current, *layout.missingMark, Theme::fillInk()), 60) << "the !";
        EXPECT_GT (
            pixelsUnlike (current, {layout.notesTag->x, layout.notesTag->y, 12, 12}, Theme::surfaceActive()),
            20)
            << "the notes tag";
        // The tag starts 5 pixels after the title's right edge. The three columns looked at lie
        // inside that space and must hold nothing but background.
        const auto gap = juce::Rectangle<int> (layout.title.getRight() + 1, 5, 3, 13);
        EXPECT_EQ (pixelsUnlike (current, gap, Theme::surfaceActive()), 0)
            << "the title stops before the tag";
        // Only the last 14 pixels of the title are looked at, where a title cut without an
        // ellipsis could leave a blank.
        EXPECT_GT (pixelsUnlike (current, layout.title.withTrimmedLeft (layout.title.getWidth() - 14),
                                 Theme::surfaceActive()),
                   0)
            << "the ellipsis at the title's end";

        auto selected = render (row (2), 260, 36);
        EXPECT_TRUE (
            near (selected.getPixelAt (120, 2),
                  Theme::surface().overlaidWith (Theme::surfaceActive().withAlpha ((juce::uint8)0x73))));

        auto hovered = render (row (3), 260, 36);
        EXPECT_TRUE (near (hovered.getPixelAt (120, 2), Theme::surfaceHover()));
        // This track has no details, so anything drawn in that line is the dash.
        EXPECT_GT (pixelsUnlike (hovered, {10, 19, 30, 12}, Theme::surfaceHover()), 0) << "the dash";
    }
}

TEST_F (SidebarRows, theTrackMenuActsOnTheSelectionWhenTheRowIsInIt)
{
    build ({{"One", {}, {}, {}, 60.0, 2},
            {"Two", {}, {}, {}, 60.0, 5},
            {"Three"},
            {"Four", {}, {}, {}, 60.0, 6}});
    model->selectedTrackIds = {tracks[0].id, tracks[1].id, tracks[2].id};

    // A row outside the selection acts alone.
    auto menu = row (3).contextMenu();
    // The items carry no count, unlike those of a row in the selection, because this menu stands
    // for one track.
    auto lines = linesOf (menu);
    EXPECT_EQ (textsOf (lines),
               (std::vector<juce::String>{"[swatches]", "---", "New Group from Selection", "---",
                                          utf8 ("Edit Info\xe2\x80\xa6"), "Show Copy in File Manager", "---",
                                          utf8 ("Delete\xe2\x80\xa6")}));
    for (const auto& line : lines)
        EXPECT_TRUE (line.enabled) << line.text;
    pickSwatch (lines, 6);
    EXPECT_EQ (storedTrack (tracks[3].id).colorLabel, 0)
        << "its own colour was current: picking it clears it";
    run (lines, utf8 ("Delete\xe2\x80\xa6"));
    // The item deletes nothing by itself. It only fills the prompt with the ids, and the reset
    // below keeps a later check from seeing an old one.
    ASSERT_TRUE (model->deleteTracksPrompt.has_value());
    EXPECT_EQ (*model->deleteTracksPrompt, (std::set<juce::Uuid>{tracks[3].id}));
    model->deleteTracksPrompt.reset();

    // A row of the selection acts on all three.
    auto selectedMenu = row (1).contextMenu();
    // These lines now belong to the second menu, which stays in its own variable while its
    // swatches are used.
    lines = linesOf (selectedMenu);
    EXPECT_EQ (textsOf (lines)[2], "New Group from Selection (3)");
    EXPECT_EQ (textsOf (lines).back(), utf8 ("Delete 3 Tracks\xe2\x80\xa6"));
    // The clicked row has colour 5 already, and alone it would have lost it. With three tracks
    // there is no current colour to clear, so 5 is set on all of them, over the earlier 2, 5 and
    // none.
    pickSwatch (lines, 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (storedTrack (tracks[(size_t)i].id).colorLabel, 5) << "no colour was current for three";
    EXPECT_EQ (storedTrack (tracks[3].id).colorLabel, 0);

    run (lines, "New Group from Selection (3)");
    ASSERT_TRUE (model->trackGroupNamePrompt.has_value());
    // No group id means that the prompt is for a new group and not for renaming one.
    EXPECT_FALSE (model->trackGroupNamePrompt->groupId.has_value());
    EXPECT_EQ (model->trackGroupNamePrompt->name, "Group 1");
    model->trackGroupNamePrompt.reset();

    run (lines, utf8 ("Edit Info\xe2\x80\xa6"));
    ASSERT_TRUE (model->trackInfoPrompt.has_value());
    EXPECT_EQ (model->trackInfoPrompt->trackId, tracks[1].id) << "the row's own track";
}

TEST_F (SidebarRows, showingTheCopyAsksTheFileManagerForTheTracksMediaFile)
{
    build ({{"Blue in Green"}});
    FakePrograms fakes;
    // The fake has to be in place before the menu action looks for the program. It records its
    // arguments, which are read back below.
    fakes.makeFake ("gdbus", 0);

    auto menu = row (0).contextMenu();
    run (linesOf (menu), "Show Copy in File Manager");

    const auto arguments = fakes.argumentsOf ("gdbus");
    // Empty if the program was never started, so this must hold before the arguments are read.
    ASSERT_TRUE (arguments.has_value());
    ASSERT_EQ (arguments->size(), 10);
    // The ninth argument is a list of URIs in the text form that gdbus reads, here with a single
    // entry.
    EXPECT_EQ ((*arguments)[8], "['" + platform::fileUri (media ("Blue in Green.wav")) + "']");
}

TEST_F (SidebarRows, aGroupedTrackOffersToLeaveItsGroup)
{
    build ({{"One"}, {"Two"}});
    const auto g = group ("Late Night", {tracks[0]});
    list->rebuild();

    auto menu = row (0).contextMenu();
    const auto lines = linesOf (menu);
    // A hex escape takes in any hex digits that follow it. The name starts with L, which is none;
    // one starting with B, for instance, would have to be split from the escape into a separate
    // literal.
    const auto item = utf8 ("Remove from \xe2\x80\x9cLate Night\xe2\x80\x9d");
    EXPECT_EQ (textsOf (lines)[3], item);
    run (lines, item);
    EXPECT_EQ (findGroup (g.id), nullptr) << "the group, left empty, goes";

    auto plainMenu = row (1).contextMenu();
    // The swatches, three separators and four commands, with no entry for leaving a group.
    EXPECT_EQ (linesOf (plainMenu).size(), 8u);
}

TEST_F (SidebarRows, headersShowFoldNameCountAndTooltip)
{
    build ({{"One"}, {"Two"}, {"Three"}});
    const auto single = group ("Single", {tracks[0]});
    // Collapsed, while the first group stays open, so the two headers show both chevrons and both
    // forms of the count.
    const auto pair = group ("A group with a name longer than the header", {tracks[1], tracks[2]}, true);
    list->rebuild();

    auto& one = dynamic_cast<GroupHeaderRow&> (*list->rowFor (single.id));
    auto& two = dynamic_cast<GroupHeaderRow&> (*list->rowFor (pair.id));
    EXPECT_EQ (one.getTooltip(), utf8 ("1 track \xc2\xb7 double-click to rename"));
    EXPECT_EQ (two.getTooltip(), utf8 ("2 tracks \xc2\xb7 double-click to rename"));

    SchemeRestorer restore;
    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        auto expanded = render (one, 260, 24);
        auto collapsed = render (two, 260, 24);
        // High enough for the open header, its one track and the collapsed header, whose two
        // tracks have no rows.
        saveArtefact (render (*list, 260, 24 + 36 + 24), "sidebar-headers");

        EXPECT_TRUE (near (expanded.getPixelAt (200, 3), Theme::window()));
        EXPECT_LT (closestDistance (expanded, {226, 0, 24, 24}, Theme::mutedInk()), 60) << "the count";
        EXPECT_LT (closestDistance (expanded, {26, 0, 40, 24}, Theme::ink()), 60) << "the name";

        // ChevronDown is wider than it is tall, ChevronRight taller than wide.
        const juce::Rectangle<int> chevron (10, 7, 10, 10);
        // Counts the columns of the 10 by 10 square that hold some ink, or the rows if byRow is
        // set. A shape 8 wide and 4 high gives 8 columns and 4 rows, so comparing the two counts
        // tells which way the chevron points.
        auto inkColumns = [&chevron] (const juce::Image& image, bool byRow)
        {
            int lines = 0;
            for (int a = 0; a < 10; ++a)
            {
                bool any = false;
                for (int b = 0; b < 10; ++b)
                {
                    const auto x = chevron.getX() + (byRow ? b : a);
                    const auto y = chevron.getY() + (byRow ? a : b);
                    any = any || !near (image.getPixelAt (x, y), Theme::window(), 24);
                }
                lines += any ? 1 : 0;
            }
            return lines;
        };
        EXPECT_GT (inkColumns (expanded, false), inkColumns (expanded, true)) << "ChevronDown";
        EXPECT_GT (inkColumns (collapsed, true), inkColumns (collapsed, false)) << "ChevronRight";

        two.mouseEnter (mouseAt (two, 5.0f, 5.0f, {}));
        EXPECT_TRUE (near (render (two, 260, 24).getPixelAt (200, 3), Theme::surfaceHover()));
        // The hover has to end before the next pass, which measures the chevron against the window
        // colour; a hovered background would count as ink throughout.
        two.mouseExit (mouseAt (two, 5.0f, 30.0f, {}));
    }
}

TEST_F (SidebarRows, theHeaderMenuRecoloursRenamesSelectsAndUngroups)
{
    build ({{"One"}, {"Two"}, {"Three"}});
    const auto g = group ("Pair", {tracks[0], tracks[1]});
    model->store->updateGroup (g.id, [] (ItemGroup& x) { x.colorLabel = 3; });
    list->rebuild();
    auto& header = dynamic_cast<GroupHeaderRow&> (*list->rowFor (g.id));

    auto menu = header.contextMenu();
    const auto lines = linesOf (menu);
    EXPECT_EQ (textsOf (lines),
               (std::vector<juce::String>{"[swatches]", "---", utf8 ("Rename Group\xe2\x80\xa6"),
                                          "Select Tracks", "---", "Ungroup"}));

    pickSwatch (lines, 7);
    EXPECT_EQ (findGroup (g.id)->colorLabel, 7);
    // The colour is 7 by now, yet picking 3 clears it. The menu keeps the colour it was opened
    // with, and picking that one means no colour.
    pickSwatch (lines, 3);
    EXPECT_EQ (findGroup (g.id)->colorLabel, 0) << "3 was current when the menu opened";

    run (lines, utf8 ("Rename Group\xe2\x80\xa6"));
    ASSERT_TRUE (model->trackGroupNamePrompt.has_value());
    EXPECT_EQ (model->trackGroupNamePrompt->groupId, g.id);
    model->trackGroupNamePrompt.reset();

    // Clears the changes left by the steps above, so that the count after the next action is its
    // own.
    flushChanges();
    run (lines, "Select Tracks");
    // Three does not belong to the group and stays unselected. Both ids arrive with one change,
    // not with one for each track.
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{tracks[0].id, tracks[1].id}));
    EXPECT_EQ (flushChanges(), 1);

    run (lines, "Ungroup");
    EXPECT_EQ (findGroup (g.id), nullptr);
    EXPECT_EQ (model->store->document().tracks.size(), 3u) << "its tracks stay";
}
} // namespace tarnwick::test
