#pragma once

#include <optional>

namespace tarnwick::platform
{
/** What the framework does not tell the window manager about a top-level
    window. nativeWindow is the peer's native handle. Message thread only. */

/** Asks the window manager to show the window full screen, without its title
    bar and above the desktop's panels, or to stop doing so
    (_NET_WM_STATE_FULLSCREEN). Without a window manager nothing changes. */
void requestWindowManagerFullScreen (void* nativeWindow, bool fullScreen);

/** Asks the window manager to maximise the window again (after full screen,
    whose end restores the bounds the window had but not its state). */
void requestWindowManagerMaximised (void* nativeWindow);

/** Whether the window manager shows the window maximised both ways
    (_NET_WM_STATE_MAXIMIZED_VERT and _HORZ), however that came about (a
    double click on the title bar, say); nothing when there is no display or no
    window manager keeps the window's state. */
std::optional<bool> isMaximisedByWindowManager (void* nativeWindow);

/** Writes the smallest and largest size into the window's size hints (in
    physical pixels, without the window manager's frame), keeping the rest of
    the hints. The framework writes hints without them whenever it moves or
    sizes the window itself, so they are written again after its changes. */
void setWindowSizeLimits (void* nativeWindow, int minimumWidth, int minimumHeight, int maximumWidth,
                          int maximumHeight);

/** True when the window's size hints hold this smallest size, or when there is
    no display to ask; false when other hints were written over them, or there
    are none. */
bool windowHintsHoldMinimumSize (void* nativeWindow, int minimumWidth, int minimumHeight);
/** Whether a compositing manager runs on the display's screen (someone owns
    the _NET_WM_CM_S<screen> selection), so that the transparent parts of a
    window show what is under it; without one they show black. True when there
    is no display to ask. */
bool displayHasCompositingManager();
} // namespace tarnwick::platform
