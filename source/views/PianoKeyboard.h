#pragma once

#include "model/PlayerModel.h"
#include "ui/Widgets.h"
#include "views/HeatNoteChip.h"
#include "views/KeyStrip.h"

#include <memory>
#include <utility>
#include <vector>

namespace tarnwick
{
/** The reference keyboard under the waveform: the key strip on the left and,
    in a column 150 px wide on the right, the heat-map switch above up to three
    chips naming the strongest pitches of the analysed loop, or a line saying
    what the map is waiting for.

    The waveform panel owns one, lays it out 74 px high, shows it by the model's
    keyboard flag and calls refresh after every change message. Chips are made
    again only when the strongest pitches change, so a chip being held outlives
    the model's change messages during playback. The status line says the loop
    is being analysed only while an analysis has been scheduled for what the
    model now holds. Message thread only. */
class PianoKeyboard : public juce::Component
{
public:
    static constexpr int columnWidth = 150;

    explicit PianoKeyboard (PlayerModel& model);
    ~PianoKeyboard() override;

    /** Pulls the heat-map switch, the chips and the status line from the model. */
    void refresh();

    KeyStrip& getKeyStrip() noexcept { return keyStrip; }
    TransportCircle& getHeatToggle() noexcept { return heatToggle; }
    const std::vector<std::unique_ptr<HeatNoteChip>>& getChips() const noexcept { return chips; }
    /** The status line shown where the chips would be; empty while chips show. */
    const juce::String& getMessage() const noexcept { return message; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void followAnalysisScheduling();
    juce::String statusText() const;

    PlayerModel& model;
    KeyStrip keyStrip;
    TransportCircle heatToggle{GlyphKind::EyeFilled, 26, 11.0f};
    std::vector<std::unique_ptr<HeatNoteChip>> chips;
    juce::String message;

    /** What the chips and the keys were last made from. */
    std::vector<std::pair<int, double>> chipNotes;
    bool heatShown = false;
    std::optional<PitchProfile> heatProfile;

    /** The model's analysis generation at the last refresh, and whether an
        analysis was scheduled for the state seen then. */
    int seenAnalysisGeneration = 0;
    bool analysisScheduled = false;

    JUCE_DECLARE_NON_COPYABLE (PianoKeyboard)
};
} // namespace tarnwick
