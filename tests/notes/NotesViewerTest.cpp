/*
 * Runs a real viewer on a real model and checks what a user would meet: buttons, keys, search,
 * placement, background layout and painting. Input goes in through the viewer's handlers or the
 * model, and the results are read from the model, the cards, the sections and the camera. The
 * tests move time themselves: settle ticks the animation, while deliverMessages, flushChanges and
 * runUntil let waiting work through. After a change to the model a test calls refresh before it
 * looks at the viewer's cards or sections.
 */
#include "notes/NotesViewer.h"

#include "notes/NotesFixture.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
// Owns the viewer on top of the model that NotesFixture provides. The viewer stays null until
// openViewerOn is called, and the rendering test leaves it so and builds its own.
class NotesViewerTest : public NotesFixture
{
protected:
    // The order matters: the viewer is built on *model, so the model has to exist first, and the
    // bounds are set before the viewer is shown because showing it lays out the cards for its
    // canvas. A large library is still waiting for its layout on return, as settle only ticks the
    // animation.
    void openViewerOn (const std::vector<Track>& tracks, int width = 1400, int height = 860)
    {
        makeModelWith (tracks);
        viewer = std::make_unique<NotesViewer> (*model);
        viewer->setBounds (0, 0, width, height);
        model->setNotesViewerOpen (true);
        viewer->setVisible (true);
        settle();
    }

    // Calls the timer by hand, so no real time has to pass. The limit of 400 ticks ends the loop
    // when the animation does not stop by itself, as during playback, where isAnimating stays
    // true.
    void settle()
    {
        for (int i = 0; i < 400 && viewer->isAnimating(); ++i)
            viewer->timerCallback();
    }

    std::vector<bool> activeButtons() const
    {
        std::vector<bool> active;
        for (int i = 0; i < 6; ++i)
            active.push_back (viewer->getArrangementButton (i).isActive());
        return active;
    }

    // The viewer was built on *model, so it is destroyed before the base fixture takes down its
    // own things.
    void TearDown() override
    {
        viewer.reset();
        NotesFixture::TearDown();
    }

    std::unique_ptr<NotesViewer> viewer;
};

TEST_F (NotesViewerTest, arrangementButtonsSetTheModelsArrangementAndReframe)
{
    openViewerOn (practisedLibrary());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (viewer->getArrangementButton (i).getText(),
                   (juce::StringArray{"Tags", "Soloist", "Track", "Year", "Name", "Colour"})[i]);
    EXPECT_EQ (activeButtons(), (std::vector<bool>{true, false, false, false, false, false}));
    const auto before = viewer->getCamera();

    // Button order and arrangement numbers differ: the fourth button, Year, sets arrangement 5.
    // The click changes the model, and the active button is checked after refresh. No timer tick
    // has run by then, so the zoom is still the old one while the animation is pending.
    viewer->getArrangementButton (3).onClick();
    EXPECT_EQ (model->notesViewerArrangement, 5);
    EXPECT_EQ (flushChanges(), 1);
    viewer->refresh();
    EXPECT_EQ (activeButtons(), (std::vector<bool>{false, false, false, true, false, false}));
    EXPECT_EQ (viewer->getSections().back().label, "Unknown year");
    EXPECT_EQ (viewer->getCamera().zoom, before.zoom) << "the new layout is framed with animation";
    EXPECT_TRUE (viewer->isAnimating());

    viewer->getArrangementButton (3).onClick();
    EXPECT_EQ (flushChanges(), 0) << "the same arrangement changes nothing";
}

TEST_F (NotesViewerTest, summaryCountsNotesOnceAndTracksWithNotes)
{
    openViewerOn (
        {makeTrack ("A", {}, {}, {makeNote ("n", 1, 2, {"a", "b", "c"})}), makeTrack ("B", {}, {}, {})});
    EXPECT_EQ (viewer->summaryText(), juce::String::fromUTF8 ("1 note \xc2\xb7 1 track"));

    // Three tracks of four notes make 12, although the two tags on "a" give each track five cards,
    // 15 in all. The first case shows the singular forms, and that a track without notes is left
    // out.
    std::vector<Track> tracks;
    for (int t = 0; t < 3; ++t)
        tracks.push_back (makeTrack ("T" + juce::String (t), {}, {},
                                     {makeNote ("a", 1, 2, {"x", "y"}), makeNote ("b", 3, 4),
                                      makeNote ("c", 5, 6), makeNote ("d", 7, 8)}));
    model->store->updateDocument ([&tracks] (LibraryDocument& d) { d.tracks = tracks; });
    viewer->refresh();
    EXPECT_EQ (viewer->summaryText(), juce::String::fromUTF8 ("12 notes \xc2\xb7 3 tracks"));
}

TEST_F (NotesViewerTest, keysOfTheViewer)
{
    openViewerOn ({});
    const auto track = addPlayableTrack ("Tune", {makeNote ("riff", 1, 3), makeNote ("lick", 4, 6)});
    viewer->refresh();
    viewer->frameAll (false);
    settle();
    const auto canvasCentre = juce::Point<float> ((float)(viewer->getCanvas().getWidth() / 2),
                                                  (float)(viewer->getCanvas().getHeight() / 2));

    // + and − zoom about the canvas centre.
    const auto before = viewer->getCamera();
    // A canvas point is its layout point times the zoom plus the pan, so (centre - pan) / zoom is
    // the layout point under the centre, and it must not move. With a centre of 700, a pan of 100
    // and a zoom of 2 that point is 300; at zoom 2.5 the pan has to become -50.
    EXPECT_TRUE (viewer->handleKey (juce::KeyPress ('+', {}, '+')));
    EXPECT_FLOAT_EQ (viewer->getCamera().zoom, before.zoom * 1.25f);
    EXPECT_FLOAT_EQ ((canvasCentre.x - viewer->getCamera().panX) / viewer->getCamera().zoom,
                     (canvasCentre.x - before.panX) / before.zoom);
    viewer->handleKey (juce::KeyPress ('=', {}, '='));
    viewer->handleKey (juce::KeyPress ('-', {}, '-'));
    // "=" zooms in like "+", and "-" multiplies by 0.8, the inverse of 1.25. The three keys
    // together therefore leave one step in.
    EXPECT_FLOAT_EQ (viewer->getCamera().zoom, before.zoom * 1.25f * 1.25f * 0.8f);

    // F frames everything again, with animation.
    viewer->handleKey (juce::KeyPress ('f', {}, 'f'));
    // The target is right as soon as the key is handled, but the pan reaches its old value only
    // after the ticks of settle.
    EXPECT_FLOAT_EQ (viewer->getCamera().targetZoom, before.zoom);
    settle();
    EXPECT_FLOAT_EQ (viewer->getCamera().panX, before.panX);

    // Space plays the current note's track.
    model->playNoteOfTrack (track.id, storedTrack (track.id).licks[0].id);
    ASSERT_TRUE (model->playing);
    viewer->handleKey (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_FALSE (model->playing);
    viewer->handleKey (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (model->playing);
    // The animation stays on while the model plays, so settle would run to its limit from here on.
    EXPECT_TRUE (viewer->isAnimating());

    // Ctrl+Z undoes a note deleted from a card's menu.
    model->requestDeleteNote (storedTrack (track.id).licks[1]);
    // A deletion takes two steps, request and commit. The count of 1 in between proves that the
    // note was really gone before the undo brought it back.
    model->commitDeleteNote();
    ASSERT_EQ (storedTrack (track.id).licks.size(), 1u);
    EXPECT_TRUE (viewer->handleKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z')));
    EXPECT_EQ (storedTrack (track.id).licks.size(), 2u);

    EXPECT_TRUE (viewer->handleKey (juce::KeyPress ('q', {}, 'q'))) << "every key is the viewer's";
    EXPECT_TRUE (model->notesViewerOpen);
    viewer->handleKey (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (model->notesViewerOpen);
}

TEST_F (NotesViewerTest, searchFieldEscapeClearsThenCloses)
{
    openViewerOn (practisedLibrary());
    auto& field = viewer->getSearchField();
    EXPECT_FALSE (viewer->getClearButton().isVisible());

    // The text change reaches the viewer by a message, so the clear button and the cards are
    // looked at after deliverMessages.
    field.setText ("blu", true);
    deliverMessages();
    EXPECT_TRUE (viewer->getClearButton().isVisible());
    int dimmed = 0;
    // Reads the target opacity, which the search sets at once; the drawn opacity would need ticks
    // to get there. Some cards but not all must be dimmed, or the query would prove nothing.
    for (const auto& card : viewer->getCards())
        dimmed += card.targetAlpha < 1.0f ? 1 : 0;
    EXPECT_GT (dimmed, 0);
    EXPECT_LT (dimmed, (int)viewer->getCards().size());

    field.onReturnKey();
    EXPECT_EQ (field.getText(), "blu");

    field.onEscapeKey();
    deliverMessages();
    EXPECT_EQ (field.getText(), "");
    EXPECT_FALSE (viewer->getClearButton().isVisible());
    EXPECT_TRUE (model->notesViewerOpen) << "the first Escape only clears";
    for (const auto& card : viewer->getCards())
        EXPECT_EQ (card.targetAlpha, 1.0f);

    // The field is empty by now, so the same key closes the viewer instead of clearing.
    field.onEscapeKey();
    EXPECT_FALSE (model->notesViewerOpen);

    field.setText ("x", true);
    deliverMessages();
    viewer->getClearButton().onClick();
    deliverMessages();
    EXPECT_EQ (field.getText(), "");
}

TEST_F (NotesViewerTest, placesItsPartsAndKeepsTheControlBarOffTheCloseButton)
{
    openViewerOn (practisedLibrary(), 1400, 860);
    EXPECT_EQ (viewer->getCloseButton().getBounds(), juce::Rectangle<int> (1400 - 209, 860 - 75, 198, 40));
    EXPECT_TRUE (viewer->getCloseButton().isBackToPlayer());
    EXPECT_EQ (viewer->getResetButton().getRight(), 1400 - 18);
    // With its width set to 0 a rectangle's right edge is its left one, so this compares the
    // field's x. The header is placed from the right: reset button, a gap of 10, the field of 240,
    // a gap of 18, then the arrangement buttons 4 apart.
    EXPECT_EQ (viewer->getSearchField().getBounds().withWidth (0).getRight(),
               viewer->getResetButton().getX() - 10 - 240);
    EXPECT_EQ (viewer->getArrangementButton (5).getRight(), viewer->getSearchField().getX() - 18);
    EXPECT_EQ (viewer->getArrangementButton (0).getRight(), viewer->getArrangementButton (1).getX() - 4);

    // The strip under the canvas is centred on the close button.
    const auto& canvas = viewer->getCanvas();
    const auto close = viewer->getCloseButton().getBounds();
    EXPECT_EQ (canvas.getY(), 52);
    // The strip starts 1 px under the canvas and runs to the bottom edge. With a canvas bottom of
    // 749 its middle is 750 + 110 / 2 = 805, which is also the centre of a button at y 785 and 40
    // high. The bar, 46 high, then starts 23 above it.
    EXPECT_EQ (canvas.getBottom() + 1 + (860 - canvas.getBottom() - 1) / 2, close.getCentreY());
    const auto& bar = viewer->getControlBar();
    const auto barWidth = bar.viewerRowWidth();
    EXPECT_EQ (bar.getBounds(),
               juce::Rectangle<int> ((1400 - barWidth) / 2, close.getCentreY() - 23, barWidth, 46));

    // The anchor from the main component places the close button.
    viewer->setCloseButtonAnchor ({1100, 700, 240, 40});
    EXPECT_EQ (viewer->getCloseButton().getBounds(), juce::Rectangle<int> (1100, 700, 240, 40));

    // However narrow, the bar stays 24 px left of the close button.
    for (int width : {1200, 1000, 900, 800, 700, 500, 300})
    {
        // An empty anchor replaces the one set above, which would keep the button at x 1100 in a
        // viewer of 300. With the button 209 px from the right edge, that width puts it at 91 and
        // leaves the bar only 18 to 67, so the bar has to shrink and may not turn negative.
        viewer->setCloseButtonAnchor ({});
        viewer->setSize (width, 700);
        const auto button = viewer->getCloseButton().getBounds();
        EXPECT_LE (bar.getRight(), juce::jmax (18, button.getX() - 24)) << width;
        EXPECT_GE (bar.getX(), 18) << width;
        EXPECT_GE (bar.getWidth(), 0) << width;
    }
}

TEST_F (NotesViewerTest, narrowHeadersGiveTheRoomFromTheRight)
{
    openViewerOn ({}, 300, 400);
    const auto& reset = viewer->getResetButton();
    const auto& field = viewer->getSearchField();
    EXPECT_EQ (reset.getRight(), 300 - 18);
    EXPECT_EQ (field.getWidth(), 240);
    // The room between the margins is 300 - 2 * 18 = 264, so the right side of the comparison is
    // the left edge of the reset button. The field keeps its 240 and reaches out on both sides of
    // the little it was given, and the arrangement buttons keep their ideal widths too.
    EXPECT_LT (field.getX(), 18 + 264 - reset.getWidth())
        << "the field, short of room, is centred on what it got";
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (viewer->getArrangementButton (i).getWidth(),
                   viewer->getArrangementButton (i).getIdealWidth());

    // The header alone is higher than this viewer, so the canvas height has to stop at 0 and not
    // go below.
    viewer->setSize (0, 0);
    EXPECT_EQ (viewer->getCanvas().getHeight(), 0);
}

TEST_F (NotesViewerTest, layoutWaitsWhileHiddenAndFramesWhenShown)
{
    openViewerOn ({makeTrack ("A", {}, {}, {makeNote ("n", 1, 2)})});
    viewer->setVisible (false);
    EXPECT_FALSE (viewer->isAnimating());

    model->store->updateTrack (model->store->document().tracks[0].id,
                               [] (Track& t) { t.licks.push_back (makeNote ("m", 3, 4)); });
    viewer->refresh();
    EXPECT_EQ (viewer->getCards().size(), 1u) << "nothing is rebuilt while hidden";

    // Puts the camera somewhere of its own, so the showing has a view to replace. Zoom equal to
    // its target afterwards means that no animation is left to run.
    viewer->setCamera (3.0f, -500.0f, -500.0f);
    viewer->setVisible (true);
    EXPECT_EQ (viewer->getCards().size(), 2u);
    EXPECT_EQ (viewer->getCamera().zoom, viewer->getCamera().targetZoom) << "shown framed at once";
    EXPECT_LE (viewer->getCamera().zoom, NotesViewer::maximumFrameZoom);
}

TEST_F (NotesViewerTest, aLargeLibraryIsLaidOutOnItsOwnThreadWhileTheLastLayoutStays)
{
    // 100 tracks of 25 notes with one tag each make 2500 cards. The remainders fix the sections
    // counted further down: t % 9 gives 9 soloists and t % 30 gives the years 1960 to 1989.
    std::vector<Track> tracks;
    for (int t = 0; t < 100; ++t)
    {
        std::vector<Lick> notes;
        for (int n = 0; n < 25; ++n)
            notes.push_back (
                makeNote ("n" + juce::String (n), n * 4.0, n * 4.0 + 2.0, {"tag " + juce::String (n % 7)}));
        tracks.push_back (makeTrack ("Track " + juce::String (t), "Player " + juce::String (t % 9),
                                     1960 + t % 30, std::move (notes)));
    }
    const auto layoutArrives = [this] { return runUntil ([this] { return !viewer->isLayoutPending(); }); };

    openViewerOn (tracks);
    EXPECT_TRUE (viewer->isLayoutPending());
    EXPECT_TRUE (viewer->getCards().empty());
    ASSERT_TRUE (layoutArrives());
    EXPECT_EQ (viewer->getCards().size(), 2500u);
    EXPECT_EQ (viewer->getCamera().zoom, viewer->getCamera().targetZoom)
        << "the first layout is framed at once";
    EXPECT_LE (viewer->getCamera().zoom, NotesViewer::maximumFrameZoom);

    // A note added: the cards on the canvas stay until the new layout is in.
    model->store->updateTrack (model->store->document().tracks[3].id, [] (Track& t)
                               { t.licks.push_back (makeNote ("added", 200, 202, {"tag 1"})); });
    viewer->refresh();
    EXPECT_TRUE (viewer->isLayoutPending());
    EXPECT_EQ (viewer->getCards().size(), 2500u);
    ASSERT_TRUE (layoutArrives());
    // Lays out the same stored tracks directly, for the same canvas, as the reference for what the
    // thread delivered. No earlier places are passed, so only ids and targets are compared; the
    // current position and opacity depend on the cards shown before.
    const auto direct =
        NotesViewer::layOut (model->store->document().tracks, 0, viewer->getCanvas().getBounds(), {});
    ASSERT_EQ (viewer->getCards().size(), direct.cards.size());
    for (size_t i = 0; i < direct.cards.size(); ++i)
    {
        EXPECT_EQ (viewer->getCards()[i].note.id, direct.cards[i].note.id);
        EXPECT_EQ (viewer->getCards()[i].targetX, direct.cards[i].targetX);
        EXPECT_EQ (viewer->getCards()[i].targetY, direct.cards[i].targetY);
    }

    // Two rebuilds in a row: only the newer one's layout is taken in.
    model->setNotesViewerArrangement (2);
    viewer->refresh();
    model->setNotesViewerArrangement (5);
    viewer->refresh();
    ASSERT_TRUE (layoutArrives());
    // The condition never holds, so this waits out its whole time and gives a late result of the
    // older rebuild the chance to arrive. That one, by track title, would show 100 sections
    // instead of 30.
    runUntil ([] { return false; }, 100);
    EXPECT_EQ (viewer->getSections().front().label, "1960");
    EXPECT_EQ (viewer->getSections().size(), 30u);

    // Hidden before its layout is in: nothing waits, and the next showing lays out anew.
    model->setNotesViewerArrangement (1);
    viewer->refresh();
    viewer->setVisible (false);
    EXPECT_FALSE (viewer->isLayoutPending());
    viewer->setVisible (true);
    ASSERT_TRUE (layoutArrives());
    // Nine sections, one per soloist, can only come from the arrangement set just before hiding;
    // the year layout had 30.
    EXPECT_EQ (viewer->getSections().size(), 9u);
}

TEST_F (NotesViewerTest, rendersALibraryOfTwoHundredNotesInBothSchemes)
{
    auto library = practisedLibrary();
    makeModelWith (library);
    model->selectTrack (library[2].id, false);
    model->playNote (library[2].licks[1]);

    for (bool dark : {false, true})
    {
        // The scheme is set in the model and in Theme before the view is built, as the expected
        // colours below are read from Theme too.
        model->setDarkMode (dark);
        Theme::setDark (dark); // as the main component does
        for (int arrangement : {0, 5})
        {
            model->setNotesViewerArrangement (arrangement);
            NotesViewer view (*model);
            view.setBounds (0, 0, 1400, 860);
            view.setVisible (true);
            view.applyTheme();
            for (int i = 0; i < 400 && view.isAnimating(); ++i)
                view.timerCallback();
            // Ticks called by hand take hardly any real time, so this puts 160 ms between the last
            // of them and the first paint.
            juce::Thread::sleep (160);

            auto image = render (view, 1400, 860);
            image = render (view, 1400, 860); // the card images are made over more than one paint
            image = render (view, 1400, 860);
            image = render (view, 1400, 860);
            saveArtefact (image, "notes-viewer-" + NotesViewer::arrangementName (arrangement).toLowerCase());

            EXPECT_TRUE (near (image.getPixelAt (5, 30), Theme::surface())) << "header";
            EXPECT_TRUE (near (image.getPixelAt (200, 50), Theme::border())) << "divider";
            // Text is drawn with soft edges, so the closest pixel in the title's area only has to
            // come near the ink colour, while the header and the divider are read at single
            // points.
            EXPECT_LT (closestDistance (image, {18, 15, 90, 20}, Theme::ink()), 40) << "title";
            // By year each note has one card, so 200 notes make 200 cards. By tags a note can have
            // several, so no number is fixed for that arrangement.
            EXPECT_EQ (view.getCards().size(), arrangement == 5 ? 200u : view.getCards().size());
        }
    }
}
} // namespace tarnwick::test
