/*
 * Puts the model into a known state, asks the canvas for its context menu and checks that menu
 * without showing it. The menu is either flattened into lines of text and compared as a whole, or
 * searched for an item whose action is then run directly, after which the model is examined. A
 * menu keeps the ticks and enabled states it was built with, so the tests build a new one after a
 * change instead of using an old one again.
 */
#include "views/WaveformFixture.h"

namespace tarnwick::test
{
namespace
{
/** One line per item: "-" for a separator, else the text with "[off]" when
    disabled, "[x]" when ticked and "›" before a sub-menu's text. */
std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    // The iterator stays on the top level, so a sub-menu gives one line here and needs a
    // describe() of its own.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.push_back ("-");
            continue;
        }
        // The order of the marks is fixed: "›" in front, then " [off]", then " [x]". The expected
        // lists must use the same order, as they are compared as plain strings.
        auto line = (item.subMenu != nullptr ? "›" : "") + item.text.toStdString();
        if (!item.isEnabled)
            line += " [off]";
        if (item.isTicked)
            line += " [x]";
        lines.push_back (line);
    }
    return lines;
}

// Finds the first item with exactly this text on the top level of the menu, or null. The result
// points into the menu, so it may be used only while that menu lives.
const juce::PopupMenu::Item* find (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Runs an item's action as if it had been picked. A failed ASSERT leaves this function but not the
// test that called it, which goes on with its next line. A temporary menu may be passed, because
// it lives until the call has returned.
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    const auto* item = find (menu, text);
    ASSERT_NE (item, nullptr) << text;
    ASSERT_TRUE (item->isEnabled) << text;
    ASSERT_TRUE (item->action) << text;
    item->action();
}

std::string utf8 (const char* text)
{
    return text;
}
} // namespace

using WaveformContextMenu = WaveformFixture;

TEST_F (WaveformContextMenu, offersEveryOperationOfATrackWithNotesMarkersAndALoop)
{
    // The track comes first because setNotes() and setMarkers() write to the current track and
    // dereference its id.
    selectLoadedTrack (10.0);
    setNotes ({note (1.0, 2.0, "intro", 3), note (4.0, 5.0, "solo")});
    setMarkers ({marker (6.0, 1)});
    setLoop (2.0, 3.0);
    // Showing 1 s to 5 s of a 10 s track is what enables "Zoom to Fit"; with the whole track in
    // view it is off.
    zoomTo (1.0, 4.0);
    model->setTrimEndSilence (true);

    const auto menu = canvas->createContextMenu();
    const std::vector<std::string> expected{utf8 ("Add Note…"),
                                            utf8 ("Save Selection as New Track…"),
                                            "Clear Selection",
                                            utf8 ("›Notes"),
                                            "-",
                                            "Add Marker at Playhead",
                                            "Clear Markers",
                                            "-",
                                            "Clear Notes",
                                            "Clear All",
                                            "-",
                                            "Zoom to Fit",
                                            "-",
                                            "Ignore Silence at Start",
                                            "Ignore Silence at End [x]"};
    EXPECT_EQ (describe (menu), expected);

    const auto* notes = find (menu, "Notes");
    ASSERT_NE (notes, nullptr);
    ASSERT_NE (notes->subMenu, nullptr);
    EXPECT_EQ (describe (*notes->subMenu), (std::vector<std::string>{utf8 ("›intro"), utf8 ("›solo")}));

    const auto* intro = find (*notes->subMenu, "intro");
    ASSERT_NE (intro->subMenu, nullptr);
    const auto introItems = describe (*intro->subMenu);
    // The size must be right before the rows are indexed. Row 0 holds the colour swatches, a
    // custom component that is tested through its mouse handling further down.
    ASSERT_EQ (introItems.size(), 5u);
    EXPECT_EQ (introItems[1], "-");
    EXPECT_EQ (introItems[2], "Loop");
    EXPECT_EQ (introItems[3], utf8 ("Edit Note…"));
    EXPECT_EQ (introItems[4], "Delete");
}

TEST_F (WaveformContextMenu, withoutATrackOnlyTheLoopItemsAct)
{
    // One end of a loop, without the other, is enough to keep "Clear Selection" and "Clear All"
    // enabled. The "Notes" sub-menu is left out altogether instead of being disabled, so this list
    // has 14 lines where the full one has 15.
    model->loopA = 1.0;
    const auto menu = canvas->createContextMenu();
    const std::vector<std::string> expected{utf8 ("Add Note… [off]"),
                                            utf8 ("Save Selection as New Track… [off]"),
                                            "Clear Selection",
                                            "-",
                                            "Add Marker at Playhead [off]",
                                            "Clear Markers [off]",
                                            "-",
                                            "Clear Notes [off]",
                                            "Clear All",
                                            "-",
                                            "Zoom to Fit [off]",
                                            "-",
                                            "Ignore Silence at Start [off]",
                                            "Ignore Silence at End [off]"};
    EXPECT_EQ (describe (menu), expected);
}

TEST_F (WaveformContextMenu, aShortLoopOrAMissingFileCannotBecomeANoteOrATrack)
{
    struct Case
    {
        bool loaded;
        double a, b;
        bool canAddNote, canSave;
    };
    // The first two rows sit on both sides of the shortest length, 0.04 s and 0.05 s. As doubles,
    // 2.05 - 2.0 comes out slightly below 0.05, so a bare comparison with 0.05 would turn the
    // second row down. In the third row a note is possible without the media, but a new track is
    // not.
    const Case cases[] = {
        {true, 2.0, 2.04, false, false},
        {true, 2.0, 2.05, true, true},
        {false, 2.0, 3.0, true, false}, // the media file is missing
    };
    for (const auto& c : cases)
    {
        if (c.loaded)
            selectLoadedTrack (10.0);
        else
            selectStoredTrack (10.0);
        // Set after the track is selected, so that selecting cannot disturb the loop under test.
        // It is left disabled: the items depend on the two ends, not on whether the loop is
        // running.
        setLoop (c.a, c.b, false);

        const auto menu = canvas->createContextMenu();
        EXPECT_EQ (find (menu, juce::String::fromUTF8 ("Add Note…"))->isEnabled, c.canAddNote) << c.b;
        EXPECT_EQ (find (menu, juce::String::fromUTF8 ("Save Selection as New Track…"))->isEnabled, c.canSave)
            << c.b;
        EXPECT_TRUE (find (menu, "Clear Selection")->isEnabled);
        EXPECT_FALSE (find (menu, "Zoom to Fit")->isEnabled) << "the whole track is shown";
    }
}

TEST_F (WaveformContextMenu, itemsActOnTheModel)
{
    selectLoadedTrack (10.0);
    setNotes ({note (1.0, 2.0, "intro")});
    setMarkers ({marker (6.0, 1)});
    setLoop (2.0, 3.0);

    choose (canvas->createContextMenu(), "Ignore Silence at Start");
    EXPECT_TRUE (model->isTrimStartSilence());
    choose (canvas->createContextMenu(), "Ignore Silence at Start");
    EXPECT_FALSE (model->isTrimStartSilence());

    // Away from the marker at 6 s, so the new one adds to the list and the count goes from 1 to 2.
    model->seek (4.0);
    choose (canvas->createContextMenu(), "Add Marker at Playhead");
    EXPECT_EQ (model->markers().size(), 2u);

    choose (canvas->createContextMenu(), juce::String::fromUTF8 ("Add Note…"));
    ASSERT_TRUE (model->notePrompt.has_value());
    // The track's one note is called "intro", so the 2 cannot have been read from an existing
    // name. The action only opens the prompt; no note is added yet.
    EXPECT_EQ (model->notePrompt->name, "note 2");

    choose (canvas->createContextMenu(), "Clear All");
    EXPECT_TRUE (canvas->currentNotes().empty());
    EXPECT_TRUE (model->markers().empty());
    EXPECT_FALSE (model->loopA.has_value());
    EXPECT_FALSE (model->loopEnabled);

    // A single undo is enough to bring the note back after "Clear All".
    model->undo();
    EXPECT_EQ (canvas->currentNotes().size(), 1u) << "the notes come back with undo";
}

TEST_F (WaveformContextMenu, aNotesItemsLoopEditDeleteAndColourIt)
{
    selectLoadedTrack (10.0);
    setNotes ({note (1.0, 2.0, "intro", 5)});
    const auto id = canvas->currentNotes().front().id;

    // Returns a copy of the innermost menu, since the outer ones are destroyed when the lambda
    // ends. It looks the note up by name, so it works only while "intro" exists.
    auto noteMenu = [this]
    {
        const auto menu = canvas->createContextMenu();
        return *find (*find (menu, "Notes")->subMenu, "intro")->subMenu;
    };
    auto pickSwatch = [&] (int index)
    {
        const auto menu = noteMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        auto row = it.getItem().customComponent;
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (it.getItem().itemID, 1);
        // The menu is not shown, so nothing else gives the row a size.
        row->setSize (218, 26);
        // Swatches start at x = 10 and are 22 apart. Index 3 gives 10 + 66 + 2 = 78, just inside
        // the fourth swatch, and y = 13 is half the row's height.
        row->mouseUp (mouseAt (*row, 10.0f + 22.0f * (float)index + 2.0f, 13.0f));
    };

    pickSwatch (3);
    EXPECT_EQ (canvas->currentNotes().front().colorLabel, 3);
    // The swatch row is built anew from the note, whose label is now 3 and no longer 5, so the
    // same click means "clear" this time.
    pickSwatch (3);
    EXPECT_EQ (canvas->currentNotes().front().colorLabel, 0) << "the current colour clears the label";

    choose (noteMenu(), "Loop");
    EXPECT_EQ (model->currentNoteId, id);
    EXPECT_TRUE (model->loopEnabled);
    EXPECT_NEAR (*model->loopA, 1.0, 1e-9);

    choose (noteMenu(), juce::String::fromUTF8 ("Edit Note…"));
    ASSERT_TRUE (model->notePrompt.has_value());
    EXPECT_EQ (model->notePrompt->noteId, id);
    model->notePrompt.reset();

    choose (noteMenu(), "Delete");
    EXPECT_TRUE (canvas->currentNotes().empty());
    EXPECT_FALSE (model->pendingDeleteNote.has_value()) << "deleted at once, without a sheet";
}

TEST_F (WaveformContextMenu, actionsOutlivingTheCanvasDoNothing)
{
    selectLoadedTrack (10.0);
    setLoop (2.0, 3.0);
    const auto menu = canvas->createContextMenu();
    // The menu owns its items and their actions, so it outlives the canvas that built it. The item
    // is still enabled and its action still runs, but it must leave the loop as it was.
    canvas.reset();

    choose (menu, "Clear Selection");
    EXPECT_TRUE (model->loopA.has_value());
}
} // namespace tarnwick::test
