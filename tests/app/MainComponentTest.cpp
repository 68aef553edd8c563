/*
 * Lays out the application's main component at fixed window sizes and compares its children's
 * bounds with worked pixel values, then checks theme switching, stacking order and file drops.
 * Most tests change the model through m() and call deliverChanges() before looking again, because
 * visibility, bounds and colours follow the model's change messages. The minimum sizes need no
 * delivery, as they are asked for straight after the flags are set.
 */
#include "app/MainComponentFixture.h"

#include "ui/Rendering.h"
#include "ui/TarnwickLookAndFeel.h"

namespace tarnwick::test
{
class MainComponentLayout : public MainComponentFixture
{
};

TEST_F (MainComponentLayout, minimumSizeFollowsThePanelsShown)
{
    struct Case
    {
        bool notes, equaliser, keyboard;
        int width, height;
    };
    // The parts add up independently. The notes panel adds 230 to the width (220 and a gap of 10),
    // the keyboard 85 to the height and the equaliser 181, so all three together give 850 + 230 =
    // 1080 by 520 + 85 + 181 = 786.
    const Case cases[] = {{false, false, false, 850, 520},
                          {true, false, false, 1080, 520},
                          {false, false, true, 850, 605},
                          {false, true, false, 850, 701},
                          {true, true, true, 1080, 786}};

    for (const auto& c : cases)
    {
        // Each case sets all three flags, so nothing carries over from the case before it.
        m().notesPanelVisible = c.notes;
        m().eqPanelVisible = c.equaliser;
        m().keyboardVisible = c.keyboard;
        EXPECT_EQ (component->minimumWidth(), c.width);
        EXPECT_EQ (component->minimumHeight(), c.height);
    }
}

TEST_F (MainComponentLayout, panelsShareTheWidthLeftToRightWithGaps)
{
    // Margins of 10 leave 1160 by 740. The sidebar takes 10 to 270, a gap of 10 follows, and the
    // waveform runs from 280 to the right margin at 1170, which makes it 890 wide.
    component->setSize (1180, 760);
    EXPECT_EQ (component->getSidebar().getBounds(), juce::Rectangle<int> (10, 10, 260, 740));
    EXPECT_EQ (component->getWaveformPanel().getBounds(), juce::Rectangle<int> (280, 10, 890, 740));
    EXPECT_FALSE (component->getNotesPanel().isVisible());
    EXPECT_EQ (component->getNotesViewer().getBounds(), juce::Rectangle<int> (10, 10, 1160, 740));
    // Both overlays cover the margins too, unlike the notes viewer, which stays within them.
    EXPECT_EQ (component->getPromptOverlay().getBounds(), component->getLocalBounds());
    EXPECT_EQ (component->getDropOverlay().getBounds(), component->getLocalBounds());

    m().setNotesPanelVisible (true);
    deliverChanges();
    EXPECT_TRUE (component->getNotesPanel().isVisible());
    // The panel is held to the right margin: 1170 - 220 = 950. With its gap, the waveform now ends
    // at 940.
    EXPECT_EQ (component->getNotesPanel().getBounds(), juce::Rectangle<int> (950, 10, 220, 740));
    EXPECT_EQ (component->getWaveformPanel().getWidth(), 890 - 230) << "the panel and its gap";

    m().setNotesPanelVisible (false);
    deliverChanges();
    EXPECT_FALSE (component->getNotesPanel().isVisible());
    EXPECT_EQ (component->getWaveformPanel().getWidth(), 890);
}

TEST_F (MainComponentLayout, narrowWindowGivesTheSidebarFirstAndTheNotesPanelNext)
{
    // The working width is 280 here. The sidebar keeps its full 260 and the gap takes 10, so the
    // waveform is left with 10.
    component->setSize (300, 400);
    EXPECT_EQ (component->getSidebar().getWidth(), 260);
    EXPECT_EQ (component->getWaveformPanel().getWidth(), 10);

    m().setNotesPanelVisible (true);
    deliverChanges();
    // The notes panel takes the 10 pixels left over after the sidebar and its gap, so it comes
    // before the waveform when space runs out.
    EXPECT_EQ (component->getNotesPanel().getWidth(), 10);
    EXPECT_EQ (component->getWaveformPanel().getWidth(), 0);

    // The two margins alone need 20 pixels. Widths must stop at zero and not turn negative.
    component->setSize (5, 5);
    EXPECT_EQ (component->getSidebar().getWidth(), 0);
    EXPECT_EQ (component->getWaveformPanel().getWidth(), 0);
}

TEST_F (MainComponentLayout, theViewersBackButtonStandsOnTheNotesPanelsViewerButton)
{
    // The notes panel's column at 1180 pixels is (950, 10, 220, 740); the
    // button lies in its bottom strip, in the viewer's coordinates (the viewer
    // starts at the margin), whether or not the panel is shown.
    const juce::Rectangle<int> working (10, 10, 1160, 740);
    // The button is inset 11 from each side of the column (950 + 11 = 961, 220 - 22 = 198). Taking
    // the viewer's origin of (10, 10) away gives the (951, 665) expected of the back button.
    EXPECT_EQ (NotesPanel::viewerButtonArea ({950, 10, 220, 740}), juce::Rectangle<int> (961, 675, 198, 40));
    EXPECT_EQ (MainComponent::notesViewerBackButtonArea (working), juce::Rectangle<int> (951, 665, 198, 40));

    // Too narrow for the notes column: the button shrinks with it.
    EXPECT_EQ (MainComponent::notesViewerBackButtonArea ({10, 10, 265, 400}).getWidth(), 0);
}

//==============================================================================
class MainComponentChanges : public MainComponentFixture
{
};

TEST_F (MainComponentChanges, themeSwitchRecoloursTheLookAndFeelAndTheBackground)
{
    SchemeRestorer restoreScheme;
    TarnwickLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // Going dark and then light makes the second pass a real change, whatever the scheme was at
    // the start.
    for (bool dark : {true, false})
    {
        m().setDarkMode (dark);
        deliverChanges();
        EXPECT_EQ (Theme::isDark(), dark);
        EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), Theme::surface());
        EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), Theme::window());

        auto image = render (*component, 1180, 760, false);
        // The point (4, 4) lies inside the margin of 10, where no panel is laid out, so it shows
        // the component's own background.
        EXPECT_TRUE (near (image.getPixelAt (4, 4), juce::Colour (dark ? 0xff2e3841 : 0xffe7e4da)))
            << "the margin: " << image.getPixelAt (4, 4).toString();
        saveArtefact (image, "main-component");
    }

    // JUCE does not own the default look-and-feel, and this one is a local: it is withdrawn before
    // it goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (MainComponentChanges, notesViewerOpensInFrontWithTheSheetsAboveIt)
{
    component->setSize (1180, 760);
    // The sheet is asked for before the viewer opens, so a viewer that simply moved to the very
    // front would cover it and fail the test.
    m().pendingDeleteTracks = std::set<juce::Uuid>{track.id};
    m().setNotesViewerOpen (true);
    deliverChanges();

    auto& viewer = component->getNotesViewer();
    auto& overlay = component->getPromptOverlay();
    EXPECT_TRUE (viewer.isVisible());
    EXPECT_GT (component->getIndexOfChildComponent (&viewer),
               component->getIndexOfChildComponent (&component->getNotesPanel()));
    EXPECT_GT (component->getIndexOfChildComponent (&overlay), component->getIndexOfChildComponent (&viewer))
        << "a pending sheet stays above the viewer";

    m().setNotesViewerOpen (false);
    deliverChanges();
    EXPECT_FALSE (viewer.isVisible());
}

//==============================================================================
class MainComponentDrops : public MainComponentFixture
{
};

TEST_F (MainComponentDrops, countsWhatTheImportCanTakeAndHandsOverEveryPath)
{
    juce::StringArray dropped;
    for (auto name : {"one.wav", "two.wav", "three.wav"})
    {
        const auto file = folder.child ("Dropped").getChildFile (name);
        ASSERT_TRUE (writeTone (file, 1.0));
        dropped.add (file.getFullPathName());
    }
    const auto pdf = folder.child ("Dropped").getChildFile ("notes.pdf");
    pdf.replaceWithText ("not audio");
    dropped.add (pdf.getFullPathName());

    // One audio file is enough to make a mixed drag welcome. The PDF alone is refused, and it is
    // left out of the count of 3 below.
    EXPECT_TRUE (component->isInterestedInFileDrag (dropped));
    EXPECT_FALSE (component->isInterestedInFileDrag ({pdf.getFullPathName()}));
    EXPECT_TRUE (component->isInterestedInFileDrag ({folder.child ("Dropped").getFullPathName()}))
        << "a folder counts";

    component->fileDragEnter (dropped, 10, 10);
    auto& overlay = component->getDropOverlay();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getCount(), 3);
    // JUCE paints later children over earlier ones, so the last index means in front of
    // everything.
    EXPECT_EQ (component->getIndexOfChildComponent (&overlay), component->getNumChildComponents() - 1);

    component->fileDragExit (dropped);
    EXPECT_FALSE (overlay.isVisible());

    component->fileDragEnter (dropped, 10, 10);
    component->filesDropped (dropped, 10, 10);
    EXPECT_FALSE (overlay.isVisible());
    // The review turns up some time after the drop, so the test waits for it, and stops here if it
    // never comes, before the optional is read.
    ASSERT_TRUE (runUntil ([this] { return m().importReview.has_value(); }));
    ASSERT_EQ (m().importReview->size(), 3u) << "the import skipped the PDF";
    EXPECT_TRUE ((*m().importReview)[0].path.endsWith ("one.wav"));
}
} // namespace tarnwick::test
