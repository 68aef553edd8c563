/*
 * Tests the header row of a note group by sending it mouse events, running its menu actions and
 * painting it to an image, then reading the group back from the store. A click folds the group
 * only after a delay, so a test has to run the message loop before it looks at the result. The row
 * works on the fixture's model and is therefore built after it and deleted before it.
 */
#include "notes/NoteGroupHeaderRow.h"

#include "notes/NotesFixture.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
class NoteGroupHeaderRowTest : public NotesFixture
{
protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        auto t = makeTrack ("Tune", {}, {},
                            {makeNote ("one", 1, 2), makeNote ("two", 3, 4), makeNote ("three", 5, 6)});
        // The third member is a new id that belongs to no note, so the group has three members but
        // only two notes.
        group = ItemGroup (juce::Uuid(), "Heads", {t.licks[0].id, t.licks[1].id, juce::Uuid()});
        group.colorLabel = 3;
        t.noteGroups = {group};
        track = t;
        makeModelWith ({t});
        model->selectTrack (track.id, false);
        row = std::make_unique<NoteGroupHeaderRow> (*model, group);
        row->setBounds (0, 0, 250, NoteGroupHeaderRow::rowHeight);
    }

    void TearDown() override
    {
        row.reset();
        NotesFixture::TearDown();
    }

    ItemGroup storedGroup() const { return storedTrack (track.id).noteGroups.at (0); }

    /** Long enough for a pending fold to have run, also on a busy machine. */
    static void waitForTheFold() { runMessageLoop (NoteGroupHeaderRow::foldDelayMs + 400); }

    // Returns as soon as the stored flag has the wanted value and gives up at the limit. To show
    // that no fold happens, use waitForTheFold instead, which sits out the whole delay.
    bool foldsTo (bool collapsed)
    {
        return runUntil ([&] { return storedGroup().collapsed == collapsed; }, 5000);
    }

    Track track;
    ItemGroup group;
    std::unique_ptr<NoteGroupHeaderRow> row;
};

TEST_F (NoteGroupHeaderRowTest, aClickFoldsAfterItsDelayAndADoubleClickRenamesInstead)
{
    click (*row, {40, 10}, {40, 10});
    EXPECT_FALSE (storedGroup().collapsed) << "not before the delay";
    EXPECT_TRUE (foldsTo (true));

    click (*row, {40, 10}, {40, 10});
    row->mouseDoubleClick (mouseAt (*row, 40, 10, juce::ModifierKeys::leftButtonModifier, 2));
    ASSERT_TRUE (model->noteGroupNamePrompt.has_value());
    EXPECT_EQ (model->noteGroupNamePrompt->name, "Heads");
    // The group is already folded, so a fold left over from the first click would open it and the
    // flag would read false.
    waitForTheFold();
    EXPECT_TRUE (storedGroup().collapsed) << "the double click's first click does not fold";

    model->noteGroupNamePrompt.reset();
    click (*row, {40, 10}, {40, 10});
    EXPECT_TRUE (foldsTo (false)) << "a later single click folds as usual";
}

TEST_F (NoteGroupHeaderRowTest, aRowDeletedBeforeItsDelayFoldsNothing)
{
    click (*row, {40, 10}, {40, 10});
    // The fold is still pending when the row goes; the wait outlasts the delay, so a late fold
    // would show up.
    row.reset();
    waitForTheFold();
    EXPECT_FALSE (storedGroup().collapsed);

    row = std::make_unique<NoteGroupHeaderRow> (*model, group);
    click (*row, {40, 10}, {40, 10});
    // Here the row lives on and its delay runs out, but there is no current track whose group
    // could fold.
    model->unloadCurrentTrack();
    waitForTheFold();
    EXPECT_FALSE (storedGroup().collapsed) << "without a current track";
}

TEST_F (NoteGroupHeaderRowTest, menuColoursSelectsAndUngroups)
{
    EXPECT_EQ (row->noteCount(), 2) << "members that are no longer notes are not counted";

    auto menu = row->buildMenu();
    std::vector<juce::String> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem().isSeparator ? "-" : it.getItem().text);
    // The empty first text is the row of colour swatches, a custom component without a text.
    EXPECT_EQ (items, (std::vector<juce::String>{"", "-", juce::String::fromUTF8 ("Rename Group\xe2\x80\xa6"),
                                                 "Select Notes", "-", "Ungroup"}));

    auto invoke = [&menu] (const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                it.getItem().action();
    };

    // All three members are expected, including the id without a note that noteCount leaves out.
    invoke ("Select Notes");
    EXPECT_EQ (model->selectedNoteIds, std::set<juce::Uuid> (group.members.begin(), group.members.end()));

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* swatches = it.getItem().customComponent.get())
        {
            swatches->setSize (218, 26);
            // x is 12 + 22 * 3 + 4 = 82, on the swatch of label 3. That is the group's own colour,
            // so the click sets it back to 0.
            swatches->mouseUp (mouseAt (*swatches, 12.0f + 22.0f * 3.0f + 4.0f, 10.0f));
        }
    EXPECT_EQ (storedGroup().colorLabel, 0) << "the current colour clears";

    invoke ("Ungroup");
    EXPECT_TRUE (storedTrack (track.id).noteGroups.empty());
    EXPECT_EQ (storedTrack (track.id).licks.size(), 3u);
}

TEST_F (NoteGroupHeaderRowTest, paintsTheColourBarChevronNameAndCount)
{
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        const auto image = render (*row, 250, NoteGroupHeaderRow::rowHeight);
        saveArtefact (image, "note-group-header");
        EXPECT_TRUE (near (image.getPixelAt (2, 10), *Theme::paletteColour (3)));
        EXPECT_TRUE (near (image.getPixelAt (100, 10), Theme::window()));
        // Text edges are blended with the background, so these look for the closest colour within
        // an area instead of testing one pixel.
        EXPECT_LT (closestDistance (image, {24, 4, 40, 14}, Theme::ink()), 40);
        EXPECT_LT (closestDistance (image, {225, 4, 20, 14}, Theme::mutedInk()), 40);
    }
}
} // namespace tarnwick::test
