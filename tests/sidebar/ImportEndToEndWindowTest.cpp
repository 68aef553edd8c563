/*
 * Follows an import from a dropped file to a stored track through the main component in a native
 * window. The fixture moves the model into that component, so the tests reach it through
 * playerModel() and not through the inherited member. Each test drops a file, waits for the import
 * sheet, answers it with a click or a key, and waits for the overlay to close before it looks at
 * the document. The steps finish some time after the call that starts them, so they are polled
 * with a timeout.
 */
#include "app/MainComponent.h"
#include "sidebar/ImportSheet.h"
#include "sidebar/SheetFixture.h"

namespace tarnwick::test
{
namespace
{
/** The main component with its panels on a real window, as the application
    shows it, over a library of the test's own. */
class ImportEndToEndWindowTest : public SheetFixture
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once and the test body does not run, so main and window
        // stay null.
        if (!useManagedTestDisplay())
            GTEST_SKIP() << "no test display with a window manager (scripts/test-services starts one)";

        SheetFixture::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        main = std::make_unique<MainComponent> (std::move (model));
        window = std::make_unique<juce::DocumentWindow> ("Tarnwick", Theme::window(), 0);
        window->setUsingNativeTitleBar (true);
        // The window only borrows the component, which main goes on owning; the second argument
        // lets the window take its size from the content.
        window->setContentNonOwned (main.get(), true);
        window->setTopLeftPosition (20, 20);
        window->setVisible (true);
        // Keys reach the window only once the window manager has made it active.
        ASSERT_TRUE (runUntil ([this] { return main->isShowing() && window->getPeer()->isFocused(); }, 5000));
    }

    void TearDown() override
    {
        // The window goes first because it still points at the component that main owns. The
        // default look and feel is cleared once both are gone.
        window.reset();
        main.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        SheetFixture::TearDown();
    }

    PlayerModel& playerModel() { return main->getModel(); }

    // Gives null until the sheet is really on screen, so it can be polled. The cast also yields
    // null when the overlay holds another kind of sheet.
    ImportSheet* shownImportSheet()
    {
        auto& overlay = main->getPromptOverlay();
        auto* sheet = dynamic_cast<ImportSheet*> (overlay.getSheet());
        return overlay.isShowing() && sheet != nullptr && sheet->isShowing() ? sheet : nullptr;
    }

    std::unique_ptr<MainComponent> main;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST_F (ImportEndToEndWindowTest, aDroppedFileOpensTheImportSheetAndAddAddsTheTrack)
{
    const auto dropped = userWav ("Practice/Take Five.wav", 1.5);
    const auto centre = main->getLocalBounds().getCentre();

    ASSERT_TRUE (main->isInterestedInFileDrag ({dropped.getFullPathName()}));
    // The drag enters before it drops, as a real one would, so the later check that the drop
    // overlay is hidden follows a full drag.
    main->fileDragEnter ({dropped.getFullPathName()}, centre.x, centre.y);
    main->filesDropped ({dropped.getFullPathName()}, centre.x, centre.y);

    ASSERT_TRUE (runUntil ([this] { return shownImportSheet() != nullptr; }, 30000));
    auto* sheet = shownImportSheet();
    EXPECT_EQ (sheet->getSheetTitle(), "Name these files");
    EXPECT_EQ (sheet->countText(), "1 to add");
    ASSERT_EQ (sheet->getNumRows(), 1);
    auto& title = sheet->getRow (0).getTitleField().editor;
    EXPECT_EQ (title.getText(), "Take Five");
    EXPECT_TRUE (runUntil ([&title] { return title.hasKeyboardFocus (false); }, 3000));
    EXPECT_FALSE (main->getDropOverlay().isVisible());

    saveArtefact (window->createComponentSnapshot (window->getLocalBounds()), "import-sheet-in-window");

    // The musician names the soloist and presses Add.
    sheet->getRow (0).getSoloistField().editor.setText ("Paul Desmond", false);
    // The button's centre is taken in screen coordinates and mapped back, since getLocalPoint with
    // a null source reads its point as a screen position.
    const auto add = sheet->getSaveButton().getScreenBounds().getCentre().toFloat();
    auto& save = sheet->getSaveButton();
    click (save, save.getLocalPoint (nullptr, add), save.getLocalPoint (nullptr, add));

    ASSERT_TRUE (runUntil ([this] { return !main->getPromptOverlay().isVisible(); }, 10000));
    // The copy into "Media" is made on the pool.
    ASSERT_TRUE (runUntil ([this] { return !playerModel().busy; }, 30000));
    const auto& tracks = playerModel().store->document().tracks;
    // This must stop the test on failure, because the lines below index the first track.
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (tracks[0].title, "Take Five");
    EXPECT_EQ (tracks[0].soloist, "Paul Desmond");
    EXPECT_TRUE (playerModel().store->hasMediaFile (tracks[0]));
    EXPECT_EQ (playerModel().currentTrackId, std::optional<juce::Uuid> (tracks[0].id));
    EXPECT_TRUE (dropped.existsAsFile());
    EXPECT_FALSE (playerModel().hasPendingPrompt());
}

TEST_F (ImportEndToEndWindowTest, escapeInTheImportSheetAddsNothing)
{
    const auto dropped = userWav ("Practice/Blue Rondo.wav", 1.0);
    main->filesDropped ({dropped.getFullPathName()}, 100, 100);
    ASSERT_TRUE (runUntil ([this] { return shownImportSheet() != nullptr; }, 30000));
    auto& title = shownImportSheet()->getRow (0).getTitleField().editor;
    ASSERT_TRUE (runUntil ([&title] { return title.hasKeyboardFocus (false); }, 3000));

    // The key enters at the window's peer and travels to whichever component has the focus, which
    // is why the test first waits for the title field to get it.
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (runUntil ([this] { return !main->getPromptOverlay().isVisible(); }, 10000));
    EXPECT_TRUE (playerModel().store->document().tracks.empty());
    EXPECT_TRUE (dropped.existsAsFile());
}
} // namespace tarnwick::test
