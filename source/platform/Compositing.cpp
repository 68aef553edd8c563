#include "platform/Compositing.h"

#include <X11/Xlib.h>
#include <string>

namespace tarnwick::platform
{
bool displayHasCompositingManager()
{
    // A connection of its own, as the framework keeps its display to itself;
    // the display named by DISPLAY, as the framework's is.
    auto* connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        return false;

    const auto selectionName = "_NET_WM_CM_S" + std::to_string (DefaultScreen (connection));
    const auto selection = XInternAtom (connection, selectionName.c_str(), False);
    const auto owner = XGetSelectionOwner (connection, selection);
    XCloseDisplay (connection);
    return owner != None;
}
} // namespace tarnwick::platform
