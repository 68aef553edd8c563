// The main window, the shortcut sheet and the About window in this process, on
// the test display with a window manager (the framework's windows need the
// atoms one makes): what needs a real desktop window (the first frame's
// colours, menus, kiosk mode, focus, call-out boxes).

#include "app/MainWindow.h"
#include "app/MainComponentFixture.h"
#include "platform/NativeWindow.h"
#include "support/StoreFixtures.h"
#include "ui/AboutView.h"
#include "ui/CheatSheetView.h"
#include "ui/Rendering.h"
#include "ui/TarnwickLookAndFeel.h"

namespace tarnwick::test
{
namespace
{
// Gives the texts in menu order. The iterator is not asked to recurse, so submenus are not
// entered.
juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        texts.add (items.getItem().text);
    return texts;
}

// Returns null when no item has the id. The pointer leads into the menu passed in and is good only
// while that menu lives; a temporary menu lasts to the end of the full expression, which is enough
// for reading isTicked from the result directly.
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (items.getItem().itemID == id)
            return &items.getItem();
    return nullptr;
}
} // namespace

// Puts the fixture's main component into a real desktop window. Until openWindow() is called, a
// test works with component and m(); after it, component is empty and the model is reached through
// wm().
class InProcessAppWindow : public MainComponentFixture
{
protected:
    void SetUp() override
    {
        const auto display = juce::SystemStats::getEnvironmentVariable ("TARNWICK_TEST_WM_DISPLAY", {});
        if (display.isEmpty())
            GTEST_SKIP() << "no test display with a window manager (scripts/test-services starts one)";
        // The X connection reads DISPLAY when it opens, so the variable has to be set before the
        // desktop is asked for its displays below.
        setEnvironment ("DISPLAY", display);
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "the framework opened no display";

        // Installed before the base set-up runs, so that whatever is created there finds these
        // colours in force.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        MainComponentFixture::SetUp();
    }

    // GoogleTest calls this even when SetUp skipped, with window still null. The window goes first
    // because it owns the main component by then, and the look-and-feel is withdrawn last, when
    // the components that draw with it are gone.
    void TearDown() override
    {
        window.reset();
        closeAboutWindow();
        MainComponentFixture::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** The window takes over the fixture's main component. */
    MainWindow& openWindow()
    {
        // The observer is detached while component still leads to the model; the next line empties
        // component.
        m().removeChangeListener (&observer);
        window = std::make_unique<MainWindow> (std::move (component));
        return *window;
    }

    // Valid only while window is set, that is, between openWindow() and window.reset().
    PlayerModel& wm() { return window->getMainComponent().getModel(); }

    SchemeRestorer restoreScheme;
    TarnwickLookAndFeel lookAndFeel;
    // Declared after lookAndFeel, so it is also destroyed before it.
    std::unique_ptr<MainWindow> window;
};

TEST_F (InProcessAppWindow, aDarkStartHasItsColoursBeforeTheFirstFrame)
{
    // The fixture's component has already had its start. It is dropped so that a fresh one can
    // start from the document saved below.
    m().removeChangeListener (&observer);
    component.reset();
    // Everything is set to light first, so the dark colours checked at the end can only come from
    // the new start.
    Theme::setDark (false);
    lookAndFeel.applyThemeColours();
    {
        // The block ends this store's life before makeStore() opens the next one, and saveNow()
        // writes the flag without waiting for a later save.
        LibraryStore store (storeOptionsFor (root()));
        store.updateDocument ([] (LibraryDocument& document) { document.darkMode = true; });
        store.saveNow();
    }

    // Nothing has run from the message loop yet: this is what the first frame paints.
    window = std::make_unique<MainWindow> (
        std::make_unique<MainComponent> (std::make_unique<PlayerModel> (makeStore(), fastOptions())));
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff2e3841));
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff3b4754))
        << "the menu bar draws from the menus' colour";
}

TEST_F (InProcessAppWindow, menusTickWhatTheyToggleAndHelpHoldsOnlyAbout)
{
    auto& main = openWindow();
    // The order matters beyond the names: 0, 1 and 2 are the indexes by which the menus are
    // fetched and their items selected below.
    EXPECT_EQ (main.getMenuBarNames(), juce::StringArray ("View", "Playback", "Help"));
    EXPECT_EQ (itemTexts (main.getMenuForIndex (2, "Help")), juce::StringArray ("About TarnWick"))
        << "no update feed: no check for updates";

    auto view = main.getMenuForIndex (0, "View");
    ASSERT_NE (findItem (view, MainWindow::fullScreenItem), nullptr);
    EXPECT_EQ (findItem (view, MainWindow::fullScreenItem)->shortcutKeyDescription, "F11");
    EXPECT_FALSE (findItem (view, MainWindow::fullScreenItem)->isTicked);

    // F11 and the item toggle the same state, and the tick follows it.
    EXPECT_TRUE (main.getMainComponent().keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_TRUE (main.isFullScreen());
    // A fetched menu is a snapshot. The copy taken before F11 still carries the old tick, so the
    // menu is fetched again after the toggle.
    view = main.getMenuForIndex (0, "View");
    EXPECT_TRUE (findItem (view, MainWindow::fullScreenItem)->isTicked);
    main.menuItemSelected (MainWindow::fullScreenItem, 0);
    EXPECT_FALSE (main.isFullScreen());

    EXPECT_FALSE (findItem (main.getMenuForIndex (1, "Playback"), MainWindow::pauseInPlaceItem)->isTicked);
    // The second argument is the index of the top-level menu, 1 for Playback.
    main.menuItemSelected (MainWindow::pauseInPlaceItem, 1);
    EXPECT_TRUE (wm().stopPausesInPlace);
    EXPECT_TRUE (findItem (main.getMenuForIndex (1, "Playback"), MainWindow::pauseInPlaceItem)->isTicked);

    main.menuItemSelected (99, 0);
    EXPECT_FALSE (main.isFullScreen()) << "other ids do nothing";
}

TEST_F (InProcessAppWindow, fullScreenKeyWorksOverSheetsAndTheNotesViewer)
{
    auto& main = openWindow();
    const juce::KeyPress f11 (juce::KeyPress::F11Key);

    // The state is set and the key sent with no delivery between them, so the key has to work from
    // the moment the model holds a pending sheet, whether or not the sheet is on screen yet.
    wm().pendingDeleteTracks = std::set<juce::Uuid>{track.id};
    EXPECT_TRUE (main.getMainComponent().keyPressed (f11));
    EXPECT_TRUE (main.isFullScreen());

    wm().pendingDeleteTracks.reset();
    wm().setNotesViewerOpen (true);
    // Full screen is still on from the first press, so this second one has to turn it off.
    EXPECT_TRUE (main.getMainComponent().keyPressed (f11));
    EXPECT_FALSE (main.isFullScreen());
    EXPECT_FALSE (main.getMainComponent().keyPressed (
                      juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::shiftModifier, 0)) &&
                  main.isFullScreen())
        << "Shift+F11 is no full-screen key";
}

TEST_F (InProcessAppWindow, minimumSizeFollowsThePanels)
{
    auto& main = openWindow();
    // The pointer is fetched once and read again after the panels change, so the window has to
    // adjust this same constrainer and not replace it.
    auto* limits = main.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 850);
    EXPECT_EQ (limits->getMinimumHeight(), 520);

    wm().setNotesPanelVisible (true);
    wm().setEqPanelVisible (true);
    // Sends the pending change message synchronously. The message loop does not run, so the new
    // limits must be set within the change callback itself.
    wm().dispatchPendingMessages();
    // The notes panel adds 230 to 850 and the equaliser 181 to 520, the same sums as for the
    // component's own minimum size.
    EXPECT_EQ (limits->getMinimumWidth(), 1080) << "at once";
    EXPECT_EQ (limits->getMinimumHeight(), 701);
}

TEST_F (InProcessAppWindow, quittingInFullScreenLeavesKioskModeAndTheSavedStateAlone)
{
    const auto state = root().getChildFile ("window-state.txt");
    // Written before the window opens. Full-screen bounds saved on closing would overwrite these
    // four numbers and lose the user's normal window position.
    ASSERT_TRUE (state.replaceWithText ("300 200 1100 700"));

    auto& main = openWindow();
    main.toggleFullScreen();
    ASSERT_TRUE (main.isFullScreen());
    // The window is destroyed while still in full screen, without toggling back first. The desktop
    // must not be left pointing at a kiosk component that no longer exists.
    window.reset();

    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    EXPECT_EQ (state.loadFileAsString(), "300 200 1100 700");
}

TEST_F (InProcessAppWindow, theSavedStateGoesThroughALinkToTheFileItLeadsTo)
{
    const auto kept = root().getChildFile ("kept-state.txt");
    ASSERT_TRUE (kept.create());
    const auto state = root().getChildFile ("window-state.txt");
    // The call is made on the target: it creates state as a link that leads to kept, and true lets
    // it replace an existing file.
    ASSERT_TRUE (kept.createSymbolicLink (state, true));

    openWindow();
    // Closing the window is what writes the state.
    window.reset();

    // A save that put a new file in place of the old one would turn the link into a plain file and
    // leave kept empty.
    EXPECT_TRUE (state.isSymbolicLink());
    EXPECT_EQ (state.getLinkedTarget(), kept);
    // The kept file was created empty, so its four or more numbers can only have come through the
    // link.
    EXPECT_GE (juce::StringArray::fromTokens (kept.loadFileAsString(), " ", "").size(), 4)
        << kept.loadFileAsString();
}

TEST_F (InProcessAppWindow, aClickOutsideATextFieldEndsTypingUnlessASheetIsOpen)
{
    auto& main = openWindow();
    auto& content = main.getMainComponent();
    juce::TextEditor* search = nullptr;
    // The field is found by type, as the first text editor among the sidebar's direct children.
    // The cast assigns on each pass, so search ends up null when there is none.
    for (auto* child : content.getSidebar().getChildren())
        if ((search = dynamic_cast<juce::TextEditor*> (child)) != nullptr)
            break;
    ASSERT_NE (search, nullptr) << "the sidebar's search field";

    auto clickOnWaveform = [&]
    {
        auto& waveform = content.getWaveformPanel();
        // The event is made from the waveform panel but handed straight to the main component's
        // handler, so neither the pointer nor the window manager plays a part.
        content.mouseDown (mouseAt (waveform, 20.0f, 20.0f));
    };

    // The keyboard goes to the window the window manager keeps active.
    main.toFront (true);
    // Focus arrives from the window manager as a later event, and no component can take the
    // keyboard until its window has it.
    ASSERT_TRUE (runUntil ([&main] { return main.getPeer() != nullptr && main.getPeer()->isFocused(); }));

    search->grabKeyboardFocus();
    ASSERT_TRUE (search->hasKeyboardFocus (false));
    EXPECT_FALSE (content.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)))
        << "keys stay with the text";
    clickOnWaveform();
    EXPECT_TRUE (content.hasKeyboardFocus (false));

    // The first click took the focus away, so the field has to take it again before the case with
    // a sheet.
    search->grabKeyboardFocus();
    wm().pendingDeleteTracks = std::set<juce::Uuid>{track.id};
    clickOnWaveform();
    EXPECT_TRUE (search->hasKeyboardFocus (false)) << "a pending sheet keeps the focus where it is";
}

TEST_F (InProcessAppWindow, theShortcutsGetTheKeyboardBackWhenAFieldOrASheetLetsItGo)
{
    auto& main = openWindow();
    auto& content = main.getMainComponent();
    juce::TextEditor* search = nullptr;
    for (auto* child : content.getSidebar().getChildren())
        if ((search = dynamic_cast<juce::TextEditor*> (child)) != nullptr)
            break;
    ASSERT_NE (search, nullptr) << "the sidebar's search field";

    main.toFront (true);
    ASSERT_TRUE (runUntil ([&main] { return main.getPeer() != nullptr && main.getPeer()->isFocused(); }));

    // Escape in the search field clears it and hands the keyboard back.
    search->grabKeyboardFocus();
    // Some text goes in first, so that Escape meets a field in use and not an empty one.
    search->insertTextAtCaret ("blue");
    ASSERT_TRUE (search->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The focus may come back through a later message, so it is waited for and not read at once.
    EXPECT_TRUE (runUntil ([&content] { return content.hasKeyboardFocus (false); }, 3000))
        << "Escape in the search field";

    // So does Return.
    search->grabKeyboardFocus();
    // The key goes straight to the editor; the focus was put back into it first, as Escape had
    // moved it away.
    ASSERT_TRUE (search->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (runUntil ([&content] { return content.hasKeyboardFocus (false); }, 3000))
        << "Return in the search field";

    // A sheet that goes leaves the keyboard to the shortcuts, not to nobody.
    wm().requestNewTrackGroup ({track.id});
    auto& overlay = content.getPromptOverlay();
    // The sheet appears only after the model's change has been delivered. Passing true also
    // accepts focus on a child of the sheet, such as its text field.
    ASSERT_TRUE (runUntil (
        [&overlay] { return overlay.getSheet() != nullptr && overlay.getSheet()->hasKeyboardFocus (true); },
        3000));
    // Cancelling may remove the sheet, so no pointer to it is kept; the wait below asks the
    // overlay afresh each time.
    overlay.getSheet()->onCancel();
    EXPECT_TRUE (runUntil ([&content, &overlay]
                           { return overlay.getSheet() == nullptr && content.hasKeyboardFocus (false); },
                           3000))
        << "after the group-name sheet closed";
}

TEST_F (InProcessAppWindow, theAboutWindowIsOneWindowMadeAgainAfterItCloses)
{
    showAboutWindow();
    auto* first = getAboutWindow();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getContentComponent()->getWidth(), 380);
    EXPECT_EQ (first->getContentComponent()->getHeight(), first->getView().getHeight());

    showAboutWindow();
    // The window is still open, so equal addresses do prove that it is the same one.
    EXPECT_EQ (getAboutWindow(), first) << "brought to the front, not made again";

    first->closeButtonPressed();
    EXPECT_EQ (getAboutWindow(), nullptr);
    showAboutWindow();
    // After the close, first is only an old address that a new window could happen to get again.
    // The check therefore asks for a window, not for a different address.
    EXPECT_NE (getAboutWindow(), nullptr);
}

//==============================================================================
class InProcessAppWindowCheatSheet : public InProcessAppWindow
{
protected:
    void SetUp() override
    {
        InProcessAppWindow::SetUp();
        // A skip in the base set-up returns only from that function. Without this check the anchor
        // would go on to the desktop with no display to hold it.
        if (IsSkipped())
            return;
        anchor.setBounds (100, 100, 40, 20);
        // The anchor gets a window of its own, so that the call-out box has a place on screen to
        // point at.
        anchor.addToDesktop (0);
        anchor.setVisible (true);
    }

    void TearDown() override
    {
        // Assigning an empty handle lets the box go, but it closes through messages. The loop runs
        // for a moment so that it is gone before the base tears down the model and the display's
        // look-and-feel.
        handle = CheatSheetHandle();
        runMessageLoop (50);
        InProcessAppWindow::TearDown();
    }

    // Opens the sheet and returns with nothing left to deliver. A failed assertion leaves only
    // this function and not the test that called it, which is why tests look at the box again
    // before using it.
    void open()
    {
        // The current track's overview and waveform arrive from the pool with
        // change messages of their own: first let them come.
        ASSERT_TRUE (runUntil ([this] { return m().peakOverview.has_value() && m().waveform != nullptr; }));
        deliverChanges();

        m().cheatSheetVisible = true;
        handle = showCheatSheet (m(), anchor);
        ASSERT_TRUE (handle.isOpen());
        ASSERT_TRUE (runUntilTheBoxHasTheFocus());
        deliverChanges();
        // Cleared last, so that a test counts only the changes made after the sheet was open.
        observer.changes = 0;
    }

    /** The box takes the keyboard a moment after it shows: until then the
        window manager's focus changes can still reach the anchor, and a
        blocked window that gains the focus dismisses the box. */
    bool runUntilTheBoxHasTheFocus()
    {
        // The links are checked in turn because the handle may have no box, and a box may have no
        // window yet.
        return runUntil (
            [this]
            {
                auto* box = handle.getBox();
                return box != nullptr && box->getPeer() != nullptr && box->getPeer()->isFocused();
            });
    }

    juce::Component anchor;
    // Declared after anchor, so the handle is destroyed before the component the box points at.
    CheatSheetHandle handle;
};

TEST_F (InProcessAppWindowCheatSheet, aClickOutsideClosesItAndClearsTheFlagOnce)
{
    open();
    auto* box = handle.getBox();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isOnDesktop());
    EXPECT_EQ (dynamic_cast<CheatSheetView*> (box->getChildComponent (0))->getHeight(), 750);

    // JUCE calls this on a modal component when input lands outside it, so it stands for the click
    // without needing a pointer.
    box->inputAttemptWhenModal();
    ASSERT_TRUE (runUntil ([this] { return !handle.isOpen(); }));
    deliverChanges();
    EXPECT_FALSE (m().cheatSheetVisible);
    // Exactly one: none would mean that nobody was told of the cleared flag, two that it was
    // cleared or announced twice.
    EXPECT_EQ (observer.changes, 1);
}

TEST_F (InProcessAppWindowCheatSheet, questionMarkClosesItFromTheBoxAsWell)
{
    open();
    // The box has the keyboard while it is open; the key goes in as the window's own.
    auto* peer = handle.getBox()->getPeer();
    ASSERT_NE (peer, nullptr);
    // The key enters at the window and travels to whatever has the focus, as a typed one would.
    // The question mark is passed as the text character as well as the key code.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('?', juce::ModifierKeys::shiftModifier, '?')));

    ASSERT_TRUE (runUntil ([this] { return !handle.isOpen(); }));
    deliverChanges();
    EXPECT_FALSE (m().cheatSheetVisible);
    EXPECT_EQ (observer.changes, 1);
}

TEST_F (InProcessAppWindowCheatSheet, theShortcutsItListsWorkWhileItIsOpen)
{
    // Stands in for the waveform panel's sheet button inside the main component.
    struct KeyTaker : juce::Component
    {
        // Keeps a copy of each key for the checks below and reports it as used, which ends its way
        // here.
        bool keyPressed (const juce::KeyPress& key) override
        {
            keys.push_back (key);
            return true;
        }
        std::vector<juce::KeyPress> keys;
    } taker;
    anchor.addAndMakeVisible (taker);
    taker.setBounds (anchor.getLocalBounds());

    ASSERT_TRUE (runUntil ([this] { return m().peakOverview.has_value() && m().waveform != nullptr; }));
    deliverChanges();
    m().cheatSheetVisible = true;
    // The steps of open() are repeated because the sheet has to be opened from taker, which is
    // where the box passes on the keys it does not use itself.
    handle = showCheatSheet (m(), taker);
    ASSERT_TRUE (handle.isOpen());
    ASSERT_TRUE (runUntilTheBoxHasTheFocus());
    auto* peer = handle.getBox()->getPeer();
    ASSERT_NE (peer, nullptr);

    // The box has the keyboard while it is open: a musician trying a key from
    // the sheet gets what the key does, and the sheet stays.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F11Key)));
    ASSERT_EQ (taker.keys.size(), 2u);
    EXPECT_EQ (taker.keys[0].getKeyCode(), juce::KeyPress::spaceKey);
    EXPECT_EQ (taker.keys[1].getKeyCode(), juce::KeyPress::F11Key);
    // Gives a dismissal set off by either key the time to happen, so that the check below would
    // notice it.
    runMessageLoop (50);
    // The keys below go to the box's window, which is gone with the box.
    ASSERT_TRUE (handle.isOpen());

    // Escape still closes it, and reaches nothing else.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (runUntil ([this] { return !handle.isOpen(); }));
    EXPECT_EQ (taker.keys.size(), 2u);
}

TEST_F (InProcessAppWindowCheatSheet, withoutACompositorItIsOpaqueToItsEdges)
{
    // Without a compositing manager, a transparent pixel of the box's window
    // shows black.
    ASSERT_FALSE (platform::displayHasCompositingManager()) << "the test display runs no compositing manager";
    open();
    auto* box = handle.getBox();
    ASSERT_NE (box, nullptr);

    // A snapshot of the box's own painting at scale 1, so one image pixel is one pixel of the box.
    const auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
    saveArtefact (image, "cheat-sheet-without-compositor");
    int transparent = 0;
    // The whole image is counted before anything is reported, so a failure tells how much is
    // transparent.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            transparent += image.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;
    EXPECT_EQ (transparent, 0) << "of " << image.getWidth() << " x " << image.getHeight();
    // Halfway down, the row is clear of the corners: the outermost pixel has to be the border and
    // the fifth the surface behind the content.
    EXPECT_EQ (image.getPixelAt (0, image.getHeight() / 2), Theme::border());
    EXPECT_EQ (image.getPixelAt (4, image.getHeight() / 2), Theme::surface());
}

TEST_F (InProcessAppWindowCheatSheet, theModelClosingItFirstSendsNoSecondMessage)
{
    open();
    // The handle is about to be replaced, so the box is followed by a pointer that turns null when
    // the component is deleted.
    juce::Component::SafePointer<juce::CallOutBox> box (handle.getBox());
    // The flag is cleared directly, which sends no message, and before the handle lets go. The
    // closing box then finds nothing to clear, and the count stays at 0.
    m().cheatSheetVisible = false;
    handle = CheatSheetHandle();

    ASSERT_TRUE (runUntil ([&box] { return box == nullptr; }));
    deliverChanges();
    EXPECT_EQ (observer.changes, 0);
}

TEST_F (InProcessAppWindowCheatSheet, aSheetWhoseModelWentClosesWithoutTouchingIt)
{
    open();
    juce::Component::SafePointer<juce::CallOutBox> box (handle.getBox());
    // The observer has to be detached while the model still exists; the model goes with the
    // component on the next line.
    m().removeChangeListener (&observer);
    component.reset();

    // The box outlived the model and closes only now, so closing must not try to clear the flag in
    // it.
    handle = CheatSheetHandle();
    EXPECT_TRUE (runUntil ([&box] { return box == nullptr; }));
}
} // namespace tarnwick::test
