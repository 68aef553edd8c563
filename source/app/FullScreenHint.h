#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
/** The short note the main window shows on entering full screen, which hides
    the title bar: how to leave it again. It sits at the top centre of its
    parent for two seconds and takes no clicks or keys.

    The main window owns it as a child. Message thread only. */
class FullScreenHint : public juce::Component, private juce::Timer
{
public:
    FullScreenHint();

    /** Shows the hint in front of the parent's other children and hides it
        two seconds later; shown again, it stays two seconds from then. */
    void show();

    static constexpr const char* text = "Press F11 or Esc to leave full screen";
    static constexpr int shownMilliseconds = 2000;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;
};
} // namespace tarnwick
