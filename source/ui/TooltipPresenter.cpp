/*
 * Turns mouse events from the watched windows into one tip window that appears after a delay.
 * Moves and enters go through pointerMoved, which either hides the tip, shows it at once or starts
 * the timer; timerCallback then checks that the tip still applies and shows it. Clicks, drags and
 * the wheel go through dismiss, which blocks the tip until the component or its text changes. The
 * handlers share lastComponent, lastTip, lastPosition and lastHideTime, so pointerMoved compares
 * an event with them before it overwrites them.
 */
#include "ui/TooltipPresenter.h"

#include <algorithm>

namespace tarnwick
{
namespace
{
/** A move further than this between two events counts as passing over, not resting. */
constexpr int restingDistance = 12;
/** Within this long after a tip went, the next component's tip shows at once. */
constexpr juce::uint32 followOnMs = 500;

juce::String tipFor (juce::Component* component)
{
    // A held button gives an empty tip, so a tip that is waiting does not appear in the middle of
    // a press.
    if (component == nullptr || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};
    // Only the component itself is asked, not its parents; one behind a modal component gives no
    // tip.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (component))
        if (!component->isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();
    return {};
}
} // namespace

class TooltipPresenter::TipWindow : public juce::Component
{
public:
    TipWindow() : juce::Component ("tooltip")
    {
        setAlwaysOnTop (true);
        setOpaque (true);
        setAccessible (false);
        // The tip may lie under the pointer; taking no mouse events, it cannot cause an exit from
        // the component it describes.
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override { getLookAndFeel().drawTooltip (g, text, getWidth(), getHeight()); }

    juce::String text;
};

TooltipPresenter::TooltipPresenter (int delay) : delayMs (delay), tipWindow (std::make_unique<TipWindow>())
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

TooltipPresenter::~TooltipPresenter()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // A watched window may have been deleted already; its SafePointer is then null.
    for (auto& window : watched)
        if (window != nullptr)
            window->removeMouseListener (this);
}

void TooltipPresenter::watch (juce::Component& window)
{
    // Entries of deleted windows go first, so the list does not grow with each window that opens
    // and closes.
    watched.erase (std::remove_if (watched.begin(), watched.end(),
                                   [] (const auto& window) { return window.getComponent() == nullptr; }),
                   watched.end());
    // Focus returns to the same window many times; a second entry would be redundant.
    for (const auto& existing : watched)
        if (existing == &window)
            return;

    watched.emplace_back (&window);
    // True also delivers the events of nested child components, so one listener per window is
    // enough.
    window.addMouseListener (this, true);
}

juce::String TooltipPresenter::getTipShowing() const
{
    return tipWindow->isVisible() ? tipWindow->text : juce::String();
}

//==============================================================================
void TooltipPresenter::mouseEnter (const juce::MouseEvent& event)
{
    pointerMoved (event);
}

void TooltipPresenter::mouseMove (const juce::MouseEvent& event)
{
    pointerMoved (event);
}

void TooltipPresenter::mouseExit (const juce::MouseEvent&)
{
    // The enter of whatever the pointer reaches next follows at once.
    stopTimer();
    hide();
    // With no last component, the next event over a component counts as a change and lifts a
    // dismissal, even on the same component.
    lastComponent = nullptr;
    lastTip = {};
}

void TooltipPresenter::mouseDown (const juce::MouseEvent&)
{
    dismiss();
}

void TooltipPresenter::mouseDrag (const juce::MouseEvent&)
{
    dismiss();
}

void TooltipPresenter::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    dismiss();
}

void TooltipPresenter::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr)
        if (auto* window = focused->getTopLevelComponent(); window != nullptr && window != tipWindow.get())
            watch (*window);
}

void TooltipPresenter::timerCallback()
{
    // Makes the timer fire once per start; a juce::Timer would otherwise repeat.
    stopTimer();
    // Asks for the tip again, because during the delay the component may have been deleted,
    // blocked or given other text.
    if (!dismissed && lastComponent != nullptr && lastTip.isNotEmpty() && lastTip == tipFor (lastComponent))
        show (lastTip, lastPosition);
}

//==============================================================================
void TooltipPresenter::pointerMoved (const juce::MouseEvent& event)
{
    auto* component = event.eventComponent;
    const auto tip = tipFor (component);
    const auto position = event.getScreenPosition();
    const auto changed = component != lastComponent.getComponent() || tip != lastTip;
    // Measured from the previous event, not from where the wait began: a step of 12 pixels lets
    // the timer run on, one of 13 restarts it.
    const auto passing = position.getDistanceFrom (lastPosition) > restingDistance;

    lastComponent = component;
    lastTip = tip;
    lastPosition = position;
    if (changed)
        dismissed = false;

    if (tip.isEmpty() || dismissed)
    {
        stopTimer();
        hide();
        return;
    }

    // A tip hidden at 10000 ms lets the next one show at once until 10499 ms; from 10500 ms the
    // full delay applies.
    if (tipWindow->isVisible() || juce::Time::getMillisecondCounter() < lastHideTime + followOnMs)
    {
        // An unchanged visible tip stays where it is instead of trailing the pointer.
        if (changed || !tipWindow->isVisible())
            show (tip, position);
        return;
    }

    if (changed || passing || !isTimerRunning())
        startTimer (delayMs);
}

void TooltipPresenter::dismiss()
{
    stopTimer();
    dismissed = true;
    hide();
}

void TooltipPresenter::show (const juce::String& tip, juce::Point<int> screenPosition)
{
    auto& window = *tipWindow;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPosition);
    // Without a display at that point, a 32768-pixel square stands in, so the look and feel still
    // gets an area to place the tip in.
    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1 << 15, 1 << 15);

    window.text = tip;
    window.setBounds (window.getLookAndFeel().getTooltipBounds (tip, screenPosition, area));
    if (!window.isOnDesktop())
        window.addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary |
                             juce::ComponentPeer::windowIgnoresKeyPresses |
                             juce::ComponentPeer::windowIgnoresMouseClicks);
    window.setVisible (true);
    // False brings the tip forward without activating it, so the keyboard focus stays where it
    // was.
    window.toFront (false);
    // New text can have the same bounds as the old, in which case setBounds alone would not redraw
    // it.
    window.repaint();
}

void TooltipPresenter::hide()
{
    if (!tipWindow->isVisible())
        return;

    tipWindow->setVisible (false);
    tipWindow->removeFromDesktop();
    // Reached only when a visible tip goes away, so repeated calls do not prolong the follow-on
    // time.
    lastHideTime = juce::Time::getMillisecondCounter();
}
} // namespace tarnwick
