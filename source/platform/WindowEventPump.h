#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick::platform
{
/** Dispatches the window system's events that were read but left waiting.

    The framework dispatches X events only when its connection's socket turns
    readable. A round trip made anywhere else on that connection (its tooltip
    and menu timers ask the server for the pointer and the focus) reads the
    events that arrived meanwhile into Xlib's queue, where nothing looks at
    them until the next byte comes: a right-click that opens no menu, or an
    Escape that closes no sheet, until the mouse moves.

    The pump looks at the queue on each display refresh of the window it is
    attached to, which runs anyway while the window changes, so it adds no
    wake-ups; code that makes such a round trip while the window rests hands
    on what it read itself (dispatchWaitingEvents).
    Message thread only. */
class WindowEventPump : private juce::ComponentPeer::VBlankListener
{
public:
    WindowEventPump() = default;
    ~WindowEventPump() override;

    /** Follows the window's native peer; call again when the peer changes. */
    void attachTo (juce::ComponentPeer* peer);

    /** Hands the framework the events waiting in the queue; true when there were any. */
    static bool dispatchWaitingEvents();

private:
    void onVBlank() override;

    juce::ComponentPeer* attached = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowEventPump)
};
} // namespace tarnwick::platform
