#pragma once

#include "app/FullScreenHint.h"
#include "app/MainComponent.h"
#include "platform/WindowEventPump.h"

#include <functional>
#include <memory>

namespace tarnwick
{
/** The one top-level window: native title bar, the "View", "Playback" and
    "Help" menus, and the main component as its owned content. It restores its
    position and size from "window-state.txt" in the library root and writes
    them back when it goes, and keeps its minimum size in step with the panels
    shown.

    The application object makes it in initialise and deletes it in shutdown.
    Message thread only. */
class MainWindow : public juce::DocumentWindow, public juce::MenuBarModel
{
public:
    /** The main component with the model on the environment's library. */
    MainWindow();
    /** Takes over the given content (tests hand in one on a library of their own). */
    explicit MainWindow (std::unique_ptr<MainComponent> content);
    /** Writes the window state unless full screen, then deletes the content. */
    ~MainWindow() override;

    void closeButtonPressed() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;
    void focusGained (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    void moved() override;
    void resized() override;
    /** A native window that stops refreshing while nothing in it changes. */
    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindowToAttachTo) override;

    /** True while the window is the desktop's kiosk-mode component. (The
        framework's own full-screen state of a window with a native title bar is
        its maximised state.) */
    bool isFullScreen() const;
    /** Enters or leaves kiosk mode, asking the window manager to follow;
        entering shows for a moment how to leave. */
    void toggleFullScreen();
    /** The resize limits from the main component's minimum size. */
    void updateSizeLimits();
    juce::File windowStateFile() const;

    MainComponent& getMainComponent() noexcept { return *mainComponent; }

    enum MenuItemIds
    {
        aboutItem = 1,
        checkForUpdatesItem = 2,
        fullScreenItem = 3,
        pauseInPlaceItem = 4
    };

private:
    /** The native window first, then the content that makeContent gives. */
    explicit MainWindow (const std::function<std::unique_ptr<MainComponent>()>& makeContent);
    void applyWindowIcon();
    /** The framework drops the size limits from the window manager's hints
        whenever it moves or sizes the window, so they are written again after
        each move and resize. */
    void showSizeLimitsToWindowManager();
    /** The smallest size as x and y, the largest as width and height, in the
        window manager's terms. */
    juce::Rectangle<int> sizeLimitsForWindowManager();
    static void syncWithFrameworkDisplay();
    /** Keeps the bounds the window has while neither maximised nor full screen. */
    void rememberNormalBounds();
    /** Restores the saved state the same way whenever the window manager
        tells the window its frame. */
    bool restoreSavedWindowState (const juce::String& state);
    /** The framework's window state, with the window manager's word on whether
        the window is maximised, and the normal bounds kept for a maximised one. */
    juce::String windowStateToSave();

    /** Some of the framework's own moves (one on the first paint of a new
        native window, ones that leave the bounds as they were) tell the window
        of nothing, so the hints are looked at now and then as well and the
        limits written again when they are not there. */
    struct SizeHintWatch : juce::Timer
    {
        explicit SizeHintWatch (MainWindow& w) : window (w) {}
        void timerCallback() override;
        MainWindow& window;
    };

    /** A busy window manager may frame the window at the size it had before
        its saved state was restored: the state is applied once more after the
        window is framed, until the window shows the restored size, or the
        window manager has maximised a window restored maximised. */
    struct PlacementCheck : juce::Timer
    {
        explicit PlacementCheck (MainWindow& w) : window (w) {}
        void watch (const juce::String& state);
        void timerCallback() override;
        void finish();
        bool keepsRestoredBounds() const { return checksLeft > 0 && restoredMaximised; }
        MainWindow& window;
        juce::String savedState;
        juce::Point<int> restoredSize;
        bool restoredMaximised = false;
        int checksLeft = 0;
    };

    /** The limits hold for the window's own area, the menu bar and the content;
        the framework's constrainer would hold them for the area with the window
        manager's frame around it, and let the window shrink by the frame. */
    struct ContentSizeLimits : juce::ComponentBoundsConstrainer
    {
        explicit ContentSizeLimits (MainWindow& w) : window (w) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;
        MainWindow& window;
    };

    MainComponent* mainComponent = nullptr;
    ContentSizeLimits sizeLimits{*this};
    juce::ComponentPeer* peerWithSizeHints = nullptr;
    bool maximisedBeforeFullScreen = false;
    FullScreenHint fullScreenHint;
    /** The window manager may say a window is maximised only after its new
        bounds arrived, so the bounds before the last ones are kept as well. */
    juce::Rectangle<int> normalBounds, normalBoundsBefore;
    SizeHintWatch sizeHintWatch{*this};
    PlacementCheck placementCheck{*this};
    platform::WindowEventPump eventPump;

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
} // namespace tarnwick
