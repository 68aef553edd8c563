/*
 * Checks keyboard focus and key handling of sheets in a real window, which needs a display with a
 * window manager and is skipped without one. Each test puts a prompt into the model, refreshes the
 * overlay so that it builds the matching sheet, and lets posted messages run before looking at it.
 * Keys then enter through the window's peer, so they take the route through the focused component,
 * and the result is read back from the model. Focus arrives asynchronously, so it is waited for
 * with a time limit instead of being checked once.
 */
#include "sidebar/ConfirmPrompt.h"
#include "sidebar/NamePrompt.h"
#include "sidebar/NotePromptSheet.h"
#include "sidebar/PromptOverlay.h"
#include "sidebar/SheetFixture.h"

namespace tarnwick::test
{
namespace
{
/** Stands in for the main component under the overlay. */
struct WindowHost : juce::Component
{
    // Fills the whole area, as a component marked opaque must, and gives the veil a known colour
    // to lie over.
    void paint (juce::Graphics& g) override { g.fillAll (Theme::window()); }
};

/** The overlay on a real window of the test display, as the main window holds it. */
class SheetWindowTest : public SheetFixture
{
protected:
    void SetUp() override
    {
        // Comes before the base set-up, because the display has to be chosen before anything opens
        // it. A skip in SetUp also keeps the test body from running.
        if (!useManagedTestDisplay())
            GTEST_SKIP() << "no test display with a window manager (scripts/test-services starts one)";

        SheetFixture::SetUp();

        overlay = std::make_unique<PromptOverlay> (*model);
        host.setOpaque (true);
        // Added without being made visible: showing the overlay is left to its own refresh.
        host.addChildComponent (*overlay);
        host.setBounds (40, 40, 900, 600);
        overlay->setBounds (host.getLocalBounds());
        host.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        host.setVisible (true);
        if (host.getPeer() == nullptr)
            GTEST_SKIP() << "the test display did not open a window";
        // Keys reach the window only once the window manager has made it active.
        ASSERT_TRUE (activate (host));
    }

    /** Brings the window to the front and waits until the window manager has
        made it the active one, asking again each second: on a busy machine it
        can miss a request that comes before it has taken the window in. */
    static bool activate (juce::Component& window)
    {
        // The peer is looked up on each call, because a component has none while it is off the
        // desktop.
        auto focused = [&window] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); };
        // Twenty attempts of up to a second each, so a window that is never activated fails after
        // about 20 s instead of hanging.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            window.toFront (true);
            if (runUntil ([&] { return window.isShowing() && focused(); }, 1000))
                return true;
        }
        return false;
    }

    void TearDown() override
    {
        // The overlay refers to the model and is a child of the host, so it goes first. This also
        // runs after a skipped set-up, where the pointer may still be null and reset does nothing.
        overlay.reset();
        host.removeFromDesktop();
        SheetFixture::TearDown();
    }

    /** Delivers a key as the window system would: to the focused component first. */
    bool pressKey (int keyCode) { return host.getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }

    // To be called after each change to the model's prompts: the refresh brings the sheet in line,
    // and the loop then runs what that posted, such as requests for focus.
    void refreshAndSettle()
    {
        overlay->refresh();
        deliverPostedMessages();
    }

    WindowHost host;
    std::unique_ptr<PromptOverlay> overlay;
};
} // namespace

TEST_F (SheetWindowTest, aNoteSheetFocusesItsNameWithTheTextSelected)
{
    const auto track = addTrack (*model->store, "Moment's Notice", 2.0);
    model->selectTrack (track.id, false);
    // A note needs a stretch of the track, here one second within the two seconds of media.
    model->loopA = 0.2;
    model->loopB = 1.2;
    model->requestAddNote();
    refreshAndSettle();

    // The cast doubles as the check that the overlay chose the right kind of sheet for the prompt.
    auto* sheet = dynamic_cast<NotePromptSheet*> (overlay->getSheet());
    ASSERT_NE (sheet, nullptr);
    auto& name = sheet->getNameField().editor;
    // Passing false leaves out child components, so the editor itself must have the focus.
    EXPECT_TRUE (runUntil ([&name] { return name.hasKeyboardFocus (false); }, 3000));
    EXPECT_EQ (name.getHighlightedText(), "note 1");

    // Typing replaces the proposed name; Return saves once.
    EXPECT_TRUE (host.getPeer()->handleKeyPress (juce::KeyPress ('C', {}, 'C')));
    EXPECT_TRUE (pressKey (juce::KeyPress::returnKey));
    // Return in a text editor is answered through a posted message, so the prompt is still open
    // until the loop has run.
    deliverPostedMessages();
    EXPECT_FALSE (model->notePrompt.has_value());
    const auto notes = storedTrack (track.id).licks;
    // Stops the test when the count is wrong, since the next line reads the first element.
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].name, "C");
}

TEST_F (SheetWindowTest, shiftEscapeInATextFieldLeavesTheSheetOpenAndPlainEscapeCancels)
{
    const auto track = addTrack (*model->store, "Yardbird Suite", 2.0);
    model->selectTrack (track.id, false);
    model->loopA = 0.2;
    model->loopB = 1.2;
    model->requestAddNote();
    refreshAndSettle();

    auto* sheet = dynamic_cast<NotePromptSheet*> (overlay->getSheet());
    ASSERT_NE (sheet, nullptr);
    auto& name = sheet->getNameField().editor;
    ASSERT_TRUE (runUntil ([&name] { return name.hasKeyboardFocus (false); }, 3000));

    for (const auto modifier : {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier})
    {
        // The key is reported as used although nothing happens, so it does not travel on from the
        // field to another handler.
        EXPECT_TRUE (host.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
        deliverPostedMessages();
        EXPECT_TRUE (model->notePrompt.has_value()) << "a modified Escape does nothing";
    }

    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    deliverPostedMessages();
    EXPECT_FALSE (model->notePrompt.has_value());
    // Cancelling must leave the stored track as it was, not just close the prompt.
    EXPECT_TRUE (storedTrack (track.id).licks.empty());
}

TEST_F (SheetWindowTest, theFocusComesBackToTheSheetWhenTheWindowTakesIt)
{
    model->trackGroupNamePrompt = PlayerModel::GroupNamePrompt{std::nullopt, "Group 1"};
    refreshAndSettle();
    auto* sheet = dynamic_cast<NamePrompt*> (overlay->getSheet());
    ASSERT_NE (sheet, nullptr);
    auto& name = sheet->getNameField().editor;
    ASSERT_TRUE (runUntil ([&name] { return name.hasKeyboardFocus (false); }, 3000));

    // As the main window does when it becomes active again after a menu has closed.
    host.setWantsKeyboardFocus (true);
    // Takes the focus away from the field on purpose; the wait below passes only if it is handed
    // back.
    host.grabKeyboardFocus();
    EXPECT_TRUE (runUntil ([&name] { return name.hasKeyboardFocus (false); }, 3000));

    // A click on the veil leaves it there too.
    auto* peer = host.getPeer();
    // In the corner of the 900 by 600 window, well away from the sheet in its centre.
    const juce::Point<float> veil (10.0f, 10.0f);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, veil,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f,
                            juce::Time::currentTimeMillis());
    // The same point with no button held, which makes it the release of the press above.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, veil, {}, 0.0f, 0.0f,
                            juce::Time::currentTimeMillis());
    deliverPostedMessages();
    EXPECT_TRUE (runUntil ([&name] { return name.hasKeyboardFocus (false); }, 3000));

    EXPECT_TRUE (host.getPeer()->handleKeyPress (juce::KeyPress ('A', {}, 'A')));
    // A lone A means that the proposed name was still selected: had the selection been lost on the
    // way, the letter would have joined Group 1.
    EXPECT_EQ (name.getText(), "A");
}

TEST_F (SheetWindowTest, aSheetOpenedWhileItsWindowIsInactiveGetsTheFocusWhenTheWindowComesBack)
{
    // Another window of the program, the About window say, is the active one.
    WindowHost other;
    other.setWantsKeyboardFocus (true);
    other.setBounds (300, 300, 200, 150);
    other.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    other.setVisible (true);
    // The host has to be inactive before the prompt opens, otherwise the sheet could take the
    // focus straight away and the case would not arise.
    ASSERT_TRUE (activate (other));

    model->trackGroupNamePrompt = PlayerModel::GroupNamePrompt{std::nullopt, "Group 1"};
    refreshAndSettle();
    auto* sheet = dynamic_cast<NamePrompt*> (overlay->getSheet());
    ASSERT_NE (sheet, nullptr);

    ASSERT_TRUE (activate (host));
    auto& name = sheet->getNameField().editor;
    // Nothing refreshes the overlay after the host is activated, so the sheet must pick up the
    // focus from the window's return alone.
    EXPECT_TRUE (runUntil ([&name] { return name.hasKeyboardFocus (false); }, 5000));
    other.removeFromDesktop();
}

TEST_F (SheetWindowTest, aSheetWithoutFieldsTakesTheFocusForReturnAndEscape)
{
    const auto track = addTrack (*model->store, "Naima", 0.0, 30.0);
    model->requestDeleteTracks ({track.id});
    refreshAndSettle();

    auto* sheet = dynamic_cast<ConfirmPrompt*> (overlay->getSheet());
    ASSERT_NE (sheet, nullptr);
    // With no field to focus, the sheet itself must hold the focus, or the keys would not reach
    // its handler.
    EXPECT_TRUE (runUntil ([sheet] { return sheet->hasKeyboardFocus (false); }, 3000));

    // No posted messages to wait for here: the sheet handles the key itself, without an editor in
    // between.
    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_FALSE (model->pendingDeleteTracks.has_value());
    EXPECT_EQ (model->store->document().tracks.size(), 1u);

    // An empty list still counts as an open review, so the sheet appears with no rows and Return
    // has to close it.
    model->importReview = std::vector<AddedFile>();
    refreshAndSettle();
    EXPECT_TRUE (runUntil ([this] { return overlay->getSheet()->hasKeyboardFocus (false); }, 3000));
    EXPECT_TRUE (pressKey (juce::KeyPress::returnKey));
    EXPECT_FALSE (model->importReview.has_value());
}

TEST_F (SheetWindowTest, theSheetIsDrawnOverTheVeilOnTheScreen)
{
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        // Setting the prompt directly is enough for drawing, so no track or stored note is needed.
        model->pendingDeleteNote = Lick{};
        model->pendingDeleteNote->name = "coda";
        refreshAndSettle();
        host.repaint();
        deliverPostedMessages();

        auto image = host.createComponentSnapshot (host.getLocalBounds());
        saveArtefact (image, "prompt-overlay-window");
        // The expected colour is computed by the same blending the veil undergoes, so the check
        // follows the theme in both schemes.
        const auto veiled = Theme::window().overlaidWith (PromptOverlay::veilColour());
        EXPECT_TRUE (near (image.getPixelAt (10, 10), veiled)) << dark;
        // The middle of the 900 by 600 host, where the sheet must cover the veil.
        EXPECT_TRUE (near (image.getPixelAt (450, 300), Theme::surface())) << dark;

        // Closing the prompt must hide the overlay, and it lets the dark pass build its sheet
        // anew.
        model->pendingDeleteNote.reset();
        refreshAndSettle();
        EXPECT_FALSE (overlay->isVisible());
    }
}
} // namespace tarnwick::test
