#pragma once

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

/** Has the framework write the window's size hints again. It puts the
    smallest and largest size into the hints when it learns of a move, but
    writes hints without them whenever it moves or sizes the window itself; a
    move notice of our own, sent after such a change, reaches it after its
    own requests, so the limits stand last. */
void restateWindowSizeHints (void* nativeWindow);

/** True when the window's size hints hold a smallest size, or when there is
    no display to ask; false when the framework wrote hints of its own over
    them, or there are none. */
bool windowHintsHoldMinimumSize (void* nativeWindow);
} // namespace tarnwick::platform
