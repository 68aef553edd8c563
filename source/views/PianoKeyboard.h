#pragma once

#include "model/PlayerModel.h"

namespace tarnwick
{
/** The reference keyboard under the waveform, with the heat map of the looped
    passage. The waveform panel owns one, lays it out 74 px high, shows it by
    the model's keyboard flag and calls refresh after every change message.
    Message thread only. */
class PianoKeyboard : public juce::Component
{
public:
    explicit PianoKeyboard (PlayerModel& model);
    ~PianoKeyboard() override;

    void refresh();

    void paint (juce::Graphics&) override;

private:
    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (PianoKeyboard)
};
} // namespace tarnwick
