#include "ui/Tooltips.h"

#include <algorithm>

namespace tarnwick
{
Tooltips::Tooltips (int delayMs, int stillMs) : tipDelayMs (delayMs), stillMsBeforeLettingGo (stillMs)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    followNewWindows();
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
        tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, tipDelayMs);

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
}
} // namespace tarnwick
