#pragma once

#include "model/PlayerModel.h"
#include "ui/ControlBar.h"

namespace tarnwick
{
/** The full-window notes viewer: every note of the library as cards on a canvas
    with its own control bar. The main component owns one, shows it by the
    model's notes-viewer flag, calls refresh first among its children after
    every change message and passes it every key but full screen while it is
    open. Message thread only. */
class NotesViewer : public juce::Component, private juce::Timer
{
public:
    /** The cards, drawn through a camera of zoom and pan. */
    class Canvas : public juce::Component
    {
    public:
        Canvas();
        /** Multiplies the zoom by factor about the point (the zoom held to 0.5
            to 4, the point staying fixed) and stops the camera's animation. */
        void zoomAbout (juce::Point<float> centre, float factor);

        float getZoom() const noexcept { return zoom; }

    private:
        float zoom = 1.0f;
    };

    explicit NotesViewer (PlayerModel& model);
    ~NotesViewer() override;

    /** Refreshes the control bar and, while visible, the card layout. */
    void refresh();
    /** Sets the search field's colours for the current scheme. */
    void applyTheme();

    /** Where the back-to-the-player button goes, in the viewer's coordinates. */
    void setBackButtonBounds (juce::Rectangle<int> bounds);
    /** Fits every card group into the canvas. */
    void frameAll (bool animate);
    /** The viewer's own keys while it is open; true when the key was used. */
    bool handleKey (const juce::KeyPress& key);

    Canvas& getCanvas() noexcept { return canvas; }
    /** Starts the animation timer (16 ms), as after playback starts. */
    void startAnimating() { startTimer (16); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    PlayerModel& model;
    ControlBar controlBar;
    Canvas canvas;
    juce::Rectangle<int> backButtonBounds;

    JUCE_DECLARE_NON_COPYABLE (NotesViewer)
};
} // namespace tarnwick
