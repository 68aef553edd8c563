#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tarnwick
{
/** The application's tooltips, shown by the framework's tooltip window.

    That window asks for the pointer's position eight times a second, and makes
    the desktop ask ten times more, for as long as it exists: a window at rest
    would never rest. So it is made when the pointer moves over one of the
    application's windows and let go once the pointer has been still for a
    while with no tip showing; until the pointer moves again, nothing runs.

    Follows every window on the desktop, looking for new ones whenever the
    keyboard focus moves (a new window takes it) and when asked. Owned by the
    application. Message thread only. */
class Tooltips : private juce::MouseListener, private juce::FocusChangeListener, private juce::Timer
{
public:
    /** tipDelayMs: how long the pointer rests before a tip shows. */
    explicit Tooltips (int tipDelayMs, int stillMsBeforeLettingGo = 3000);
    ~Tooltips() override;

    /** Starts following the desktop's windows not followed yet. */
    void followNewWindows();

    /** Whether the framework's tooltip window exists now. */
    bool hasTooltipWindow() const noexcept { return tooltipWindow != nullptr; }

    // The pointer's events in the followed windows.
    void mouseMove (const juce::MouseEvent&) override { pointerMoved(); }
    void mouseEnter (const juce::MouseEvent&) override { pointerMoved(); }
    void mouseDrag (const juce::MouseEvent&) override { pointerMoved(); }
    void mouseDown (const juce::MouseEvent&) override { pointerMoved(); }

private:
    void pointerMoved();
    void globalFocusChanged (juce::Component*) override;
    void timerCallback() override;

    const int tipDelayMs, stillMsBeforeLettingGo;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::vector<juce::Component::SafePointer<juce::Component>> followed;

    JUCE_DECLARE_NON_COPYABLE (Tooltips)
};
} // namespace tarnwick
