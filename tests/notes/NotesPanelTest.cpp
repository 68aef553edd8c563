/*
 * These tests drive the notes panel by calling its widgets directly and reading back texts,
 * bounds, rows and pixels. Data runs two ways: a change made in the model or store shows in the
 * panel once refresh() has run, while text put into the search field reaches the model through a
 * posted message, so deliverMessages() has to run before the model is checked. The fixture builds
 * the store, then the model, then the panel, and lets go of them from the panel down.
 */
#include "notes/NotesPanel.h"
#include "notes/NoteGroupHeaderRow.h"
#include "notes/NoteRow.h"

#include "notes/NotesFixture.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
class NotesPanelTest : public NotesFixture
{
protected:
    /** A library of two tracks; the first, current, holds the given notes. */
    void makePanelWith (std::vector<Lick> notes, std::vector<ItemGroup> groups = {})
    {
        // The second track makes the library's count differ from the current track's: five notes
        // there plus this one give 6 notes across 2 tracks. It also has to come first, because
        // addPlayableTrack needs the model's store.
        makeModelWith ({makeTrack ("Oleo", {}, {}, {makeNote ("other", 1, 2)})});
        current = addPlayableTrack ("Donna Lee", std::move (notes));
        model->store->updateTrack (current.id, [&groups] (Track& t) { t.noteGroups = groups; });
        // The earlier copy was taken before the groups were stored, so it is read again to include
        // them.
        current = storedTrack (current.id);
        model->selectTrack (current.id, false);
        panel = std::make_unique<NotesPanel> (*model);
        panel->setBounds (0, 0, 260, 600);
        panel->refresh();
    }

    void TearDown() override
    {
        // The panel was built on the model, so it goes before the base class tears down what lies
        // beneath it.
        panel.reset();
        NotesFixture::TearDown();
    }

    // The rows in order as plain text: a note by its name, a group header by its name in brackets.
    // A row of another type would be skipped, and the indexes would then no longer match
    // getRows().
    std::vector<juce::String> rowKinds() const
    {
        std::vector<juce::String> kinds;
        for (const auto& row : panel->getRows())
        {
            if (auto* note = dynamic_cast<NoteRow*> (row.get()))
                kinds.push_back (note->getNote().name);
            else if (auto* header = dynamic_cast<NoteGroupHeaderRow*> (row.get()))
                kinds.push_back ("[" + header->getGroup().name + "]");
        }
        return kinds;
    }

    // A copy, not a live view: later store updates do not show here. Tests use it for its ids and
    // call storedTrack() when they need the present state.
    Track current;
    std::unique_ptr<NotesPanel> panel;
};

TEST_F (NotesPanelTest, countsTheTrackTheSearchAndTheLibrary)
{
    // Both "Blues head" and "bluesy" must match the search for "blues", so letter case is ignored
    // and part of a word is enough. That gives "2 / 5".
    makePanelWith ({makeNote ("Blues head", 1, 2), makeNote ("bluesy", 3, 4), makeNote ("bridge", 5, 6),
                    makeNote ("coda", 7, 8), makeNote ("ending", 9, 10)});
    EXPECT_EQ (panel->headerCountText(), "5");
    EXPECT_EQ (NotesPanel::libraryCountText (model->store->document()), "6 notes across 2 tracks");

    model->setNoteSearchText ("blues");
    panel->refresh();
    EXPECT_EQ (panel->headerCountText(), "2 / 5");
    EXPECT_EQ (panel->getRows().size(), 2u);
    EXPECT_TRUE (panel->getClearButton().isVisible());

    model->setNoteSearchText ("   ");
    panel->refresh();
    EXPECT_EQ (panel->headerCountText(), "5") << "blanks search for nothing";
    EXPECT_TRUE (panel->getClearButton().isVisible()) << "but they are text the button can clear";

    // The library text is counted from a bare document, with no store or panel involved. One takes
    // the singular, zero the plural.
    LibraryDocument one;
    one.tracks = {makeTrack ("T", {}, {}, {makeNote ("n", 1, 2)})};
    EXPECT_EQ (NotesPanel::libraryCountText (one), "1 note across 1 track");
    EXPECT_EQ (NotesPanel::libraryCountText (LibraryDocument()), "0 notes across 0 tracks");
}

TEST_F (NotesPanelTest, listAreaSaysHowToMakeANoteOrThatNothingMatches)
{
    makePanelWith ({makeNote ("riff", 1, 2), makeNote ("lick", 3, 4)});
    EXPECT_EQ (panel->listMessage(), "");

    // The message quotes the search without its outer blanks: "  zz " appears as zz.
    model->setNoteSearchText ("  zz ");
    panel->refresh();
    EXPECT_EQ (panel->headerCountText(), "0 / 2");
    EXPECT_EQ (panel->listMessage(), juce::String::fromUTF8 ("Nothing matches\n\xe2\x80\x9czz\xe2\x80\x9d"));

    // The search is emptied as well, so the hint and the plain "0" come from having no current
    // track and not from a failed match.
    model->setNoteSearchText ({});
    model->unloadCurrentTrack();
    panel->refresh();
    EXPECT_EQ (panel->headerCountText(), "0");
    EXPECT_EQ (
        panel->listMessage(),
        juce::String::fromUTF8 ("Select a passage on the\nwaveform, right-click \xe2\x86\x92\nAdd Note"));
}

TEST_F (NotesPanelTest, searchFieldKeysAndClearButton)
{
    makePanelWith ({makeNote ("riff", 1, 2)});
    auto& field = panel->getSearchField();

    // The second argument asks for a change message, which is posted and not sent at once. Without
    // the delivery below, the model would still hold the old text.
    field.setText ("riff", true);
    deliverMessages();
    EXPECT_EQ (model->noteSearchText, "riff");
    field.onReturnKey();
    EXPECT_EQ (model->noteSearchText, "riff") << "Return keeps the search";

    field.onEscapeKey();
    deliverMessages();
    EXPECT_EQ (field.getText(), "");
    EXPECT_EQ (model->noteSearchText, "");

    field.setText ("ri", true);
    deliverMessages();
    panel->refresh();
    ASSERT_TRUE (panel->getClearButton().isVisible());
    // The full width is 260 - 43 = 217; with the button shown, 203 remain.
    EXPECT_EQ (field.getWidth(), 260 - 43 - 14) << "the clear button takes its room from the field";
    panel->getClearButton().onClick();
    deliverMessages();
    EXPECT_EQ (model->noteSearchText, "");
    panel->refresh();
    EXPECT_FALSE (panel->getClearButton().isVisible());
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (32, 40, 260 - 43, 22));

    // The model's search reaches the field without echoing back.
    model->setNoteSearchText ("lick");
    panel->refresh();
    EXPECT_EQ (field.getText(), "lick");
}

TEST_F (NotesPanelTest, layoutOfBandsListAndViewerButton)
{
    makePanelWith ({makeNote ("riff", 1, 2)});
    // With a height of 600 the button runs from y 525 to 565.
    EXPECT_EQ (panel->getViewerButton().getBounds(), juce::Rectangle<int> (11, 600 - 75, 260 - 22, 40));
    EXPECT_EQ (panel->getViewerButton().getBounds(), NotesPanel::viewerButtonArea (panel->getLocalBounds()));
    // The list starts at 71 and is 444 high, so it ends at 515, 10 pixels above the button.
    EXPECT_EQ (panel->getViewport().getBounds(), juce::Rectangle<int> (1, 71, 258, 600 - 75 - 10 - 71));
    EXPECT_EQ (panel->getList().getWidth(), 258) << "few rows fill the viewport";
    EXPECT_EQ (panel->getList().getHeight(), panel->getViewport().getHeight());
    EXPECT_EQ (panel->getRows()[0]->getBounds(), juce::Rectangle<int> (0, 0, 258, 38));

    std::vector<Lick> many;
    for (int i = 0; i < 30; ++i)
        many.push_back (makeNote ("n" + juce::String (i), i, i + 0.5));
    model->store->updateTrack (current.id, [&many] (Track& t) { t.licks = many; });
    panel->refresh();
    // Thirty rows of 38 make 1140 pixels, more than the 444 visible, so the list gives up 8 of its
    // 258 pixels.
    EXPECT_EQ (panel->getList().getWidth(), 250) << "room for the scroll bar";
    EXPECT_EQ (panel->getList().getHeight(), 30 * 38);
    EXPECT_EQ (panel->getRows().back()->getWidth(), 250);

    // At a height of 100 the button's top is at 25 and the list's bottom at 15, above its usual
    // top of 71. The height must stop at 0 and not turn negative.
    panel->setSize (260, 100);
    EXPECT_EQ (panel->getViewport().getHeight(), 0);
    EXPECT_EQ (panel->getViewport().getY(), panel->getViewerButton().getY() - 10);
}

TEST_F (NotesPanelTest, rowsStandUntilTheListOrTheCurrentNoteChanges)
{
    // The last note ends at 39 * 0.2 + 0.1 = 7.9 seconds, inside the 12 second file that
    // addPlayableTrack makes by default.
    std::vector<Lick> notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back (makeNote ("n" + juce::String (i), i * 0.2, i * 0.2 + 0.1));
    const auto groupId = juce::Uuid();
    makePanelWith (notes, {ItemGroup (groupId, "Heads", {notes[0].id, notes[1].id})});
    EXPECT_EQ (rowKinds().front(), "[Heads]");
    EXPECT_EQ (rowKinds()[1], "n0");
    ASSERT_TRUE (dynamic_cast<NoteRow*> (panel->getRows()[1].get())->isInGroup());

    // Kept for its address only: the same address after refresh() means that the rows were not
    // rebuilt.
    auto* firstRow = panel->getRows()[5].get();
    panel->getViewport().setViewPosition (0, 100);
    model->selectedNoteIds = {notes[4].id};
    panel->refresh();
    EXPECT_EQ (panel->getRows()[5].get(), firstRow) << "a selection change only repaints";
    EXPECT_EQ (panel->getViewport().getViewPositionY(), 100);

    // Making a note far down current rebuilds and centres its row.
    model->playNote (storedTrack (current.id).licks[30]);
    panel->refresh();
    EXPECT_NE (panel->getRows()[5].get(), firstRow);
    const auto* row = panel->getRows()[31].get(); // the header, the group's two notes, then n2 onwards
    ASSERT_EQ (dynamic_cast<const NoteRow*> (row)->getNote().name, "n30");
    // The row's middle has to lie on the viewport's middle.
    EXPECT_EQ (panel->getViewport().getViewPositionY(),
               row->getY() + row->getHeight() / 2 - panel->getViewport().getHeight() / 2);

    // Scrolled away by hand, the same current note does not pull the list back.
    panel->getViewport().setViewPosition (0, 0);
    // Renaming a note changes the list and so forces new rows, which shows that the scroll
    // position survives a rebuild while the current note stays the same.
    model->store->updateTrack (current.id, [] (Track& t) { t.licks[39].name = "renamed"; });
    panel->refresh();
    EXPECT_EQ (panel->getViewport().getViewPositionY(), 0);
}

TEST_F (NotesPanelTest, clickBelowTheRowsClearsTheSelection)
{
    makePanelWith ({makeNote ("riff", 1, 2), makeNote ("lick", 3, 4)});
    auto& list = panel->getList();
    // The two rows end at y 76, so 200 lies below them and 40 falls on the second. The releases
    // that must change nothing come first, because the last one empties the selection.
    const auto selection = std::set<juce::Uuid>{current.licks[0].id};

    model->selectedNoteIds = selection;
    list.mouseUp (mouseAt (list, 20.0f, 200.0f, rightButton));
    EXPECT_EQ (model->selectedNoteIds, selection) << "the right button does nothing";
    list.mouseUp (mouseAt (list, 20.0f, 40.0f));
    EXPECT_EQ (model->selectedNoteIds, selection) << "a release on the rows is theirs";

    list.mouseUp (mouseAt (list, 20.0f, 200.0f));
    EXPECT_TRUE (model->selectedNoteIds.empty());
}

TEST_F (NotesPanelTest, viewerButtonOpensTheViewer)
{
    makePanelWith ({makeNote ("riff", 1, 2)});
    panel->getViewerButton().onClick();
    EXPECT_TRUE (model->notesViewerOpen);
    EXPECT_EQ (panel->getViewerButton().getTooltip(),
               "Every note in the library, arranged by tag, soloist, track, name or colour");
}

TEST_F (NotesPanelTest, rendersInBothSchemes)
{
    auto library = practisedLibrary();
    auto& track = library[0];
    track.noteGroups = {ItemGroup (juce::Uuid(), "Heads", {track.licks[0].id, track.licks[1].id})};
    track.noteGroups[0].colorLabel = 5;
    track.licks[2].tags = {"bebop", "enclosure", "chromatic"};
    // The store takes its tracks from this list, so the groups and tags have to be set before this
    // call. Afterwards the local track serves for its ids and notes.
    makeModelWith (library);
    model->selectTrack (track.id, false);
    model->playNote (track.licks[3]);
    model->selectedNoteIds = {track.licks[4].id, track.licks[5].id};

    for (bool dark : {false, true})
    {
        model->setDarkMode (dark);
        Theme::setDark (dark); // as the main component does
        // Each scheme gets a new panel, so no colours carry over from the previous pass.
        NotesPanel view (*model);
        view.setBounds (0, 0, 260, 560);
        view.refresh();
        view.applyTheme();
        const auto image = render (view, 260, 560);
        saveArtefact (image, "notes-panel");

        EXPECT_TRUE (near (image.getPixelAt (100, 3), Theme::window())) << "panel background";
        EXPECT_TRUE (near (image.getPixelAt (100, 31), Theme::border())) << "divider under the header";
        // Looks for the pixel nearest to the ink colour within the title's area. The tolerance of
        // 40 allows for thin letters that blend into the background.
        EXPECT_LT (closestDistance (image, {11, 9, 40, 14}, Theme::mutedInk()), 40) << "title";
    }

    model->unloadCurrentTrack();
    for (bool dark : {false, true})
    {
        model->setDarkMode (dark);
        Theme::setDark (dark); // as the main component does
        NotesPanel empty (*model);
        empty.setBounds (0, 0, 260, 560);
        empty.refresh();
        const auto image = render (empty, 260, 560);
        saveArtefact (image, "notes-panel-empty");
        EXPECT_LT (closestDistance (image, empty.getViewport().getBounds(), Theme::mutedInk()), 40)
            << "the hint shows through the list";
    }
}
} // namespace tarnwick::test
