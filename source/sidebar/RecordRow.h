#pragma once

#include "model/PlayerModel.h"
#include "ui/Widgets.h"

namespace tarnwick
{
/** The button of the sidebar that records what the computer plays into the
    library. A click starts a recording through the model; while one runs the
    row shows the elapsed time with "Stop & Save", a pulsing dot and a level
    meter (or "Waiting for audio…" until sound arrives), and the next click
    stops and saves. A right click during a recording offers to discard it.

    Whether a recording runs is always read from the model's recorder; the
    row's 100 ms timer runs while one does, however it was started. Owned by
    the Sidebar, which calls refresh after every change message of the model.
    Message thread only. */
class RecordRow : public FlatButtonBase, private juce::Timer
{
public:
    explicit RecordRow (PlayerModel& model);
    ~RecordRow() override;

    /** Starts or stops the row's timer to match the recorder, and repaints. */
    void refresh();

    /** "m:ss  —  Stop & Save" for the seconds recorded so far. */
    static juce::String recordingTitle (double elapsedSeconds);

    /** The menu of a right click while recording; empty otherwise. */
    juce::PopupMenu contextMenu();

    bool isAnimating() const noexcept { return isTimerRunning(); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void timerCallback() override;

private:
    void clicked();

    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (RecordRow)
};
} // namespace tarnwick
