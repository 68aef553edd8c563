#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tarnwick
{
/** Shows the tooltips of the program's windows, driven by their mouse events
    alone: the framework's tooltip window polls the pointer ten times a second
    and more for as long as it lives, which keeps an idle program awake. Here a
    tip is timed from the last move over a component and nothing runs while
    the pointer rests.

    It watches the windows it is given and each window that takes the keyboard
    focus (the About window, call-outs). The application owns one. Message
    thread only. */
class TooltipPresenter : private juce::MouseListener,
                         private juce::FocusChangeListener,
                         private juce::Timer
{
public:
    /** delayMs: how long the pointer stays over a component before its tip shows. */
    explicit TooltipPresenter (int delayMs);
    ~TooltipPresenter() override;

    /** Shows the tips of the window's components from now on. */
    void watch (juce::Component& window);

    /** The tip on screen, empty while none is; for tests. */
    juce::String getTipShowing() const;

private:
    class TipWindow;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void globalFocusChanged (juce::Component* focused) override;
    void timerCallback() override;

    void pointerMoved (const juce::MouseEvent&);
    void dismiss();
    void show (const juce::String& tip, juce::Point<int> screenPosition);
    void hide();

    const int delayMs;
    std::unique_ptr<TipWindow> tipWindow;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;
    juce::Component::SafePointer<juce::Component> lastComponent;
    juce::String lastTip;
    juce::Point<int> lastPosition;
    /** A click or the wheel put the tip away until the pointer reaches another component. */
    bool dismissed = false;
    juce::uint32 lastHideTime = 0;

    JUCE_DECLARE_NON_COPYABLE (TooltipPresenter)
};
} // namespace tarnwick
