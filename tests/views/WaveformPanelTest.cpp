/*
 * Checks the panel around the canvas: header texts, the placing of the strips, which parts are
 * visible, and finally the painted pixels. The tests change the model directly and then call
 * refresh(), which brings the panel up to date with it. Expected bounds are worked out from the
 * panel's size, an 18 pixel margin and fixed gaps, so a change to the layout has to be repeated in
 * these sums.
 */
#include "views/WaveformPanel.h"
#include "views/WaveformFixture.h"

namespace tarnwick::test
{
// Adds a panel to the fixture's model. The inherited canvas still exists beside the panel's own
// one, so the tests here must ask for panel->getCanvas(). Helpers such as setNotes() and setLoop()
// write to the shared model and therefore reach both.
class WaveformPanelTest : public WaveformFixture
{
protected:
    void SetUp() override
    {
        WaveformFixture::SetUp();
        panel = std::make_unique<WaveformPanel> (*model);
    }

    // The panel was built last, on a reference to the model, so it goes first.
    void TearDown() override
    {
        panel.reset();
        WaveformFixture::TearDown();
    }

    // Both calls are needed. JUCE does not call resized() when the size stays the same, so a strip
    // switched on at an unchanged size is laid out through refresh().
    void layOut (int width, int height)
    {
        panel->setSize (width, height);
        panel->refresh();
    }

    std::unique_ptr<WaveformPanel> panel;
};

TEST_F (WaveformPanelTest, theHeaderNamesTheTrackOrTheProgram)
{
    layOut (1200, 800);
    EXPECT_EQ (panel->getTitleLabel().getText(), "TarnWick");
    EXPECT_EQ (panel->getDetailsLabel().getText(), "");
    EXPECT_TRUE (panel->getDetailsLabel().getBounds().isEmpty());

    auto track = addTrack (*model->store, "So What", 0.0, 60.0);
    model->store->updateTrack (track.id,
                               [] (Track& t)
                               {
                                   t.soloist = "Miles Davis";
                                   t.instrument = "Trumpet";
                                   t.year = 1959;
                               });
    model->selectTrack (track.id, false);
    panel->refresh();
    EXPECT_EQ (panel->getTitleLabel().getText(), "So What");
    // Soloist, instrument and year are joined in this order, with a dot between neighbours.
    EXPECT_EQ (panel->getDetailsLabel().getText(), juce::String::fromUTF8 ("Miles Davis · Trumpet · 1959"));
    const auto title = panel->getTitleLabel().getBounds();
    EXPECT_EQ (title.getPosition(), juce::Point<int> (18, 18));
    EXPECT_EQ (panel->getDetailsLabel().getX(), title.getRight() + 10);

    // Empty parts are skipped together with their dots, which leaves "Trumpet" alone between two
    // missing neighbours. Once that goes too, the label shrinks to nothing.
    model->store->updateTrack (track.id,
                               [] (Track& t)
                               {
                                   t.soloist = {};
                                   t.year.reset();
                               });
    panel->refresh();
    EXPECT_EQ (panel->getDetailsLabel().getText(), "Trumpet");

    model->store->updateTrack (track.id, [] (Track& t) { t.instrument = {}; });
    panel->refresh();
    EXPECT_TRUE (panel->getDetailsLabel().getBounds().isEmpty());
}

TEST_F (WaveformPanelTest, theHeaderIsPlacedFromTheRight)
{
    layOut (1200, 800);
    const auto shortcut = panel->getShortcutButton().getBounds();
    // 1200 less the margin of 18. The items further left are measured from the button's own x, so
    // the test does not depend on its width.
    EXPECT_EQ (shortcut.getRight(), 1182);
    EXPECT_EQ (shortcut.getY(), 18);
    EXPECT_EQ (shortcut.getHeight(), 22);
    // 36 is the toggle's width of 26 and a gap of 10.
    EXPECT_EQ (panel->getThemeToggle().getBounds(), juce::Rectangle<int> (shortcut.getX() - 36, 18, 26, 22));
    const auto readoutWithoutChip = panel->getTimeReadout().getBounds();
    EXPECT_EQ (readoutWithoutChip, juce::Rectangle<int> (shortcut.getX() - 36 - 10 - 104, 22, 104, 13));
    EXPECT_FALSE (panel->getLoopChip().isVisible());

    selectStoredTrack (10.0);
    model->loopA = 1.0;
    panel->refresh();
    EXPECT_TRUE (panel->getLoopChip().isVisible());
    // The chip takes the place next to the toggle and pushes the readout left by its width and a
    // gap, 129 + 10 = 139. One loop end is enough to show it.
    EXPECT_EQ (panel->getLoopChip().getBounds(),
               juce::Rectangle<int> (shortcut.getX() - 36 - 10 - 129, 19, 129, 19));
    EXPECT_EQ (panel->getTimeReadout().getX(), readoutWithoutChip.getX() - 139);

    // A selection being dragged shows the chip too.
    model->loopA.reset();
    // With loopA cleared just before, the drag alone can account for the chip.
    model->updateSelectionDrag (1.0, 2.0);
    panel->refresh();
    EXPECT_TRUE (panel->getLoopChip().isVisible());
}

TEST_F (WaveformPanelTest, theStripsStackAboveTheControlBarAndTheCanvasTakesTheRest)
{
    struct Case
    {
        int width;
        bool eq, keyboard;
        int barHeight;
    };
    // The bar grows taller as the panel gets narrower: 46 at 1200, 99 at 900 and 145 at 500. The
    // four rows at 1200 run through the combinations of the two strips.
    const Case cases[] = {
        {1200, false, false, 46}, {1200, false, true, 46}, {1200, true, true, 46},
        {1200, true, false, 46},  {900, false, false, 99}, {500, true, true, 145},
    };

    for (const auto& c : cases)
    {
        model->eqPanelVisible = c.eq;
        model->keyboardVisible = c.keyboard;
        layOut (c.width, 900);
        const auto w = c.width - 36;
        const auto& bar = panel->getControlBar();
        EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (18, 900 - 18 - c.barHeight, w, c.barHeight))
            << c.width;

        // `bottom` is the lower edge of the next free space, moving upwards. For 1200 wide with
        // both strips, the bar starts at 900 - 18 - 46 = 836, so `bottom` is 825. The keyboard
        // takes 751 to 825, the equaliser 562 to 740, and the canvas gets 50 to 551, a height of
        // 501.
        auto bottom = bar.getY() - 11;
        if (c.keyboard)
        {
            EXPECT_EQ (panel->getKeyboard().getBounds(), juce::Rectangle<int> (18, bottom - 74, w, 74));
            bottom -= 74 + 11;
        }
        if (c.eq)
        {
            EXPECT_EQ (panel->getEqPanel().getBounds(), juce::Rectangle<int> (18, bottom - 178, w, 178));
            bottom -= 178 + 11;
        }
        EXPECT_EQ (panel->getKeyboard().isVisible(), c.keyboard);
        EXPECT_EQ (panel->getEqPanel().isVisible(), c.eq);
        EXPECT_EQ (panel->getCanvas().getBounds(), juce::Rectangle<int> (18, 50, w, bottom - 50))
            << c.width << " " << c.eq << " " << c.keyboard;
        // The banner is placed over the middle of the canvas even while it is hidden.
        EXPECT_EQ (panel->getBanner().getBounds(),
                   panel->getCanvas().getBounds().withSizeKeepingCentre (320, 86));
    }
}

TEST_F (WaveformPanelTest, theCanvasIsFoundByItsIdAndHoldsTheVideoOverlay)
{
    // JUCE's findChildWithID() looks at direct children only, so the canvas must not be moved into
    // a nested component.
    EXPECT_EQ (panel->findChildWithID ("waveform-canvas"), &panel->getCanvas());
    EXPECT_EQ (panel->getVideoOverlay().getParentComponent(), &panel->getCanvas());
    EXPECT_FALSE (panel->getBanner().isVisible());
}

TEST_F (WaveformPanelTest, theThemeToggleAndTheShortcutButtonWriteTheModel)
{
    SchemeRestorer restore;
    model->setDarkMode (false);
    layOut (1200, 800);
    // The button shows the scheme it would switch to, so light mode has the moon.
    EXPECT_EQ (panel->getThemeToggle().getText(), juce::String::fromUTF8 ("☽"));
    EXPECT_EQ (panel->getThemeToggle().getTooltip(), "Switch to dark");

    click (panel->getThemeToggle(), {5.0f, 5.0f}, {5.0f, 5.0f});
    EXPECT_TRUE (model->darkMode);
    // The click writes the model at once, but the symbol and the tooltip follow with the refresh.
    panel->refresh();
    EXPECT_EQ (panel->getThemeToggle().getText(), juce::String::fromUTF8 ("☼"));
    EXPECT_EQ (panel->getThemeToggle().getTooltip(), "Switch to light");

    // Delivers the changes left over from the theme, so that the count below covers the shortcut
    // button's click alone.
    flushChanges();
    click (panel->getShortcutButton(), {5.0f, 5.0f}, {5.0f, 5.0f});
    EXPECT_TRUE (model->cheatSheetVisible);
    EXPECT_EQ (flushChanges(), 1) << "the change message opens the sheet at the next refresh";
    click (panel->getShortcutButton(), {5.0f, 5.0f}, {5.0f, 5.0f});
    EXPECT_FALSE (model->cheatSheetVisible);
    panel->refresh();
    EXPECT_FALSE (panel->getShortcutButton().isActive());
}

TEST_F (WaveformPanelTest, theVideoOverlayShowsOnlyWhenNothingElseNeedsTheView)
{
    auto track = selectStoredTrack (10.0);
    const auto video = media ("clip.mp4");
    // The file only has to exist for the overlay to show; its content does not matter here.
    ASSERT_TRUE (video.replaceWithText ("not really a video"));
    model->store->updateTrack (track.id, [] (Track& t) { t.videoFileName = "clip.mp4"; });
    model->videoVisible = true;
    layOut (1200, 800);
    // The starting point must be a visible overlay, otherwise the cases below would pass without
    // proving anything.
    ASSERT_TRUE (panel->getVideoOverlay().isVisible());

    struct Case
    {
        const char* what;
        std::function<void()> apply, undo;
    };
    // One reason at a time hides the overlay. `undo` must restore the state completely, since the
    // next case starts from it; the last one therefore moves the file back from "clip.gone".
    const Case cases[] = {
        {"switched off", [this] { model->videoVisible = false; }, [this] { model->videoVisible = true; }},
        {"dismissed", [this] { model->videoDismissed = true; }, [this] { model->videoDismissed = false; }},
        {"a sheet is pending", [this] { model->notePrompt = PlayerModel::NotePrompt{}; },
         [this] { model->notePrompt.reset(); }},
        {"the notes viewer is open", [this] { model->notesViewerOpen = true; },
         [this] { model->notesViewerOpen = false; }},
        {"the file has gone", [&video] { video.moveFileTo (video.withFileExtension ("gone")); },
         [&video] { video.withFileExtension ("gone").moveFileTo (video); }},
    };
    for (const auto& c : cases)
    {
        c.apply();
        panel->refresh();
        EXPECT_FALSE (panel->getVideoOverlay().isVisible()) << c.what;
        c.undo();
        panel->refresh();
        EXPECT_TRUE (panel->getVideoOverlay().isVisible()) << c.what;
    }
}

TEST_F (WaveformPanelTest, theBannerCentresItsButtonsAboveItsLowerEdge)
{
    auto& banner = panel->getBanner();
    // Sized by hand to the banner's usual 320 by 86. The buttons then end at 52 + 22 = 74, which
    // is 12 above the lower edge.
    banner.setSize (320, 86);
    const auto stop = banner.getStopButton().getBounds();
    const auto cancel = banner.getCancelButton().getBounds();
    EXPECT_EQ (stop.getY(), 52);
    EXPECT_EQ (stop.getHeight(), 22);
    EXPECT_EQ (cancel.getY(), 52);
    EXPECT_EQ (cancel.getX(), stop.getRight() + 8);
    EXPECT_EQ (banner.getStopButton().getText(), "Stop & Save");
    EXPECT_TRUE (banner.getStopButton().isActive());
    const auto group = stop.getUnion (cancel);
    // 160 is half the width. One pixel is allowed because a group of odd width cannot be centred
    // exactly in whole pixels.
    EXPECT_LE (std::abs (group.getCentreX() - 160), 1);
}

TEST_F (WaveformPanelTest, renderedInBothSchemes)
{
    SchemeRestorer restore;
    auto track = addTrack (*model->store, "Blue in Green", 0.0, 30.0);
    model->store->updateTrack (track.id,
                               [] (Track& t)
                               {
                                   t.soloist = "Bill Evans";
                                   t.instrument = "Piano";
                                   t.year = 1959;
                               });
    model->selectTrack (track.id, false);
    // Set directly, as the track has no media file to read. It is silent for 2 s and loud
    // afterwards, so the picture contains both.
    model->waveform = alternatingPyramid (30.0, 2.0);
    setNotes ({note (4.0, 7.5, "head", 6), note (15.0, 19.0, "solo")});
    setMarkers ({marker (12.0, 1), marker (22.0, 2)});
    setLoop (8.0, 11.0);
    // Inside the loop from 8 s to 11 s.
    model->position = 9.2;
    model->playStart = 8.0;
    model->eqPanelVisible = true;
    model->keyboardVisible = true;

    for (const auto dark : bothSchemes)
    {
        model->setDarkMode (dark);
        // The theme is shared by the whole program and must agree with the model before anything
        // is painted.
        Theme::setDark (dark); // as the main component does
        layOut (1200, 800);
        const auto image = render (*panel, 1200, 800);
        saveArtefact (image, "waveform-panel");

        // y = 15 lies in the margin, above the header that starts at 18.
        EXPECT_TRUE (near (image.getPixelAt (600, 15), Theme::surface()));
        const auto canvas = panel->getCanvas().getBounds();
        // The gap between strips is 11 pixels high and begins at getBottom(), so + 5 hits its
        // middle row, where the dividing line runs. The next two checks do the same below the
        // equaliser and the keyboard.
        EXPECT_TRUE (near (image.getPixelAt (600, canvas.getBottom() + 5), Theme::border()));
        EXPECT_TRUE (near (image.getPixelAt (600, panel->getEqPanel().getBottom() + 5), Theme::border()));
        EXPECT_TRUE (near (image.getPixelAt (600, panel->getKeyboard().getBottom() + 5), Theme::border()));
        // Text is smoothed and its exact place depends on the font, so the closest pixel in the
        // label's area is compared instead of a fixed one.
        EXPECT_LT (closestDistance (image, panel->getTitleLabel().getBounds(), Theme::ink()), 40);
    }
}
} // namespace tarnwick::test
