/*
 * Lays out the graph beside a text column with the reset button and a readout of the focused band.
 * Painting reads the model directly; refresh compares a snapshot of what is visible with the last
 * one and repaints only on a difference. Whoever changes the model or the theme must therefore
 * have refresh called for the readout to follow.
 */
#include "views/EQPanel.h"

#include "engine/Equaliser.h"
#include "ui/Theme.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr int graphGap = 10;
constexpr int buttonSize = 24;
constexpr int textGap = 6;
constexpr float swatchDiameter = 9.0f;
} // namespace

EQPanel::EQPanel (PlayerModel& playerModel) : model (playerModel), graph (playerModel)
{
    addAndMakeVisible (graph);
    addAndMakeVisible (resetButton);
    resetButton.setTooltip ("Reset this track's EQ to flat");
    resetButton.onClick = [this] { model.resetEq(); };
    refresh();
}

EQPanel::~EQPanel() = default;

void EQPanel::refresh()
{
    // Holds what the painted text and colours depend on. The track's presence and the theme belong
    // here, as either can change the picture while the bands stay equal.
    Shown now{model.eqBands(), model.focusedEqBand, model.currentTrack().has_value(), Theme::isDark()};

    // Must come before the snapshot is moved into shown. The button is also updated ahead of the
    // early return, so its state is set on each call.
    const auto flat = now.bands == defaultEqBands();
    resetButton.setAlpha (flat ? 0.4f : 1.0f);
    resetButton.setEnabled (!flat);

    if (shown == now)
        return;

    shown = std::move (now);
    graph.repaint();
    repaint();
}

juce::String EQPanel::bandSummary (const EqBand& band)
{
    // The sign of the number shown: a gain that rounds to zero reads "+0.0".
    const auto tenths = std::round (band.gain * 10.0);
    // The sign is written separately and the digits come from the absolute value, giving a true
    // minus sign instead of a hyphen: −3.26 becomes −33 tenths and reads "−3.3", while −0.04 reads
    // "+0.0".
    const auto sign = tenths >= 0.0 ? juce::String ("+") : juce::String::fromUTF8 ("−");
    return formatFrequency (band.frequency, false) + "  " + sign +
           juce::String (std::abs (tenths) / 10.0, 1) + " dB";
}

juce::String EQPanel::bandDetail (const EqBand& band)
{
    switch (band.kind)
    {
        case EqBand::LowShelf:
            return "Low shelf";
        case EqBand::HighShelf:
            return "High shelf";
        case EqBand::Peak:
            break;
    }
    return "Q " + juce::String (band.q, 2) + juce::String::fromUTF8 (" · scroll to widen");
}

juce::String EQPanel::statusText() const
{
    if (!model.currentTrack())
        return "No track";
    if (model.eqBands() == defaultEqBands())
        return "Drag a handle";
    return juce::String::fromUTF8 ("Per track · kept until reset");
}

void EQPanel::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto column = std::min (width, columnWidth);
    const auto graphWidth = width - column;

    // The gap shrinks with the space left: 6 px beside the column gives a width of 0, not −4.
    graph.setBounds (0, 0, graphWidth - std::min (graphWidth, graphGap), height);
    resetButton.setBounds (width - std::min (column, buttonSize), 0, std::min (column, buttonSize),
                           std::min (height, buttonSize));
}

void EQPanel::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto column = std::min (width, columnWidth);
    const auto columnX = width - column;

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText ("EQ", columnX, 0, std::min (column, 30), std::min (height, buttonSize),
                juce::Justification::centredLeft, false);

    const auto titleHeight = std::min (height, buttonSize);
    // Each row takes at most what remains of the height. At 27 px the title takes 24 and the gap
    // 3, leaving 0 for the readout.
    const auto top = titleHeight + std::min (height - titleHeight, textGap);
    const auto rest = height - top;

    const auto bands = model.eqBands();
    // Null both when no band has the focus and when the focused id isn't in the list; either way
    // the status line is shown.
    const auto* band = model.focusedEqBand ? findBand (bands, *model.focusedEqBand) : nullptr;

    if (band == nullptr)
    {
        g.setFont (Theme::font (9.0f, 0));
        g.drawText (statusText(), columnX, top, column, std::min (rest, 12), juce::Justification::centredLeft,
                    true);
        return;
    }

    const auto rowHeight = std::min (rest, 14);
    g.setColour (Theme::eqBandColour (band->id));
    g.fillEllipse ((float)columnX + ((float)std::min (column, 9) - swatchDiameter) / 2.0f,
                   (float)top + ((float)rowHeight - swatchDiameter) / 2.0f, swatchDiameter, swatchDiameter);

    const auto textX = columnX + std::min (column, 9) + std::min (column - 9, 5);
    g.setColour (Theme::ink());
    g.setFont (Theme::font (10.0f, 2));
    g.drawText (bandSummary (*band), textX, top, std::max (0, width - textX), rowHeight,
                juce::Justification::centredLeft, true);

    // With 20 px left, the summary row takes 14, this gap 2 and the detail line the last 4.
    const auto gap = std::min (rest - rowHeight, 2);
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (9.0f, 0));
    g.drawText (bandDetail (*band), columnX, top + rowHeight + gap, column,
                std::min (rest - rowHeight - gap, 12), juce::Justification::centredLeft, true);
}
} // namespace tarnwick
