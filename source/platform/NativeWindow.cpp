/*
 * Talks to the X11 window manager about windows the framework made, over a second connection to
 * the display that the first call opens. Requests to go full screen or maximise are sent as client
 * messages, while size limits are written to the window's hints, and the queries read back
 * properties, hints or a selection owner. Writers flush, since Xlib would otherwise hold a request
 * in its buffer. Without a connection or a window handle the writers do nothing and the queries
 * return a fixed fallback.
 */
#include "platform/NativeWindow.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstdint>
#include <string>

namespace tarnwick::platform
{
namespace
{
// Xlib has one error handler for the whole process, so the handler compares against this pointer
// to tell our errors from the framework's.
Display* ownConnection = nullptr;
XErrorHandler handlerBefore = nullptr;

/** A window closed on the framework's connection can be gone before a request
    about it arrives on ours: the server's error for that says nothing to us.
    Errors of other connections go where they went before. */
int ignoreErrorsOfOwnConnection (Display* connection, XErrorEvent* error)
{
    if (connection == ownConnection)
        return 0;
    return handlerBefore != nullptr ? handlerBefore (connection, error) : 0;
}

/** A connection of our own, opened on first use: the framework keeps its
    display to itself, and hints and client messages are the same from any
    connection. */
Display* display()
{
    // Opened once: a failed attempt is kept as null too, and later calls do not try again.
    static Display* const connection = []
    {
        auto* opened = XOpenDisplay (nullptr);
        if (opened != nullptr)
        {
            // Set before the handler is installed, so that the handler can recognise this
            // connection from its first error on.
            ownConnection = opened;
            handlerBefore = XSetErrorHandler (ignoreErrorsOfOwnConnection);
        }
        return opened;
    }();
    return connection;
}

Window windowOf (void* nativeWindow)
{
    return (Window)(std::uintptr_t)nativeWindow;
}

/** Asks the window manager to add or remove one or two _NET_WM_STATE states. */
void requestWindowManagerState (void* nativeWindow, bool add, const char* first, const char* second)
{
    auto* connection = display();
    if (nativeWindow == nullptr || connection == nullptr)
        return;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowOf (nativeWindow);
    event.xclient.message_type = XInternAtom (connection, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    event.xclient.data.l[1] = (long)XInternAtom (connection, first, False);
    event.xclient.data.l[2] = second != nullptr ? (long)XInternAtom (connection, second, False) : 0;
    event.xclient.data.l[3] = 1; // from an ordinary application

    // Sent to the root window with the substructure masks, because that is where a window manager
    // listens for such requests; it decides whether to act on them.
    XSendEvent (connection, DefaultRootWindow (connection), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush (connection);
}
} // namespace

void requestWindowManagerFullScreen (void* nativeWindow, bool fullScreen)
{
    requestWindowManagerState (nativeWindow, fullScreen, "_NET_WM_STATE_FULLSCREEN", nullptr);
}

void requestWindowManagerMaximised (void* nativeWindow)
{
    // Both directions travel in one message, so the window manager can change them in one step.
    requestWindowManagerState (nativeWindow, true, "_NET_WM_STATE_MAXIMIZED_VERT",
                               "_NET_WM_STATE_MAXIMIZED_HORZ");
}

std::optional<bool> isMaximisedByWindowManager (void* nativeWindow)
{
    auto* connection = display();
    if (nativeWindow == nullptr || connection == nullptr)
        return std::nullopt;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, bytesAfter = 0;
    unsigned char* data = nullptr;
    // Reads up to 64 atoms from the start of the property and leaves it in place. Where the window
    // lacks the property, type comes back as None, so the answer is nullopt rather than false.
    const auto read = XGetWindowProperty (connection, windowOf (nativeWindow),
                                          XInternAtom (connection, "_NET_WM_STATE", False), 0, 64, False,
                                          XA_ATOM, &type, &format, &count, &bytesAfter, &data);
    if (read != Success || type != XA_ATOM || format != 32)
    {
        if (data != nullptr)
            XFree (data);
        return std::nullopt;
    }

    const auto vertical = XInternAtom (connection, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const auto horizontal = XInternAtom (connection, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    bool hasVertical = false, hasHorizontal = false;
    // Xlib hands out format 32 items as longs, even where a long has 64 bits, which is why they
    // can be read as Atom.
    const auto* atoms = reinterpret_cast<const Atom*> (data);
    for (unsigned long i = 0; i < count; ++i)
    {
        hasVertical = hasVertical || atoms[i] == vertical;
        hasHorizontal = hasHorizontal || atoms[i] == horizontal;
    }
    XFree (data);
    // A window maximised in one direction only counts as not maximised.
    return hasVertical && hasHorizontal;
}

void setWindowSizeLimits (void* nativeWindow, int minimumWidth, int minimumHeight, int maximumWidth,
                          int maximumHeight)
{
    auto* connection = display();
    if (nativeWindow == nullptr || connection == nullptr)
        return;

    XSizeHints hints{};
    long supplied = 0;
    // Setting the hints replaces the whole property, so the present ones are read first to keep
    // the other fields, such as a resize increment.
    if (XGetWMNormalHints (connection, windowOf (nativeWindow), &hints, &supplied) == 0)
        hints = XSizeHints{};

    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = minimumWidth;
    hints.min_height = minimumHeight;
    hints.max_width = maximumWidth;
    hints.max_height = maximumHeight;
    XSetWMNormalHints (connection, windowOf (nativeWindow), &hints);
    XFlush (connection);
}

bool displayHasCompositingManager()
{
    auto* connection = display();
    if (connection == nullptr)
        return true;

    // The compositing manager of a screen owns a selection named after it, for screen 0
    // "_NET_WM_CM_S0".
    const auto name = "_NET_WM_CM_S" + std::to_string (DefaultScreen (connection));
    return XGetSelectionOwner (connection, XInternAtom (connection, name.c_str(), False)) != None;
}

bool windowHintsHoldMinimumSize (void* nativeWindow, int minimumWidth, int minimumHeight)
{
    auto* connection = display();
    // True when nothing can be asked, whereas a window without readable hints gives false below.
    if (nativeWindow == nullptr || connection == nullptr)
        return true;

    // A window already gone answers with an error, which our handler drops.
    XSizeHints hints{};
    long supplied = 0;
    return XGetWMNormalHints (connection, windowOf (nativeWindow), &hints, &supplied) != 0 &&
           (hints.flags & PMinSize) != 0 && hints.min_width == minimumWidth &&
           hints.min_height == minimumHeight;
}
} // namespace tarnwick::platform
