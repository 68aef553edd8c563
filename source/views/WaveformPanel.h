#pragma once

#include "model/PlayerModel.h"
#include "ui/ControlBar.h"

namespace tarnwick
{
/** The centre panel of the main window: the current track's waveform with the
    control bar along its bottom edge. The main component owns one and calls
    refresh after every change message of the model. Message thread only. */
class WaveformPanel : public juce::Component
{
public:
    explicit WaveformPanel (PlayerModel& model);
    ~WaveformPanel() override;

    /** Re-reads the model and refreshes the control bar. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PlayerModel& model;
    ControlBar controlBar;

    JUCE_DECLARE_NON_COPYABLE (WaveformPanel)
};
} // namespace tarnwick
