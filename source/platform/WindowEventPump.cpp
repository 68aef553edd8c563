// The framework's X11 declarations (its display) come with its module header
// only when asked for before the first include of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "platform/WindowEventPump.h"

namespace tarnwick::platform
{
WindowEventPump::~WindowEventPump()
{
    attachTo (nullptr);
}

void WindowEventPump::attachTo (juce::ComponentPeer* peer)
{
    if (peer == attached)
        return;

    if (attached != nullptr && juce::ComponentPeer::isValidPeer (attached))
        attached->removeVBlankListener (this);

    attached = peer;
    if (attached != nullptr)
        attached->addVBlankListener (this);
}

bool WindowEventPump::dispatchWaitingEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || XEventsQueued (display, QueuedAlready) == 0)
        return false;

    // The framework's own handler for its socket drains the whole queue.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (XConnectionNumber (display));
    return true;
}

void WindowEventPump::onVBlank()
{
    dispatchWaitingEvents();
}
} // namespace tarnwick::platform
