#include "app/MainWindow.h"

#include "app/Updates.h"
#include "platform/FileReplacement.h"
#include "platform/NativeWindow.h"
#include "platform/RestingWindowPeer.h"
#include "ui/AboutView.h"
#include "ui/TarnwickLookAndFeel.h"
#include "ui/Theme.h"

#include <TarnwickAssets.h>

namespace tarnwick
{
namespace
{
constexpr int startWidth = 1180;
constexpr int startHeight = 760;
constexpr int menuBarPixels = 24;
constexpr int maximumSize = 10000;
// X drops an icon property of a 4096² image (64 MB of pixels); window managers
// scale down from this.
constexpr int iconSize = 256;

/** The About window's switch, for a build whose update checks exist at all. */
std::optional<AboutView::AutomaticChecks> automaticUpdateChecks()
{
    if (!Updates::isConfigured())
        return std::nullopt;

    return AboutView::AutomaticChecks{&Updates::getAutomaticChecks, &Updates::setAutomaticChecks};
}
} // namespace

MainWindow::MainWindow() : MainWindow ([] { return std::make_unique<MainComponent>(); })
{
}

MainWindow::MainWindow (std::unique_ptr<MainComponent> content)
    : MainWindow ([&content] { return std::move (content); })
{
}

MainWindow::MainWindow (const std::function<std::unique_ptr<MainComponent>()>& makeContent)
    : juce::DocumentWindow ("TarnWick", Theme::window(), juce::DocumentWindow::allButtons, false)
{
    // The native window is made once everything that shapes it is set: each
    // change of style on a window already on the desktop makes a new native
    // window and shows it at once, so a start would flash windows that vanish.
    setUsingNativeTitleBar (true);
    setConstrainer (&sizeLimits);
    setResizable (true, false);
    setMenuBar (this, menuBarPixels);
    addChildComponent (fullScreenHint);
    centreWithSize (startWidth, startHeight);

    // Made, not shown, with its icon, before the main component: that waits
    // for the library, which is still being read.
    addToDesktop();
    eventPump.attachTo (getPeer());
    applyWindowIcon();

    auto content = makeContent();
    mainComponent = content.get();
    // Sized to the window's content area first, so taking it in leaves the
    // window as it is.
    const auto border = getContentComponentBorder();
    content->setSize (getWidth() - border.getLeftAndRight(), getHeight() - border.getTopAndBottom());
    setContentOwned (content.release(), true);

    // The main component has set the library's scheme by now: take its colours
    // before the first frame, so a dark start never flashes light.
    if (auto* lookAndFeel = dynamic_cast<TarnwickLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        lookAndFeel->applyThemeColours();
    setBackgroundColour (Theme::window());

    updateSizeLimits();

    const auto state = windowStateFile().loadFileAsString().trim();
    if (state.isNotEmpty() && restoreSavedWindowState (state))
    {
        // A window restored maximised keeps its saved normal bounds until the
        // window manager has maximised it; the sizes it passes through on the
        // way are not the user's.
        const auto tokens = juce::StringArray::fromTokens (state, " ", "");
        if (tokens[0] == "fs")
        {
            normalBounds = {tokens[1].getIntValue(), tokens[2].getIntValue(), tokens[3].getIntValue(),
                            tokens[4].getIntValue()};
            normalBoundsBefore = {};
        }
        placementCheck.watch (state);
        setVisible (true);
    }
    else
    {
        setVisible (true);
        setFullScreen (true);
    }

    showSizeLimitsToWindowManager();
    sizeHintWatch.startTimer (500);
}

MainWindow::~MainWindow()
{
    // The framework must not see a kiosk-mode window go; the state of a run
    // that ended in full screen is not kept.
    const auto wasFullScreen = isFullScreen();
    if (wasFullScreen)
        juce::Desktop::getInstance().setKioskModeComponent (nullptr);
    else
    {
        const auto state = windowStateToSave().toStdString();
        platform::replaceFileAtomically (windowStateFile(), state.data(), state.size());
    }

    setMenuBar (nullptr, 0);
    removeChildComponent (&fullScreenHint);
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

juce::StringArray MainWindow::getMenuBarNames()
{
    return {"View", "Playback", "Help"};
}

juce::PopupMenu MainWindow::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    if (topLevelMenuIndex == 0)
    {
        juce::PopupMenu::Item item ("Full Screen");
        item.itemID = fullScreenItem;
        item.shortcutKeyDescription = "F11";
        item.isTicked = isFullScreen();
        menu.addItem (item);
    }
    else if (topLevelMenuIndex == 1)
    {
        menu.addItem (pauseInPlaceItem, "Pause in Place", true, mainComponent->getModel().stopPausesInPlace);
    }
    else if (topLevelMenuIndex == 2)
    {
        menu.addItem (aboutItem, "About TarnWick");
        if (Updates::isConfigured())
            menu.addItem (checkForUpdatesItem, juce::String::fromUTF8 ("Check for Updates…"));
    }

    return menu;
}

void MainWindow::menuItemSelected (int menuItemID, int)
{
    auto& model = mainComponent->getModel();

    switch (menuItemID)
    {
        case fullScreenItem:
            toggleFullScreen();
            break;
        case pauseInPlaceItem:
            model.setStopPausesInPlace (!model.stopPausesInPlace);
            break;
        case aboutItem:
            showAboutWindow (automaticUpdateChecks());
            break;
        case checkForUpdatesItem:
            Updates::checkNow();
            break;
        default:
            break;
    }
}

bool MainWindow::isFullScreen() const
{
    return juce::Desktop::getInstance().getKioskModeComponent() == this;
}

void MainWindow::toggleFullScreen()
{
    auto& desktop = juce::Desktop::getInstance();
    auto* peer = getPeer();
    auto* window = peer != nullptr ? peer->getNativeHandle() : nullptr;

    // The window manager hears first, so that it keeps the window's own place
    // to go back to, and gives it back before the window asks for it again.
    if (isFullScreen())
    {
        platform::requestWindowManagerFullScreen (window, false);
        desktop.setKioskModeComponent (nullptr);
        if (maximisedBeforeFullScreen)
        {
            syncWithFrameworkDisplay();
            platform::requestWindowManagerMaximised (window);
        }
    }
    else
    {
        // The framework's full-screen state of a window with a native title bar
        // is its maximised state.
        maximisedBeforeFullScreen = juce::ResizableWindow::isFullScreen();
        platform::requestWindowManagerFullScreen (window, true);
        desktop.setKioskModeComponent (this);
        fullScreenHint.show();
    }
}

void MainWindow::updateSizeLimits()
{
    sizeLimits.setSizeLimits (mainComponent->minimumWidth(), mainComponent->minimumHeight(), maximumSize,
                              maximumSize);
    setBoundsConstrained (getBounds());
    showSizeLimitsToWindowManager();
}

void MainWindow::ContentSizeLimits::checkBounds (juce::Rectangle<int>& bounds,
                                                 const juce::Rectangle<int>& previousBounds,
                                                 const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                 bool isStretchingLeft, bool isStretchingBottom,
                                                 bool isStretchingRight)
{
    // The framework hands in the bounds with the frame added.
    auto* peer = window.getPeer();
    const auto frame = peer != nullptr && peer->getFrameSizeIfPresent() ? *peer->getFrameSizeIfPresent()
                                                                         : juce::BorderSize<int>();
    auto content = frame.subtractedFrom (bounds);
    juce::ComponentBoundsConstrainer::checkBounds (content, frame.subtractedFrom (previousBounds),
                                                   frame.subtractedFrom (limits), isStretchingTop,
                                                   isStretchingLeft, isStretchingBottom, isStretchingRight);
    bounds = frame.addedTo (content);
}

juce::Rectangle<int> MainWindow::sizeLimitsForWindowManager()
{
    // In physical pixels; the window manager's size hints, like our limits,
    // leave its frame out.
    auto* peer = getPeer();
    if (peer == nullptr)
        return {};

    const auto scale = peer->getPlatformScaleFactor();
    auto physical = [scale] (int size) { return juce::jmax (1, (int)(scale * size)); };
    return {physical (sizeLimits.getMinimumWidth()), physical (sizeLimits.getMinimumHeight()),
            physical (sizeLimits.getMaximumWidth()), physical (sizeLimits.getMaximumHeight())};
}

void MainWindow::showSizeLimitsToWindowManager()
{
    // In kiosk mode the window gives the window manager no limits.
    auto* peer = getPeer();
    if (peer == nullptr || isFullScreen())
        return;

    // The framework's own requests so far reach the server before ours.
    syncWithFrameworkDisplay();
    const auto limits = sizeLimitsForWindowManager();
    platform::setWindowSizeLimits (peer->getNativeHandle(), limits.getX(), limits.getY(), limits.getWidth(),
                                   limits.getHeight());
}

void MainWindow::SizeHintWatch::timerCallback()
{
    if (window.isFullScreen())
        return;

    const auto limits = window.sizeLimitsForWindowManager();
    if (auto* peer = window.getPeer();
        peer != nullptr &&
        !platform::windowHintsHoldMinimumSize (peer->getNativeHandle(), limits.getX(), limits.getY()))
        window.showSizeLimitsToWindowManager();
}

void MainWindow::PlacementCheck::watch (const juce::String& state)
{
    savedState = state;
    restoredSize = {window.getWidth(), window.getHeight()};
    restoredMaximised = state.startsWith ("fs ");
    checksLeft = 30;
    startTimer (100);
}

void MainWindow::PlacementCheck::timerCallback()
{
    if (--checksLeft <= 0)
    {
        finish();
        return;
    }

    // Wait for the window manager to frame the window.
    auto* peer = window.getPeer();
    if (peer == nullptr || !peer->getFrameSizeIfPresent())
        return;

    const auto maximised = platform::isMaximisedByWindowManager (peer->getNativeHandle());
    if (restoredMaximised)
    {
        // The framework's own request can be lost when the window passes
        // through a size below its limits on the way; asking again is harmless.
        if (maximised.value_or (false))
            finish();
        else
        {
            syncWithFrameworkDisplay();
            platform::requestWindowManagerMaximised (peer->getNativeHandle());
        }
        return;
    }

    // A maximised window or one in full screen is the user's doing.
    if (window.isFullScreen() || maximised.value_or (true) ||
        juce::Point<int> (window.getWidth(), window.getHeight()) == restoredSize)
    {
        finish();
        return;
    }

    // With the frame known, the framework restores the state exactly.
    window.restoreWindowStateFromString (savedState);
}

void MainWindow::PlacementCheck::finish()
{
    stopTimer();
    checksLeft = 0;
}

void MainWindow::syncWithFrameworkDisplay()
{
    // A round trip on the framework's own display connection (it asks for the
    // pointer), so that its requests so far reach the server before the
    // platform layer's, which travel on a connection of their own.
    juce::ModifierKeys::getCurrentModifiersRealtime();
    // A window at rest does not refresh, so what the round trip read waits for no refresh.
    platform::WindowEventPump::dispatchWaitingEvents();
}

void MainWindow::focusGained (FocusChangeType)
{
    // The window takes the focus when it becomes active; the shortcuts live in
    // the main component.
    if (mainComponent != nullptr)
        mainComponent->grabKeyboardFocus();
}

void MainWindow::paint (juce::Graphics& g)
{
    juce::DocumentWindow::paint (g);

    // A new native window's first paint sets its bounds once more, with no move
    // or resize to tell of it.
    if (auto* peer = getPeer(); peer != peerWithSizeHints)
    {
        peerWithSizeHints = peer;
        eventPump.attachTo (peer);
        showSizeLimitsToWindowManager();
    }
}

juce::ComponentPeer* MainWindow::createNewPeer (int styleFlags, void* nativeWindowToAttachTo)
{
    return platform::createRestingPeer (*this, styleFlags, nativeWindowToAttachTo);
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();
    rememberNormalBounds();
    showSizeLimitsToWindowManager();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    rememberNormalBounds();
    showSizeLimitsToWindowManager();
}

void MainWindow::rememberNormalBounds()
{
    auto* peer = getPeer();
    if (peer == nullptr || isFullScreen() || getBounds() == normalBounds || placementCheck.keepsRestoredBounds())
        return;

    // On its way to maximised the framework passes the window through a size
    // of a pixel or so, before the window manager says it is maximised.
    if (getWidth() < sizeLimits.getMinimumWidth() || getHeight() < sizeLimits.getMinimumHeight())
        return;

    const auto maximised = platform::isMaximisedByWindowManager (peer->getNativeHandle());
    // Either side may be the first to know: a window maximised from its title
    // bar is told by the window manager, one restored maximised by the
    // framework, while the window manager still reports the size it mapped.
    if (maximised.value_or (false) || juce::ResizableWindow::isFullScreen())
        return;

    normalBoundsBefore = normalBounds;
    normalBounds = getBounds();
}

bool MainWindow::restoreSavedWindowState (const juce::String& state)
{
    // Until the window manager has told the frame, the framework moves the
    // window by the saved frame; if it hears of the frame halfway through, it
    // also takes the frame off the size, and a busy start shrinks the window.
    // So the saved frame is folded into the position here, once, and the
    // framework never looks for a frame it has not seen.
    auto* peer = getPeer();
    if (peer == nullptr || peer->getFrameSizeIfPresent())
        return restoreWindowStateFromString (state);

    juce::StringArray tokens;
    tokens.addTokens (state, " ", "");
    tokens.removeEmptyStrings();
    const int first = tokens[0] == "fs" ? 1 : 0;
    if (tokens.size() == first + 9 && tokens[first + 4] == "frame")
    {
        const auto top = tokens[first + 5].getIntValue(), left = tokens[first + 6].getIntValue();
        tokens.set (first, juce::String (tokens[first].getIntValue() - left));
        tokens.set (first + 1, juce::String (tokens[first + 1].getIntValue() - top));
        tokens.removeRange (first + 4, 5);
    }
    return restoreWindowStateFromString (tokens.joinIntoString (" "));
}

juce::String MainWindow::windowStateToSave()
{
    const auto framework = getWindowStateAsString();
    auto* peer = getPeer();
    const auto maximised =
        peer != nullptr ? platform::isMaximisedByWindowManager (peer->getNativeHandle()) : std::nullopt;
    if (!maximised || normalBounds.isEmpty())
        return framework;

    // The framework's text: optionally "fs ", the four numbers of the bounds,
    // then what it adds of its own (the frame).
    juce::StringArray tokens;
    tokens.addTokens (framework, " ", "");
    tokens.removeEmptyStrings();
    if (tokens[0] == "fs")
        tokens.remove (0);
    if (tokens.size() < 4)
        return framework;
    tokens.removeRange (0, 4);

    auto bounds = getBounds();
    if (*maximised)
        bounds = normalBounds != getBounds() || normalBoundsBefore.isEmpty() ? normalBounds : normalBoundsBefore;

    tokens.insert (0, bounds.toString());
    if (*maximised)
        tokens.insert (0, "fs");
    return tokens.joinIntoString (" ");
}

juce::File MainWindow::windowStateFile() const
{
    return mainComponent->getModel().store->root().getChildFile ("window-state.txt");
}

void MainWindow::applyWindowIcon()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    auto icon = juce::ImageFileFormat::loadFrom (TarnwickAssets::tarnwicklogo_png,
                                                 TarnwickAssets::tarnwicklogo_pngSize);
    if (!icon.isValid())
        return;

    if (icon.getWidth() != iconSize || icon.getHeight() != iconSize)
        icon = icon.rescaled (iconSize, iconSize, juce::Graphics::highResamplingQuality);
    peer->setIcon (icon);
}
} // namespace tarnwick
