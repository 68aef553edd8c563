/*
 * Draws the loop's icon and time range from the model's values at each paint. Repaints come by two
 * routes: any state change triggers one directly, while refresh compares a snapshot of the range
 * and flags and skips the work when nothing differs. The text and the snapshot both take their
 * range from WaveformCanvas::displayedRange.
 */
#include "views/LoopTimecodeChip.h"

#include "ui/Glyphs.h"
#include "views/WaveformCanvas.h"
#include "views/WaveformColours.h"

namespace tarnwick
{
LoopTimecodeChip::LoopTimecodeChip (PlayerModel& playerModel) : model (playerModel)
{
    setInterceptsMouseClicks (false, false);
    model.addListener (this);
}

LoopTimecodeChip::~LoopTimecodeChip()
{
    model.removeListener (this);
}

juce::String LoopTimecodeChip::getRangeText() const
{
    const auto range = WaveformCanvas::displayedRange (model);
    if (!range.a || !range.b)
        return {};
    return PlayerModel::formatTimeTenths (*range.a) + juce::String::fromUTF8 (" → ") +
           PlayerModel::formatTimeTenths (*range.b);
}

void LoopTimecodeChip::refresh()
{
    const auto range = WaveformCanvas::displayedRange (model);
    const auto now = std::tuple (range.a, range.b, model.loopEnabled, model.selectionDragActive);
    // The snapshot starts with no ends and both flags false, so a first refresh without a loop or
    // drag repaints nothing.
    if (now != shown)
    {
        shown = now;
        repaint();
    }
}

void LoopTimecodeChip::paint (juce::Graphics& g)
{
    if (!model.loopA && !model.selectionDragActive)
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto outline =
        juce::Rectangle<float> (0.5f, 0.5f, (float)std::max (0, width - 1), (float)std::max (0, height - 1));
    auto outlineColour = Theme::border();
    auto contentColour = Theme::mutedInk();

    if (model.loopEnabled)
    {
        g.setColour (WaveformColours::loopRegion());
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
        outlineColour = WaveformColours::loopEdge();
        contentColour = WaveformColours::loopWaveform();
    }

    g.setColour (outlineColour);
    g.drawRoundedRectangle (outline, 6.0f, 1.0f);

    // At 129 × 19 the 7 px side margins leave 115, so side is 9 and the icon sits at (7, 5).
    const auto side = std::min (std::max (0, width - 14), 9);
    drawGlyph (g, GlyphKind::Loop,
               juce::Rectangle<float> ((float)(7 + (side - 9) / 2),
                                       (float)(3 + (std::max (0, height - 6) - 9) / 2), 9.0f, 9.0f),
               contentColour, 1.5f);

    // With only one end set the text is empty, and the chip shows just its icon and outline.
    const auto text = getRangeText();
    if (text.isEmpty())
        return;

    // Here 115 - 9 - 5 leaves 101 px for text starting at x = 21, ending 7 px from the right edge.
    auto remaining = std::max (0, width - 14) - side;
    const auto gap = std::min (remaining, 5);
    remaining -= gap;

    g.setColour (contentColour);
    g.setFont (Theme::font (10.0f, 2));
    g.drawText (text, side + 7 + gap, 3, remaining, std::max (0, height - 6), juce::Justification::centred,
                false);
}
} // namespace tarnwick
