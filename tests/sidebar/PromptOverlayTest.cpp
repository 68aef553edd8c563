/*
 * Tests the overlay that shows one sheet at a time for whatever the model has pending. Each kind
 * of prompt has its own slot in the model; refresh picks the first filled slot by priority, keeps
 * the open sheet if it still fits that prompt, and otherwise builds another or hides. A change
 * message from the model also triggers that refresh, so tests either call refresh or deliver the
 * posted messages. Between a change to a slot and the refresh, the open sheet is out of date, and
 * several tests act in that gap.
 */
#include "sidebar/PromptOverlay.h"
#include "sidebar/ConfirmPrompt.h"
#include "sidebar/ImportSheet.h"
#include "sidebar/InfoSheet.h"
#include "sidebar/LinkToolSheet.h"
#include "sidebar/NamePrompt.h"
#include "sidebar/NotePromptSheet.h"
#include "sidebar/SheetFixture.h"

namespace tarnwick::test
{
namespace
{
using Kind = PromptOverlay::SheetKind;

class PromptOverlayTest : public SheetFixture
{
protected:
    // The overlay is built on the fixture's model, so the base SetUp has to come first. At 1000 x
    // 800 the sheets used here fit without being cut down.
    void SetUp() override
    {
        SheetFixture::SetUp();
        overlay = std::make_unique<PromptOverlay> (*model);
        overlay->setSize (1000, 800);
    }

    // Runs in the reverse order of SetUp, so the overlay is gone before the fixture takes down
    // what it was built on.
    void TearDown() override
    {
        overlay.reset();
        SheetFixture::TearDown();
    }

    Track trackNamed (const juce::String& title) { return addTrack (*model->store, title, 0.0, 60.0); }

    /** Fills every slot the overlay shows, from the lowest priority up. */
    void fillEverySlot()
    {
        const auto track = trackNamed ("Giant Steps");
        model->linkToolPrompt =
            PlayerModel::LinkToolPrompt{"https://video.example/watch", std::nullopt, false, 0};
        // The empty optional stands for a new group and gives the title "New Note Group". The
        // track group prompt below carries an id, which makes it a rename.
        model->noteGroupNamePrompt = PlayerModel::GroupNamePrompt{std::nullopt, "Group 1"};
        model->trackGroupNamePrompt = PlayerModel::GroupNamePrompt{juce::Uuid(), "Standards"};
        model->notePrompt = PlayerModel::NotePrompt{std::nullopt, "note 1", {}};
        model->pendingDeleteNote = Lick{};
        model->pendingDeleteTracks = std::set<juce::Uuid>{track.id};
        model->trackInfoPrompt = PlayerModel::TrackInfoPrompt{track.id, "Giant Steps", {}, {}, {}, 0};
        // A list without rows still counts as pending, because the optional itself holds a value.
        model->importReview = std::vector<AddedFile>();
    }

    /** Answers like the change message would: delivers it, then refreshes. */
    void deliverAndRefresh()
    {
        deliverPostedMessages();
        overlay->refresh();
    }

    std::unique_ptr<PromptOverlay> overlay;
};
} // namespace

TEST_F (PromptOverlayTest, staysHiddenWhileNothingIsPending)
{
    EXPECT_FALSE (overlay->isVisible());
    // Refreshing with nothing pending must leave the overlay as it was built: hidden, without a
    // sheet and of kind none.
    overlay->refresh();
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_EQ (overlay->getKind(), Kind::none);
    EXPECT_EQ (overlay->getSheet(), nullptr);
    EXPECT_EQ (overlay->pendingPromptKind(), Kind::none);
}

TEST_F (PromptOverlayTest, showsTheFirstPendingPromptAndThenTheNextWithoutHiding)
{
    fillEverySlot();

    struct Step
    {
        Kind kind;
        juce::String title;
        int width;
        std::function<void()> answer;
    };
    // Listed from the highest priority down, the reverse of fillEverySlot. Each answer empties
    // just the slot being shown, so the next refresh has to move on to the following row. For
    // example, resetting importReview uncovers the "Edit info" sheet.
    const std::vector<Step> steps = {
        {Kind::importReview, "Name these files", 560, [this] { model->importReview.reset(); }},
        {Kind::trackInfo, "Edit info", 360, [this] { model->trackInfoPrompt.reset(); }},
        {Kind::deleteTracks, "Delete from library and disk?", 360,
         [this] { model->pendingDeleteTracks.reset(); }},
        {Kind::deleteNote, "Delete this note?", 360, [this] { model->pendingDeleteNote.reset(); }},
        {Kind::noteEditor, "Add Note", 340, [this] { model->notePrompt.reset(); }},
        {Kind::trackGroupName, "Rename Group", 320, [this] { model->trackGroupNamePrompt.reset(); }},
        {Kind::noteGroupName, "New Note Group", 320, [this] { model->noteGroupNamePrompt.reset(); }},
        {Kind::linkTool, "Import from web pages", 460, [this] { model->linkToolPrompt.reset(); }},
    };

    for (const auto& step : steps)
    {
        overlay->refresh();
        EXPECT_TRUE (overlay->isVisible());
        EXPECT_EQ (overlay->getKind(), step.kind);
        // This is an ASSERT because the lines after it dereference the sheet.
        ASSERT_NE (overlay->getSheet(), nullptr);
        EXPECT_EQ (overlay->getSheet()->getSheetTitle(), step.title);
        EXPECT_EQ (overlay->getSheet()->getWidth(), step.width);
        EXPECT_EQ (overlay->getSheet()->getParentComponent(), overlay.get());
        step.answer();
    }

    overlay->refresh();
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_EQ (overlay->getSheet(), nullptr);
}

TEST_F (PromptOverlayTest, eachKindBuildsItsSheet)
{
    // Every slot is filled so that each kind has a prompt to build its sheet from. createSheet
    // hands over ownership, and the temporary lives until the end of the statement, long enough
    // for the cast to inspect it.
    fillEverySlot();
    EXPECT_NE (dynamic_cast<ImportSheet*> (overlay->createSheet (Kind::importReview).get()), nullptr);
    EXPECT_NE (dynamic_cast<InfoSheet*> (overlay->createSheet (Kind::trackInfo).get()), nullptr);
    EXPECT_NE (dynamic_cast<ConfirmPrompt*> (overlay->createSheet (Kind::deleteTracks).get()), nullptr);
    EXPECT_NE (dynamic_cast<ConfirmPrompt*> (overlay->createSheet (Kind::deleteNote).get()), nullptr);
    EXPECT_NE (dynamic_cast<NotePromptSheet*> (overlay->createSheet (Kind::noteEditor).get()), nullptr);
    EXPECT_NE (dynamic_cast<NamePrompt*> (overlay->createSheet (Kind::trackGroupName).get()), nullptr);
    EXPECT_NE (dynamic_cast<NamePrompt*> (overlay->createSheet (Kind::noteGroupName).get()), nullptr);
    EXPECT_NE (dynamic_cast<LinkToolSheet*> (overlay->createSheet (Kind::linkTool).get()), nullptr);
    EXPECT_EQ (overlay->createSheet (Kind::none), nullptr);
}

TEST_F (PromptOverlayTest, theSameImportRowsKeepTheSheetAndItsEditsNewRowsRebuildIt)
{
    model->importReview = std::vector<AddedFile>{offeredRow ("/nowhere/one.wav", "one")};
    overlay->refresh();
    auto* first = dynamic_cast<ImportSheet*> (overlay->getSheet());
    ASSERT_NE (first, nullptr);
    // A SafePointer turns null when its component is deleted. Comparing raw addresses would not
    // prove that the old sheet is gone, since a new one may be allocated at the same place.
    juce::Component::SafePointer<juce::Component> firstSheet (first);
    first->getRow (0).getTitleField().editor.setText ("typed", false);

    // The same rows with other content keep the open sheet and what was typed.
    model->importReview->at (0).title = "changed by the model";
    overlay->refresh();
    EXPECT_EQ (overlay->getSheet(), first);
    EXPECT_EQ (first->getRow (0).getTitleField().editor.getText(), "typed");

    // An added row makes this a different import, so the sheet is rebuilt and "typed" is lost. The
    // new sheet takes the title from the model, which is "changed by the model" by now.
    model->importReview->push_back (offeredRow ("/nowhere/two.wav", "two"));
    overlay->refresh();
    auto* second = dynamic_cast<ImportSheet*> (overlay->getSheet());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (firstSheet, nullptr);
    EXPECT_EQ (second->getNumRows(), 2);
    EXPECT_EQ (second->getRow (0).getTitleField().editor.getText(), "changed by the model");
}

TEST_F (PromptOverlayTest, aReadingImportKeepsItsSheetAsItMovesOnAndItsRowsReplaceIt)
{
    // An import that is still reading shares the kind importReview with the finished rows,
    // although it sits in a slot of its own.
    model->importReading = PlayerModel::ImportReading{"Looking for audio files", -1.0, 0, 0};
    overlay->refresh();
    EXPECT_EQ (overlay->getKind(), Kind::importReview);
    auto* reading = dynamic_cast<ImportSheet*> (overlay->getSheet());
    ASSERT_NE (reading, nullptr);
    EXPECT_TRUE (reading->showsReading());

    // New progress must reach the sheet that is already open, so the pointer has to stay the same.
    model->importReading = PlayerModel::ImportReading{"Reading 33 of 10000 files", 0.1, 32, 10000};
    overlay->refresh();
    EXPECT_EQ (overlay->getSheet(), reading);

    // The switch from reading to rows does need a new sheet. The test asks what the sheet shows
    // instead of comparing it with the old pointer, which may no longer be valid.
    model->importReading.reset();
    model->importReview = std::vector<AddedFile>{offeredRow ("/nowhere/one.wav", "one")};
    overlay->refresh();
    auto* rows = dynamic_cast<ImportSheet*> (overlay->getSheet());
    ASSERT_NE (rows, nullptr);
    EXPECT_FALSE (rows->showsReading());
    EXPECT_EQ (rows->getNumRows(), 1);
}

TEST_F (PromptOverlayTest, aPromptAboutAnotherTrackRebuildsTheSheet)
{
    const auto a = trackNamed ("Airegin");
    const auto b = trackNamed ("Oleo");
    model->requestEditTrackInfo (storedTrack (a.id));
    overlay->refresh();
    auto* shown = dynamic_cast<InfoSheet*> (overlay->getSheet());
    ASSERT_NE (shown, nullptr);
    shown->getSoloistField().editor.setText ("typed", false);

    // The track id decides whether the sheet still fits. A new title for the same track keeps the
    // sheet and the typed soloist, while the request for the other track below replaces it.
    model->trackInfoPrompt->title = "Airegin (take 2)";
    overlay->refresh();
    EXPECT_EQ (overlay->getSheet(), shown);
    EXPECT_EQ (shown->getSoloistField().editor.getText(), "typed");

    model->requestEditTrackInfo (storedTrack (b.id));
    overlay->refresh();
    auto* rebuilt = dynamic_cast<InfoSheet*> (overlay->getSheet());
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->getSongField().editor.getText(), "Oleo");
}

TEST_F (PromptOverlayTest, aSheetNeverCommitsAPromptItDidNotShow)
{
    const auto a = trackNamed ("Airegin");
    const auto b = trackNamed ("Oleo");
    model->requestEditTrackInfo (storedTrack (a.id));
    overlay->refresh();
    auto* info = dynamic_cast<InfoSheet*> (overlay->getSheet());
    ASSERT_NE (info, nullptr);
    juce::Component::SafePointer<juce::Component> shownSheet (info);
    info->getSongField().editor.setText ("Doxy", false);

    // Another track's prompt arrives before the change message has refreshed the overlay.
    model->requestEditTrackInfo (storedTrack (b.id));
    // The sheet was built for the first track, but the slot now holds the second. Saving must
    // write "Doxy" to neither track and must leave the new prompt pending.
    info->save();
    EXPECT_EQ (storedTrack (a.id).title, "Airegin");
    EXPECT_EQ (storedTrack (b.id).title, "Oleo");
    ASSERT_TRUE (model->trackInfoPrompt.has_value());
    EXPECT_EQ (model->trackInfoPrompt->trackId, b.id);

    // The sheet is rebuilt for the prompt it now has to show.
    deliverPostedMessages();
    auto* rebuilt = dynamic_cast<InfoSheet*> (overlay->getSheet());
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (shownSheet, nullptr);
    EXPECT_EQ (rebuilt->getSongField().editor.getText(), "Oleo");
}

TEST_F (PromptOverlayTest, aConfirmationNeverDeletesTracksItDidNotName)
{
    const auto a = trackNamed ("Airegin");
    const auto b = trackNamed ("Oleo");
    model->requestDeleteTracks ({a.id});
    overlay->refresh();
    auto* shown = overlay->getSheet();

    // The open sheet names just "Airegin" while the slot now covers both tracks. Return is still
    // taken by the sheet, hence the true result, but it must delete nothing.
    model->requestDeleteTracks ({a.id, b.id});
    EXPECT_TRUE (shown->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (model->store->document().tracks.size(), 2u);

    deliverPostedMessages();
    auto* rebuilt = dynamic_cast<ConfirmPrompt*> (overlay->getSheet());
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_TRUE (rebuilt->getMessage().startsWith ("Airegin, Oleo\n\n"));

    // The rebuilt sheet names both tracks, so the same key now deletes both.
    EXPECT_TRUE (rebuilt->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (model->store->document().tracks.empty());
}

TEST_F (PromptOverlayTest, anImportSheetDoesNotCancelRowsThatArrivedUnseen)
{
    // The late row points to a real file, so the test can see on disk whether cancelling dropped a
    // row that the sheet did not show.
    const auto temporary = PlayerModel::excerptsFolder().getChildFile ("decoded/late.wav");
    ASSERT_TRUE (temporary.getParentDirectory().createDirectory());
    ASSERT_TRUE (temporary.replaceWithText ("decoded"));

    model->importReview = std::vector<AddedFile>{offeredRow ("/nowhere/one.wav", "one")};
    overlay->refresh();
    auto* shown = overlay->getSheet();

    // The row is added without a refresh, so the open sheet still lists one row when it is
    // cancelled. Both rows must stay pending and the file must remain.
    model->importReview->push_back (offeredRow (temporary.getFullPathName(), "late"));
    shown->cancel();
    EXPECT_TRUE (temporary.existsAsFile());
    ASSERT_TRUE (model->importReview.has_value());
    EXPECT_EQ (model->importReview->size(), 2u);
}

TEST_F (PromptOverlayTest, sheetIsCentredAtItsWidthAndAtMostFortyPixelsShortOfTheWindow)
{
    model->importReview = std::vector<AddedFile>();
    overlay->refresh();
    auto* sheet = overlay->getSheet();
    // The sheet is 560 x 216 here, so x = (1000 - 560) / 2 = 220 and y = (800 - 216) / 2 = 292.
    EXPECT_EQ (sheet->getBounds(), juce::Rectangle<int> (220, 292, 560, 216));

    struct Case
    {
        int w, h;
        juce::Rectangle<int> bounds;
    };
    // The width stays 560 even when the window is narrower, which gives a negative x: (400 - 560)
    // / 2 = -80. The height is the smaller of 216 and the window height less 40, and not below 0:
    // a window of 200 gives 160, and one of 30 gives 0 at y = 15. Halves round down, so 1001 x 801
    // gives the same place as 1000 x 800.
    const Case cases[] = {{1001, 801, {220, 292, 560, 216}},
                          {700, 200, {70, 20, 560, 160}},
                          {400, 300, {-80, 42, 560, 216}},
                          {300, 30, {-130, 15, 560, 0}}};
    for (const auto& c : cases)
    {
        overlay->setSize (c.w, c.h);
        EXPECT_EQ (sheet->getBounds(), c.bounds) << c.w << " x " << c.h;
    }
}

TEST_F (PromptOverlayTest, theVeilLightensInTheDarkSchemeAndDarkensInTheLight)
{
    Theme::setDark (true);
    // The first byte is the alpha: 0x73 is 115 of 255, about 45 percent, and 0x40 below is 64,
    // about 25 percent.
    EXPECT_EQ (PromptOverlay::veilColour().getARGB(), 0x73d8dee9u);
    Theme::setDark (false);
    EXPECT_EQ (PromptOverlay::veilColour().getARGB(), 0x40171717u);

    model->pendingDeleteNote = Lick{};
    model->pendingDeleteNote->name = "head";
    overlay->refresh();

    // The sheet is built once, before the loop, and drawn in both schemes, so its colours have to
    // follow the theme without another refresh. The pixel at (5, 5) lies on the veil, and (300,
    // 150) is the middle of the image, where the centred sheet is.
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        auto image = render (*overlay, 600, 300);
        saveArtefact (image, "prompt-overlay");
        const auto veiled = Theme::window().overlaidWith (PromptOverlay::veilColour());
        EXPECT_TRUE (near (image.getPixelAt (5, 5), veiled)) << dark;
        EXPECT_TRUE (dark ? veiled.getBrightness() > Theme::window().getBrightness()
                          : veiled.getBrightness() < Theme::window().getBrightness());
        EXPECT_TRUE (near (image.getPixelAt (300, 150), Theme::surface())) << dark;
    }
}

TEST_F (PromptOverlayTest, aClickOnTheVeilIsSwallowedAndChangesNothing)
{
    model->pendingDeleteNote = Lick{};
    overlay->refresh();
    juce::Component::SafePointer<juce::Component> sheet (overlay->getSheet());

    // getInterceptsMouseClicks writes its answer into both flags. The overlay must take clicks
    // itself, or they would reach what lies beneath, and it must let its children take theirs, or
    // the sheet could not be used.
    bool self = false, children = false;
    overlay->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);

    // Neither the press nor the refresh after it may close or replace the sheet. The SafePointer
    // shows that the same component is still alive.
    overlay->mouseDown (mouseAt (*overlay, 5.0f, 5.0f));
    overlay->refresh();
    EXPECT_NE (sheet, nullptr);
    EXPECT_EQ (overlay->getSheet(), sheet.getComponent());
    EXPECT_TRUE (model->pendingDeleteNote.has_value());
}

TEST_F (PromptOverlayTest, returnConfirmsADeletionAndEscapeCancelsIt)
{
    const auto track = addTrack (*model->store, "Freddie Freeloader", 2.0);
    model->selectTrack (track.id, false);
    const auto note = noteOn (track.id, "bridge", {});

    model->requestDeleteTracks ({track.id});
    overlay->refresh();
    EXPECT_EQ (overlay->getSheet()->getSaveButton().getText(), "Move Copy to Trash");
    EXPECT_TRUE (overlay->getSheet()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (model->pendingDeleteTracks.has_value());
    EXPECT_EQ (model->store->document().tracks.size(), 1u);

    // Delivering the messages first lets the overlay drop the answered sheet before the next
    // prompt is requested.
    deliverAndRefresh();
    model->requestDeleteNote (note);
    overlay->refresh();
    EXPECT_EQ (overlay->getSheet()->getSaveButton().getText(), "Delete");
    EXPECT_TRUE (overlay->getSheet()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (model->pendingDeleteNote.has_value());
    EXPECT_TRUE (storedTrack (track.id).licks.empty());

    deliverAndRefresh();
    EXPECT_FALSE (overlay->isVisible());
}

TEST_F (PromptOverlayTest, theDeleteTracksMessageNamesAtMostThreeTracksInLibraryOrder)
{
    const auto fixed =
        juce::String ("This removes the track and moves Tarnwick's audio copy to the Trash. Files "
                      "you originally dragged in are not touched.");
    std::vector<Track> tracks;
    // The tracks are added in this order, and that is the library order the messages have to
    // follow. The set of ids is sorted by id, so its order says nothing about the library.
    for (auto title : {"Autumn Leaves", "Blue in Green", "So What", "Nardis", "Peri's Scope"})
        tracks.push_back (trackNamed (title));

    model->pendingDeleteTracks = std::set<juce::Uuid>{tracks[2].id};
    EXPECT_EQ (PromptOverlay::deleteTracksMessage (*model), "So What\n\n" + fixed);

    // Exactly three tracks are named in full with no ellipsis: indices 4, 0 and 3 come out as 0, 3
    // and 4.
    model->pendingDeleteTracks = std::set<juce::Uuid>{tracks[4].id, tracks[0].id, tracks[3].id};
    EXPECT_EQ (PromptOverlay::deleteTracksMessage (*model),
               "Autumn Leaves, Nardis, Peri's Scope\n\n" + fixed);

    // With four tracks, the first three in library order are named and an ellipsis stands for the
    // rest: indices 0, 1 and 3 appear and 4 is left out.
    model->pendingDeleteTracks = std::set<juce::Uuid>{tracks[4].id, tracks[3].id, tracks[1].id, tracks[0].id};
    EXPECT_EQ (PromptOverlay::deleteTracksMessage (*model),
               juce::String::fromUTF8 ("Autumn Leaves, Blue in Green, Nardis\xe2\x80\xa6\n\n") + fixed);

    // A default juce::Uuid is a fresh random id, so neither matches a track. The line of names and
    // its blank line then drop out, leaving the fixed text.
    model->pendingDeleteTracks = std::set<juce::Uuid>{juce::Uuid(), juce::Uuid()};
    EXPECT_EQ (PromptOverlay::deleteTracksMessage (*model), fixed);
}

TEST_F (PromptOverlayTest, theDeleteNoteMessageQuotesTheName)
{
    model->pendingDeleteNote = Lick{};
    model->pendingDeleteNote->name = "outro lick";
    // After the replacement, the expected text starts with "outro lick" in curly quotation marks,
    // given as UTF-8 bytes.
    EXPECT_EQ (
        PromptOverlay::deleteNoteMessage (*model),
        juce::String::fromUTF8 ("\xe2\x80\x9couter lick\xe2\x80\x9d").replace ("outer", "outro") +
            " will be removed from this track.\n\nThe audio is untouched, and Ctrl+Z brings the note back.");
}

TEST_F (PromptOverlayTest, groupNameSheetsWriteTheNameIntoTheSlotAndCommit)
{
    const auto a = trackNamed ("Airegin");
    const auto b = trackNamed ("Oleo");
    model->selectedTrackIds = {a.id, b.id};
    model->requestNewTrackGroup ({a.id, b.id});
    overlay->refresh();
    auto* sheet = dynamic_cast<NamePrompt*> (overlay->getSheet());
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getSheetTitle(), "New Group");
    EXPECT_EQ (sheet->getNameField().editor.getText(), "Group 1");

    // The name is trimmed on saving, so the group is stored as "Rollins".
    sheet->getNameField().editor.setText ("  Rollins ", false);
    sheet->save();
    EXPECT_FALSE (model->trackGroupNamePrompt.has_value());
    ASSERT_EQ (model->store->document().groups.size(), 1u);
    // The group is copied, not referenced, so that it stays valid for the rename request after
    // later changes to the document.
    const auto group = model->store->document().groups[0];
    EXPECT_EQ (group.name, "Rollins");

    deliverAndRefresh();
    model->requestRenameTrackGroup (group);
    overlay->refresh();
    EXPECT_EQ (overlay->getSheet()->getSheetTitle(), "Rename Group");
    // Saving a blank name closes the prompt, but the group stays "Rollins".
    dynamic_cast<NamePrompt*> (overlay->getSheet())->getNameField().editor.setText ("   ", false);
    overlay->getSheet()->save();
    EXPECT_FALSE (model->trackGroupNamePrompt.has_value());
    EXPECT_EQ (model->store->document().groups.at (0).name, "Rollins");

    deliverAndRefresh();
    // Any id in the slot makes this a rename, even one that belongs to no group, which is enough
    // to check the title and the cancel.
    model->noteGroupNamePrompt = PlayerModel::GroupNamePrompt{juce::Uuid(), "Licks"};
    overlay->refresh();
    EXPECT_EQ (overlay->getSheet()->getSheetTitle(), "Rename Note Group");
    overlay->getSheet()->cancel();
    EXPECT_FALSE (model->noteGroupNamePrompt.has_value());
}
} // namespace tarnwick::test
