#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick::platform
{
/** The native window of a top-level component, for its createNewPeer.

    The framework paints a window's pending repaints on a timer at the
    display's refresh rate, which it runs for as long as the window exists: a
    window showing nothing new still wakes the message thread some sixty to a
    hundred times a second. This window's refresh timer runs only while there
    is something to paint: a repaint asked for, or a part of the window the
    window system says is to be drawn again, starts it, and it stops after a
    short run of refreshes with nothing asked. What the refresh's listeners do
    runs at the same times.

    Message thread only. */
juce::ComponentPeer* createRestingPeer (juce::Component& component, int styleFlags, void* nativeWindowToAttachTo);

/** Whether the window's refresh timer runs: false once the window has rested,
    true again from its next repaint. */
bool isRefreshing (juce::ComponentPeer& peer);
} // namespace tarnwick::platform
