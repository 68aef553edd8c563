#pragma once

namespace tarnwick::platform
{
/** True when a compositing manager runs on the display the application shows
    its windows on (someone owns the _NET_WM_CM_S<screen> selection): only then
    do the parts of a window that are painted transparent show what lies
    behind it; without one they are black. False without a display. Asks the
    X server each time (a compositor can start and stop while the application
    runs). Message thread only. */
bool displayHasCompositingManager();
} // namespace tarnwick::platform
