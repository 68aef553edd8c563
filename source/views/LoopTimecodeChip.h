#pragma once

#include "model/PlayerModel.h"

#include <optional>
#include <tuple>

namespace tarnwick
{
/** The loop in the header of the waveform panel: a loop icon with the start
    and end joined by an arrow, filled while the loop is on. While a selection
    is dragged it shows the dragged range, following the drag step by step.
    It draws what the model holds at paint time, repaints on the model's state
    changes and when the panel's refresh finds its loop changed, and takes no
    clicks. The panel owns it, lays it out 129 × 19 and
    shows it while there is a loop start or a selection drag.
    Message thread only. */
class LoopTimecodeChip : public juce::Component, public PlayerModel::Listener
{
public:
    explicit LoopTimecodeChip (PlayerModel& model);
    ~LoopTimecodeChip() override;

    /** "A → B" to a tenth of a second, or empty unless both ends are set. */
    juce::String getRangeText() const;

    void paint (juce::Graphics&) override;

    void stateChanged() override { repaint(); }
    /** Repaints when the loop it shows changed: its ends, on or off, or the drag. */
    void refresh();

private:
    PlayerModel& model;
    std::tuple<std::optional<double>, std::optional<double>, bool, bool> shown;

    JUCE_DECLARE_NON_COPYABLE (LoopTimecodeChip)
};
} // namespace tarnwick
