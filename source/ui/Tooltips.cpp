#include "ui/Tooltips.h"

#include "platform/RestingWindowPeer.h"

#include <algorithm>

namespace tarnwick
{
namespace
{
    /** A tip on show changes nothing on the screen: its window rests too. */
    struct RestingTooltipWindow final : juce::TooltipWindow
    {
        using juce::TooltipWindow::TooltipWindow;

        juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindowToAttachTo) override
        {
            return platform::createRestingPeer (*this, styleFlags, nativeWindowToAttachTo);
        }
    };
} // namespace

Tooltips::Tooltips (int delayMs, int stillMs) : tipDelayMs (delayMs), stillMsBeforeLettingGo (stillMs)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    followNewWindows();
    // The pointer may never move from where it was at the start.
    startTimer (stillMsBeforeLettingGo);
}

Tooltips::~Tooltips()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    for (auto& window : followed)
        if (window != nullptr)
            window->removeMouseListener (this);
    tooltipWindow.reset();
}

void Tooltips::followNewWindows()
{
    followed.erase (std::remove (followed.begin(), followed.end(), nullptr), followed.end());

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || dynamic_cast<juce::TooltipWindow*> (window) != nullptr ||
            std::find (followed.begin(), followed.end(), window) != followed.end())
            continue;

        window->addMouseListener (this, true);
        followed.emplace_back (window);
    }
}

void Tooltips::pointerMoved()
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<RestingTooltipWindow> (nullptr, tipDelayMs);

    startTimer (stillMsBeforeLettingGo);
}

void Tooltips::globalFocusChanged (juce::Component*)
{
    followNewWindows();
}

void Tooltips::timerCallback()
{
    // A tip on show stays until the pointer leaves it, which the window watches.
    if (tooltipWindow != nullptr && tooltipWindow->isVisible())
        return;

    stopTimer();
    tooltipWindow.reset();

    // Every text editor listens to the whole desktop's mouse, for which the
    // desktop asks for the pointer ten times a second; the pointer rests, and
    // the desktop starts asking again at its next event. Its timer is a
    // private base; only a cast reaches it.
    ((juce::Timer*)&juce::Desktop::getInstance())->stopTimer();
}
} // namespace tarnwick
