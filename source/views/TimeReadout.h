#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** The playhead position against the track's length in the header of the
    waveform panel, for example "1:23.4 / 4:56". It draws what the model holds
    at paint time, repaints on every position change and takes no clicks.
    The panel owns it and lays it out 104 × 13. Message thread only. */
class TimeReadout : public juce::Component, public PlayerModel::Listener
{
public:
    explicit TimeReadout (PlayerModel& model);
    ~TimeReadout() override;

    /** The left text, the position to a tenth: "1:23.4". */
    juce::String getPositionText() const;
    /** The right text, the length in whole seconds: "/ 4:56". */
    juce::String getLengthText() const;

    void paint (juce::Graphics&) override;

    void positionChanged (double) override { repaint(); }

private:
    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (TimeReadout)
};
} // namespace tarnwick
