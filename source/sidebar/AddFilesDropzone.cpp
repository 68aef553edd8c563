/*
 * Paints the sidebar's import box from nothing but the component's current size and the hover
 * flag, so each repaint starts afresh and keeps no state. Clicks are handled outside this code.
 */
#include "sidebar/AddFilesDropzone.h"

#include "ui/Theme.h"

namespace tarnwick
{
void AddFilesDropzone::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (hover)
    {
        g.setColour (Theme::surfaceHover());
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    }

    juce::Path outline;
    // Inset by half a pixel so the 1 pixel stroke stays inside: at w = 100 the outline runs from
    // 0.5 to 99.5.
    outline.addRoundedRectangle (0.5f, 0.5f, (float)juce::jmax (0, w - 1), (float)juce::jmax (0, h - 1),
                                 8.0f);
    juce::Path dashed;
    const float dashes[] = {4.0f, 3.0f};
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (hover ? Theme::mutedInk() : Theme::border());
    g.fillPath (dashed);

    // Centres a 42 pixel block: h = 64 gives t = 11, with texts at 28 and 41.
    const auto t = (h - 42) / 2;
    const auto textColour = hover ? Theme::ink() : Theme::mutedInk();
    drawGlyph (g, GlyphKind::Import, {(float)((w - 14) / 2), (float)t, 14.0f, 14.0f}, textColour, 0.8f);

    g.setColour (textColour);
    g.setFont (Theme::font (10, 1));
    g.drawText ("Drop a file here", 0, t + 17, w, 13, juce::Justification::centred, false);

    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (9, 0));
    g.drawText ("or click to browse", 0, t + 30, w, 12, juce::Justification::centred, false);
}
} // namespace tarnwick
