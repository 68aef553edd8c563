/*
 * Tests the row of a single note: clicks, hover, context menu, its Update and Delete buttons, and
 * painting. Mouse handlers, button callbacks and menu actions are called directly, so no menu has
 * to be opened, and the results are read from the model and its store. A row is built from the
 * note as stored at that moment, so a test that prepares the store does so before calling rowFor.
 * The helpers at the top list a menu's items, find one by its text, run it or click a colour
 * swatch.
 */
#include "notes/NoteRow.h"

#include "notes/NotesFixture.h"
#include "sidebar/Menus.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
namespace
{
/** The texts of a menu's items, "-" for separators, "*" before a disabled item
    and "> " before a sub-menu; the swatch row reads "[swatches]". */
std::vector<juce::String> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<juce::String> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            items.push_back ("-");
        else if (item.customComponent != nullptr)
            items.push_back ("[swatches]");
        else
            items.push_back ((item.isEnabled ? "" : "*") +
                             juce::String (item.subMenu != nullptr ? "> " : "") + item.text);
    }
    return items;
}

// Searches sub-menus too, which is how a group's name inside "Add to Group" is found. The result
// points into the menu, so it is valid only while that menu lives; it is null if no item has the
// text.
const juce::PopupMenu::Item* itemNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Calls the action even if the item is disabled, so check isEnabled separately. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void run (const juce::PopupMenu& menu, const juce::String& text)
{
    const auto* item = itemNamed (menu, text);
    ASSERT_NE (item, nullptr) << text;
    ASSERT_TRUE ((bool)item->action) << text;
    item->action();
}

/** Clicks the swatch of the label in the menu's swatch row. */
void pickSwatch (const juce::PopupMenu& menu, int label)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* row = it.getItem().customComponent.get())
        {
            // The menu is never shown, so nothing has laid out the swatch row and it needs a size
            // before the click.
            row->setSize (218, 26);
            // Swatches are 22 apart: label 6 gives x = 12 + 132 + 4 = 148, label 4 gives 104.
            row->mouseUp (mouseAt (*row, 12.0f + 22.0f * (float)label + 4.0f, 10.0f));
            return;
        }
    FAIL() << "no swatch row";
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

class NoteRowTest : public NotesFixture
{
protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        makeModelWith ({});
        // The last note lasts only 0.04, too short to be saved as a track of its own; the other
        // three last 1 each.
        track = addPlayableTrack ("Tune", {makeNote ("one", 1, 2, {"bebop"}), makeNote ("two", 3, 4),
                                           makeNote ("three", 5, 6), makeNote ("short", 7, 7.04)});
        model->selectTrack (track.id, false);
    }

    // Reads the store on each call, so it shows the note after the latest change, while a copy
    // kept by a test would not.
    Lick note (int index) const { return storedTrack (track.id).licks[(size_t)index]; }

    // The fixed width of 250 is what the tests' click points, button bounds and pixel checks are
    // measured against.
    std::unique_ptr<NoteRow> rowFor (int index, bool inGroup = false)
    {
        auto row = std::make_unique<NoteRow> (*model, note (index), inGroup);
        row->setBounds (0, 0, 250, NoteRow::rowHeight);
        return row;
    }

    Track track;
};

TEST_F (NoteRowTest, clicksSelectToggleAndExtend)
{
    auto first = rowFor (0);
    auto third = rowFor (2);

    click (*first, {50, 10}, {50, 10});
    EXPECT_EQ (model->selectedNoteIds, std::set<juce::Uuid>{note (0).id});
    EXPECT_EQ (model->noteSelectionAnchor, note (0).id);
    EXPECT_EQ (model->currentNoteId, note (0).id);
    EXPECT_TRUE (model->loopEnabled);
    EXPECT_EQ (model->loopA, 1.0);

    const juce::ModifierKeys ctrl (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    click (*third, {50, 10}, {50, 10}, ctrl);
    EXPECT_EQ (model->selectedNoteIds, (std::set<juce::Uuid>{note (0).id, note (2).id}));
    EXPECT_EQ (model->noteSelectionAnchor, note (2).id);
    EXPECT_EQ (model->currentNoteId, note (0).id) << "Ctrl-click plays nothing";
    click (*third, {50, 10}, {50, 10}, ctrl);
    EXPECT_EQ (model->selectedNoteIds, std::set<juce::Uuid>{note (0).id});
    EXPECT_EQ (model->noteSelectionAnchor, note (2).id) << "removing keeps the anchor";

    // The anchor is on the third note after the Ctrl-clicks, so without this the range would start
    // and end on the clicked row. From the first note it takes in the second, which a mere toggle
    // would not select.
    model->noteSelectionAnchor = note (0).id;
    const juce::ModifierKeys shiftCtrl (juce::ModifierKeys::leftButtonModifier |
                                        juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);
    click (*third, {50, 10}, {50, 10}, shiftCtrl);
    EXPECT_EQ (model->selectedNoteIds, (std::set<juce::Uuid>{note (0).id, note (1).id, note (2).id}))
        << "Shift wins over Ctrl";

    // A drag and the right button's release select nothing.
    model->selectedNoteIds.clear();
    first->mouseUp (mouseAt (*first, 50, 10, rightButton));
    EXPECT_TRUE (model->selectedNoteIds.empty());
}

TEST_F (NoteRowTest, menuOfASelectedNoteActsOnTheSelectionButDeletesOnlyItself)
{
    model->selectedNoteIds = {note (0).id, note (1).id, note (2).id};
    auto row = rowFor (1);
    auto menu = row->buildMenu();

    EXPECT_EQ (itemsOf (menu),
               (std::vector<juce::String>{"[swatches]", "-", "New Group from Selection (3)", "-", "Loop",
                                          "*Update Note to This Loop", utf8 ("Edit Note\xe2\x80\xa6"),
                                          utf8 ("Edit Track Info\xe2\x80\xa6"),
                                          utf8 ("Save as New Track\xe2\x80\xa6"), "-", "Delete"}));

    // The menu belongs to the second note, but that note is part of the selection, so all three
    // selected notes are coloured and the fourth is left alone.
    pickSwatch (menu, 6);
    for (int i : {0, 1, 2})
        EXPECT_EQ (note (i).colorLabel, 6);
    EXPECT_EQ (note (3).colorLabel, 0);

    // Delete only opens a prompt, and for the row's own note instead of the three selected ones.
    run (menu, "Delete");
    ASSERT_TRUE (model->deleteNotePrompt.has_value());
    EXPECT_EQ (model->deleteNotePrompt->id, note (1).id);

    // This also only opens a prompt; the group exists once the name is committed.
    run (menu, "New Group from Selection (3)");
    ASSERT_TRUE (model->noteGroupNamePrompt.has_value());
    model->commitNoteGroupName();
    ASSERT_EQ (storedTrack (track.id).noteGroups.size(), 1u);
    EXPECT_EQ (storedTrack (track.id).noteGroups[0].members.size(), 3u);
}

TEST_F (NoteRowTest, menuOfAnUnselectedNoteActsOnItAlone)
{
    // The second note lies between the selected ones but is not selected itself, so its menu
    // leaves them alone and its group item carries no count.
    model->selectedNoteIds = {note (0).id, note (2).id};
    model->store->updateTrack (track.id, [] (Track& t) { t.licks[1].colorLabel = 4; });
    auto row = rowFor (1);
    auto menu = row->buildMenu();
    EXPECT_NE (itemNamed (menu, "New Group from Selection"), nullptr);

    pickSwatch (menu, 4);
    EXPECT_EQ (note (1).colorLabel, 0) << "picking the current colour clears it";
    EXPECT_EQ (note (0).colorLabel, 0);
}

TEST_F (NoteRowTest, saveAsNewTrackNeedsALongEnoughNoteAndTheMediaFile)
{
    // The temporary row and menu live until the end of the statement, long enough to read
    // isEnabled through the returned pointer.
    EXPECT_FALSE (itemNamed (rowFor (3)->buildMenu(), utf8 ("Save as New Track\xe2\x80\xa6"))->isEnabled);
    EXPECT_TRUE (itemNamed (rowFor (0)->buildMenu(), utf8 ("Save as New Track\xe2\x80\xa6"))->isEnabled);

    // Long enough is not sufficient: the same first note was accepted a moment ago. A new row and
    // menu are built for the check, so the missing file is noticed.
    ASSERT_TRUE (media (track.fileName).deleteFile());
    EXPECT_FALSE (itemNamed (rowFor (0)->buildMenu(), utf8 ("Save as New Track\xe2\x80\xa6"))->isEnabled);
}

TEST_F (NoteRowTest, groupItemsAddToOtherGroupsAndRemoveFromItsOwn)
{
    const ItemGroup heads (juce::Uuid(), "Heads", {note (0).id});
    const ItemGroup solos (juce::Uuid(), "Solos", {note (1).id});
    model->store->updateTrack (track.id, [&] (Track& t) { t.noteGroups = {heads, solos}; });

    auto menu = rowFor (0)->buildMenu();
    const auto* add = itemNamed (menu, "Add to Group");
    ASSERT_NE (add, nullptr);
    // Heads is not offered because the note is already in it.
    EXPECT_EQ (itemsOf (*add->subMenu), std::vector<juce::String>{"Solos"});
    // Adding moves the note: it leaves Heads, which had no other member, and goes to the end of
    // Solos.
    run (menu, "Solos");
    ASSERT_EQ (storedTrack (track.id).noteGroups.size(), 1u) << "the group left empty goes";
    EXPECT_EQ (storedTrack (track.id).noteGroups[0].members,
               (std::vector<juce::Uuid>{note (1).id, note (0).id}));

    // The groups have changed, so the old menu no longer fits and a new one is built.
    auto own = rowFor (0)->buildMenu();
    EXPECT_EQ (itemNamed (own, "Add to Group"), nullptr) << "no other group to add to";
    run (own, utf8 ("Remove from \xe2\x80\x9cSolos\xe2\x80\x9d"));
    ASSERT_EQ (storedTrack (track.id).noteGroups.size(), 1u);
    EXPECT_EQ (storedTrack (track.id).noteGroups[0].members, std::vector<juce::Uuid>{note (1).id});
}

TEST_F (NoteRowTest, activeLookAndTheUpdateButton)
{
    auto first = rowFor (0);
    auto second = rowFor (1);
    EXPECT_FALSE (first->isActive());

    // The loop on note one's range, with note two current: one looks active, only two offers Update.
    model->playNote (note (1));
    model->loopA = 1.0;
    model->loopB = 2.0;
    // The loop's ends were set directly on the model, so the test asks both rows to look again.
    // The loop is now 1 to 2, the first note's range, while the current second note is stored as 3
    // to 4.
    first->refreshUpdateButton();
    second->refreshUpdateButton();
    EXPECT_TRUE (first->isActive());
    EXPECT_FALSE (first->getUpdateButton().isVisible());
    EXPECT_TRUE (second->getUpdateButton().isVisible());
    // The right edge at 226 keeps clear of the last 24 pixels, where the Delete button appears at
    // 231.
    EXPECT_EQ (second->getUpdateButton().getRight(), 250 - 24);
    EXPECT_EQ (second->getUpdateButton().getTooltip(),
               utf8 ("Save the loop\xe2\x80\x99s new start and end to this note (Ctrl+Z undoes)"));

    // Saves the loop as the second note's range, 1 to 2; a single undo brings back its old start
    // of 3.
    second->getUpdateButton().onClick();
    EXPECT_EQ (note (1).a, 1.0);
    EXPECT_EQ (note (1).b, 2.0);
    model->undo();
    EXPECT_EQ (note (1).a, 3.0);

    const auto image = render (*first, 250, NoteRow::rowHeight);
    EXPECT_TRUE (near (image.getPixelAt (1, 10), Theme::choose (0x2e3f8e, 0x4a6fa5))) << "the accent bar";
}

TEST_F (NoteRowTest, theDeleteButtonStaysWhileThePointerIsOnItAndItsClickDeletesOnly)
{
    auto row = rowFor (1);
    auto& button = row->getDeleteButton();
    row->mouseEnter (mouseAt (*row, 100, 19, {}));
    ASSERT_TRUE (button.isVisible());

    // Onto the button the framework tells the row that the pointer left it.
    const auto onButton = button.getBounds().getCentre().toFloat();
    // The point is in the row's coordinates and still inside the row, which is how this exit
    // differs from a real one.
    row->mouseExit (mouseAt (*row, onButton.x, onButton.y, {}));
    EXPECT_TRUE (button.isVisible()) << "the button went from under the pointer";

    // The button's press and release reach the row as its listener, and only the button acts.
    const auto selectedBefore = model->selectedNoteIds;
    click (button, {7, 7}, {7, 7});
    // The event carries the button as its component. If the row took it for a click on itself, the
    // second note would be selected and start to play, which the checks below rule out.
    row->mouseUp (mouseAt (button, 7, 7));
    ASSERT_TRUE (model->deleteNotePrompt.has_value());
    EXPECT_EQ (model->deleteNotePrompt->id, note (1).id);
    EXPECT_EQ (model->selectedNoteIds, selectedBefore);
    EXPECT_FALSE (model->currentNoteId.has_value());

    // Off the button and off the row, the hover ends.
    row->mouseExit (mouseAt (button, 7, 40, {}));
    EXPECT_FALSE (button.isVisible());
}

TEST_F (NoteRowTest, hoverShowsTheDeleteButtonAndChipsThatDoNotFitAreLeftOut)
{
    model->store->updateTrack (track.id,
                               [] (Track& t) {
                                   // The middle tag is too wide for the row. The short one after
                                   // it is there to show that chips stop at the first that does
                                   // not fit.
                                   t.licks[0].tags = {"bebop", "a-very-long-tag-that-cannot-fit", "blues"};
                               });
    auto row = rowFor (0);
    EXPECT_FALSE (row->getDeleteButton().isVisible());
    row->mouseEnter (mouseAt (*row, 10, 10, {}));
    EXPECT_TRUE (row->getDeleteButton().isVisible());
    // x is 250 - 24 + 5 = 231, so the button ends at 245, just inside the row's right edge.
    EXPECT_EQ (row->getDeleteButton().getBounds(), juce::Rectangle<int> (250 - 24 + 5, 12, 14, 14));
    EXPECT_EQ (row->getDeleteButton().getTooltip(), "Delete this note");
    row->getDeleteButton().onClick();
    EXPECT_EQ (model->deleteNotePrompt->id, note (0).id);

    // The hover has to end before painting: the Delete button covers x 231 to 245 and y 12 to 26,
    // which overlaps the area that must be empty below.
    row->mouseExit (mouseAt (*row, 10, 10, {}));
    const auto image = render (*row, 250, NoteRow::rowHeight);
    saveArtefact (image, "note-row-long-tag");
    EXPECT_EQ (pixelsUnlike (image, {180, 21, 70, 10}, Theme::surface()), 0)
        << "no chip after the one that did not fit";
}
} // namespace tarnwick::test
