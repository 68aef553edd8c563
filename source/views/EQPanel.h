#pragma once

#include "model/PlayerModel.h"
#include "ui/Widgets.h"
#include "views/EQGraph.h"

namespace tarnwick
{
/** The equaliser strip under the waveform: the response graph of the current
    track's five bands on the left and, in a column 150 px wide on the right,
    the title, the reset button and a readout of the band under the mouse (or a
    line of status). The waveform panel owns one, lays it out 178 px high, shows
    it by the model's equaliser flag and calls refresh after every change
    message. Message thread only. */
class EQPanel : public juce::Component
{
public:
    static constexpr int columnWidth = 150;

    explicit EQPanel (PlayerModel& model);
    ~EQPanel() override;

    /** Dims the reset button on a flat track and repaints what changed. */
    void refresh();

    EQGraph& getGraph() noexcept { return graph; }
    TransportCircle& getResetButton() noexcept { return resetButton; }

    /** The readout's first line for a band: "250 Hz  +3.5 dB". */
    static juce::String bandSummary (const EqBand& band);
    /** The readout's second line: the width of a peak, or the shelf's kind. */
    static juce::String bandDetail (const EqBand& band);
    /** The line shown while no band is focused. */
    juce::String statusText() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** What the panel was last painted from. */
    struct Shown
    {
        std::vector<EqBand> bands;
        std::optional<int> focus;
        bool hasTrack = false;
        bool dark = false;

        bool operator== (const Shown&) const = default;
    };

    PlayerModel& model;
    EQGraph graph;
    TransportCircle resetButton{GlyphKind::Reset, 24, 13.0f};
    std::optional<Shown> shown;

    JUCE_DECLARE_NON_COPYABLE (EQPanel)
};
} // namespace tarnwick
