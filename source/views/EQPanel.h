#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** The equaliser strip under the waveform: the response graph of the current
    track's five bands with its right-hand column. The waveform panel owns one,
    lays it out 178 px high, shows it by the model's equaliser flag and calls
    refresh after every change message. Message thread only. */
class EQPanel : public juce::Component
{
public:
    explicit EQPanel (PlayerModel& model);
    ~EQPanel() override;

    void refresh();

    void paint (juce::Graphics&) override;

private:
    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (EQPanel)
};
} // namespace tarnwick
